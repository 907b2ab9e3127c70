#pragma once

#include "platform/capture/FrameSource.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Observable.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Device.h"
#include "platform/ui/Window.h"
#include "scenes/framework/BcSceneChangerController.h"
#include "scenes/framework/PcSdkSceneController.h"
#include "scenes/mileage-qr/PsReadQRPayment.h"
#include "sim/camera/CodePictures.h"
#include "sim/gateway/FakeGateway.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <memory>

namespace zorv::test {

// The library's screen on a screen driver in a phone window, with a still
// back camera and a still front camera, the card and QR scenes installed, a
// fake gateway the library points at, and a merchant offering the
// multi-code payment with two wallets. Every finish status written is
// recorded.
class QrSceneTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    BcSceneChangerController* changer() const;
    ViewController* active() const;
    template <typename T> T* activeAs() const { return qobject_cast<T*>(active()); }
    bool waitIdle(int ms = 5000) const;

    // Pushes `scene` the way the flow does and waits until it scans (or has
    // settled when the camera cannot run).
    template <typename T> T* show(std::shared_ptr<T> scene) {
        T* raw = scene.get();
        push(std::move(scene));
        return active() == raw ? raw : nullptr;
    }
    void push(std::shared_ptr<BsSceneBase> scene);
    // The wallet scene as the entry scenes open it.
    PsReadQRPayment* showWallet(const PaymentMethod& method, qint64 amount);

    // Holds a QR code with `text` in the middle of the scan window up to the
    // back camera.
    void holdUp(const QString& text);
    void holdUp(const QList<sim::PlacedCode>& codes);
    static QImage pictureOf(const QString& qrText);

    static void tap(QWidget* widget);
    static AlertController* alert();
    // Waits for an alert with `message`; then taps its button titled `title`.
    ::testing::AssertionResult answerAlert(const QString& message, const QString& title);
    int sent(TransactionCommandType command) const;
    QList<QJsonObject> bodies(TransactionCommandType command) const;

    // Starts again from a fresh session (for tables of cases).
    void restart();

    UserInterfaceIdiom idiom = UserInterfaceIdiom::Phone;
    sim::FakeGateway gateway;
    std::shared_ptr<StillFrameSource> backCamera;
    std::shared_ptr<StillFrameSource> frontCamera;
    std::unique_ptr<Window> window;
    std::unique_ptr<PcSdkSceneController> driver;
    QStringList finishes;
    QStringList logLines;

private:
    Subscription finishWatch_;
    Log::Sink previousSink_;
};

} // namespace zorv::test
