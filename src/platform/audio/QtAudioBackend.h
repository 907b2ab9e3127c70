#pragma once

#include "platform/audio/AudioIO.h"
#include "platform/audio/AudioRoute.h"

#include <QObject>

namespace zorv {

// The platform's audio devices through Qt Multimedia. Capture and playback
// run on a thread with its own event loop; a device that cannot take 16-bit
// mono at 44,100 Hz does not start.
class QtAudioBackend : public AudioBackend {
public:
    bool configureSession(const AudioSessionSettings& settings) override;
    std::unique_ptr<AudioInput> createInput() override;
    std::unique_ptr<AudioOutput> createOutput() override;
};

// The current output device as the audio route; changes of the device list
// are reported as plugging and unplugging. Lives on the thread that made it.
class MediaDevicesAudioRoute : public QObject, public AudioRoute {
public:
    MediaDevicesAudioRoute();
    QString currentRoute() const override;

private:
    void outputsChanged();
    QString last_;
};

} // namespace zorv
