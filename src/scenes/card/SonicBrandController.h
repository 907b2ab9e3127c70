#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>

namespace zorv {

// The card brand's sonic playback component, as a payment scene uses it:
// prepare with a sonic type, hear a status, then play. The component itself
// lies outside the library; this one is silent: it reports "prepared" on a
// later turn of the main loop and its playback ends after the sound's
// length, so every caller's timing holds without an audio device.
class SonicBrandController : public QObject {
    Q_OBJECT
public:
    enum class Status { Prepared = 0, Failed = 1 };
    using StatusCompletion = std::function<void(Status)>;

    static constexpr int brandSoundType = 1;
    static constexpr int soundLengthMs = 1200;

    explicit SonicBrandController(QObject* parent = nullptr) : QObject(parent) {}

    void prepare(int sonicType, StatusCompletion completion);
    // Plays (silently) over `view` when one is given; the completion runs
    // when the sound would have ended.
    void play(QWidget* view = nullptr, std::function<void()> completion = {});

    bool isPlaying() const { return playing_; }
    int playCount() const { return playCount_; }

private:
    bool playing_ = false;
    int playCount_ = 0;
};

} // namespace zorv
