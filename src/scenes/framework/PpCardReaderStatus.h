#pragma once

#include "platform/foundation/Observable.h"

#include <QLabel>
#include <QPointer>
#include <QString>
#include <memory>
#include <optional>

namespace zorv {

enum class CardReaderType;

// Told of every change of the configured reader's connection state.
class PpCardReaderStatusChangedDelegate {
public:
    virtual ~PpCardReaderStatusChangedDelegate() = default;
    virtual void cardReaderStatusChanged(bool connected) = 0;
};

// The status caption and lamp of the configured card reader: follows the
// reader's connection state, rewrites the caption and lights the lamp
// (highlighted = connected) on every announcement, and tells its delegate.
// Holds neither its labels nor its delegate. It follows the reader
// configured when it starts observing, until it stops: a scene stops it when
// it leaves the screen, so that a scene kept alive without its view hears
// nothing of a reader.
class PpCardReaderStatus {
public:
    PpCardReaderStatus(QLabel* caption, QLabel* lamp,
                       std::weak_ptr<PpCardReaderStatusChangedDelegate> delegate = {});
    ~PpCardReaderStatus();
    PpCardReaderStatus(const PpCardReaderStatus&) = delete;
    PpCardReaderStatus& operator=(const PpCardReaderStatus&) = delete;

    QLabel* statusCaption() const { return statusCaption_; }
    QLabel* onOffLamp() const { return onOffLamp_; }
    void setDelegate(std::weak_ptr<PpCardReaderStatusChangedDelegate> d) {
        delegate_ = std::move(d);
    }

    // Follows the configured reader from now on, unless it follows one
    // already, and shows its state; the delegate hears of changes only, not
    // of the state found.
    void startObservingReader();
    void stopObservingReader();
    // The reader followed; none while stopped.
    std::optional<CardReaderType> observedReader() const { return observed_; }
    void showReaderStatus(bool connected);
    // What the caption asks for while the reader is connected: by default
    // every way of presenting a card that the reader takes; a scene whose
    // reader takes something else names its own text. Rewrites the caption
    // at once.
    void setInstructionKey(const QString& key);
    // The caption asks for what the scene's guide line asks for at each
    // step; a guide that asks for the reader to be connected leaves the
    // caption be, as the caption tells the reader's state of its own.
    void followGuide(const QString& guideKey);

    // The lamp's look: a label's "highlighted" property (the layout's style
    // sheet colours it).
    static bool isHighlighted(const QLabel* lamp);

private:
    void observeMP200Reader();
    void observeIposReader();
    void observeValueForKeyPath(const QString& keyPath);
    // Caption and lamp, the delegate not told.
    void show(bool connected);
    void showCaption();

    QPointer<QLabel> statusCaption_;
    QPointer<QLabel> onOffLamp_;
    std::weak_ptr<PpCardReaderStatusChangedDelegate> delegate_;
    Subscription observation_;
    std::optional<CardReaderType> observed_;
    // None: the reader's general instruction.
    std::optional<QString> instructionKey_;
    bool connected_ = false;
};

} // namespace zorv
