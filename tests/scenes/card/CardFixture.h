#pragma once

#include "platform/foundation/Log.h"
#include "platform/foundation/Observable.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Device.h"
#include "platform/ui/Window.h"
#include "scenes/card/PsSignature.h"
#include "scenes/framework/BcSceneChangerController.h"
#include "scenes/framework/PcSdkSceneController.h"
#include "sim/gateway/FakeGateway.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <memory>

namespace zorv::test {

// The library's screen up on a screen driver in a phone window, the card
// scenes installed, a fake gateway on 127.0.0.1 the library points at, and
// the session as a card payment leaves it after approval: 12,345 yen, Visa,
// order "A1", result view wanted. Every finish status written and every log
// line are recorded.
class CardSceneTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    BcSceneChangerController* changer() const;
    ViewController* active() const;
    template <typename T> T* activeAs() const { return qobject_cast<T*>(active()); }
    bool waitIdle(int ms = 5000) const;

    // Shows the signature scene the way the payment flow does and waits
    // until it is the active scene.
    PsSignature* showSignature();
    // A stroke across the canvas with the mouse.
    static void sign(QWidget* canvas);
    static void tap(QWidget* widget);

    // The alert on screen, or null.
    static AlertController* alert();
    // Waits for an alert with `message`; then taps its button titled `title`.
    ::testing::AssertionResult answerAlert(const QString& message, const QString& title);

    // Requests the gateway received for `command`.
    int sent(TransactionCommandType command) const;
    QString logText() const { return logLines.join(QLatin1Char('\n')); }

    // Starts everything again from a fresh session (for tables of cases).
    void restart();

    // The device the scenes are laid out for; a test class sets it before SetUp.
    UserInterfaceIdiom idiom = UserInterfaceIdiom::Phone;
    sim::FakeGateway gateway;
    std::unique_ptr<Window> window;
    std::unique_ptr<PcSdkSceneController> driver;
    // Finish statuses other than "idle" and "doing", in the order written.
    QStringList finishes;
    QStringList logLines;

private:
    Subscription finishWatch_;
    Log::Sink previousSink_;
};

} // namespace zorv::test
