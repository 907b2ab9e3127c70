#pragma once

#include "platform/foundation/Observable.h"

#include <QLabel>
#include <QPointer>
#include <QString>
#include <memory>

namespace zorv {

// Told of every change of the configured reader's connection state.
class PpCardReaderStatusChangedDelegate {
public:
    virtual ~PpCardReaderStatusChangedDelegate() = default;
    virtual void cardReaderStatusChanged(bool connected) = 0;
};

// The status caption and lamp of the configured card reader: follows the
// reader's connection state, rewrites the caption and lights the lamp
// (highlighted = connected) on every announcement, and tells its delegate.
// Holds neither its labels nor its delegate.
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

    void startObservingReader();
    void stopObservingReader();
    void observeMP200Reader();
    void observeIposReader();
    void showReaderStatus(bool connected);
    // What the caption asks for while the reader is connected: by default a
    // card inserted, swiped or tapped; a scene whose reader takes something
    // else names its own text. Rewrites the caption at once.
    void setInstructionKey(const QString& key);

    // The lamp's look: a label's "highlighted" property (the layout's style
    // sheet colours it).
    static bool isHighlighted(const QLabel* lamp);

private:
    void observeValueForKeyPath(const QString& keyPath);
    void showCaption();

    QPointer<QLabel> statusCaption_;
    QPointer<QLabel> onOffLamp_;
    std::weak_ptr<PpCardReaderStatusChangedDelegate> delegate_;
    Subscription observation_;
    QString instructionKey_ = QStringLiteral("swiperInsertTipStr");
    bool connected_ = false;
};

} // namespace zorv
