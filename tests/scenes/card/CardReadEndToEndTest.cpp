// Whole payments from the card-reading scene over the simulated MP200 and
// the fake gateway, buttons tapped as a person would: each ends once, on the
// screen its outcome calls for.
#include "CardReadFixture.h"

#include "gateway/BrCommunicator.h"
#include "model/PcLanguageManager.h"
#include "model/PmTransactionEntity.h"
#include "platform/foundation/StringTable.h"
#include "platform/ui/Application.h"
#include "scenes/card/PsInputPIN.h"
#include "scenes/card/PsPaymentFailure.h"
#include "scenes/card/PsPaymentSuccess.h"
#include "scenes/card/PsSelectICApp.h"
#include "scenes/card/PsSignature.h"
#include "scenes/card/PsSignatureCupShinhan.h"
#include "scenes/framework/PcAlertControllerManager.h"
#include "scenes/framework/PcSdkSceneController.h"
#include "sim/cards/CardProfile.h"
#include "sim/gateway/CommandReplies.h"
#include "sim/gateway/SettlementScripts.h"
#include "support/TestSupport.h"
#include "transaction/PcMP200Transaction.h"

#include <QAbstractButton>
#include <QLabel>

using namespace zorv;
using namespace zorv::test;
using Command = TransactionCommandType;

namespace {

class CardPayment : public CardReadTest {
protected:
    // Plays `profile` from card reading on.
    ::testing::AssertionResult play(const char* profile) {
        QString error;
        auto card = sim::CardProfile::named(QString::fromLatin1(profile), &error);
        if (!card)
            return ::testing::AssertionFailure() << error.toStdString();
        player_ = std::make_unique<sim::CardProfilePlayer>(*card, reader, gateway);
        plugInReader();
        if (!showCardRead())
            return ::testing::AssertionFailure() << "no card-reading scene";
        return ::testing::AssertionSuccess();
    }
    // Signs on the signature scene once it is up.
    ::testing::AssertionResult signWhenAsked() {
        if (!runUntil([this] { return activeAs<PsSignature>() && !changer()->isAnimating(); },
                      8000))
            return ::testing::AssertionFailure()
                   << "no signature scene; active: "
                   << (active() ? active()->metaObject()->className() : "none");
        runUntil([] { return !Application::shared().isIgnoringInteractionEvents(); }, 3000);
        PsSignature* scene = activeAs<PsSignature>();
        sign(scene->canvasView);
        tap(scene->buttonSubmit);
        return ::testing::AssertionSuccess();
    }
    template <typename T> bool endsOn() {
        return runUntil([this] { return activeAs<T>() && !changer()->isAnimating(); }, 8000);
    }
    template <typename T> bool onStack() const {
        return changer()->findScene(T::staticMetaObject).first != nullptr;
    }
    // Taps the result scene's button, which hands the finish to the host.
    void leaveResult() {
        if (auto* success = activeAs<PsPaymentSuccess>())
            tap(success->buttonSkip);
        else if (auto* failure = activeAs<PsPaymentFailure>())
            tap(failure->buttonPaymentOnceAgain);
        drainEvents();
    }
    const sim::RecordedRequest* lastRequest(Command command) const {
        const sim::RecordedRequest* found = nullptr;
        for (const auto& r : gateway.requests())
            if (r.command == command)
                found = &r;
        return found;
    }
    void TearDown() override {
        player_.reset();
        CardReadTest::TearDown();
    }

    std::unique_ptr<sim::CardProfilePlayer> player_;
};

TEST_F(CardPayment, SwipedCardIsSignedCapturedAndSucceeds) {
    ASSERT_TRUE(play("magstripe-approved"));
    grabToPng(window.get(), "cardread-common");
    ASSERT_TRUE(signWhenAsked());
    ASSERT_TRUE(endsOn<PsPaymentSuccess>());
    grabToPng(window.get(), "cardread-payment-success");
    EXPECT_EQ(sent(Command::Payment), 1);
    ASSERT_EQ(sent(Command::Capture), 1);
    for (const auto& r : gateway.requests())
        if (r.command == Command::Capture) {
            EXPECT_TRUE(r.isMultipart()) << "the signature travels with the capture";
        }
    EXPECT_TRUE(alert() == nullptr);
}

TEST_F(CardPayment, RetryAnswerShowsTheHintAndTheNextCardIsTaken) {
    ASSERT_TRUE(play("magstripe-104-then-approved"));
    PsCardRead* scene = activeAs<PsCardRead>();
    ASSERT_TRUE(scene);
    ASSERT_TRUE(signWhenAsked());
    // The refusal's hint was on the card-reading scene below.
    EXPECT_EQ(scene->errorMessageLabel->text(), localizedString(QStringLiteral("result_code_104")));
    ASSERT_TRUE(endsOn<PsPaymentSuccess>());
    EXPECT_EQ(sent(Command::Payment), 2);
    EXPECT_EQ(sent(Command::Capture), 1);
}

TEST_F(CardPayment, ChipCardWithApplicationChoiceAndPinIsApprovedAfterEachWait) {
    ASSERT_TRUE(play("chip-ic-choice-pin"));
    // The cardholder chooses the application on the reader, then types the PIN.
    ASSERT_TRUE(endsOn<PsSelectICApp>());
    player_->release();
    ASSERT_TRUE(endsOn<PsInputPIN>());
    EXPECT_FALSE(onStack<PsSelectICApp>());
    player_->release();
    // The PIN wait stays through the authorisation (a retry answer closes it);
    // the result comes over it.
    ASSERT_TRUE(endsOn<PsPaymentSuccess>());
    EXPECT_FALSE(onStack<PsSelectICApp>());

    EXPECT_EQ(sent(Command::EmvAuthorize), 1);
    EXPECT_EQ(readerReceived("EMVAuthorize"), 1);
    ASSERT_EQ(sent(Command::EmvAdvice), 1);
    const QJsonObject advice = lastRequest(Command::EmvAdvice)->json();
    EXPECT_EQ(advice.value("withCapture").toString(), "1");
    EXPECT_EQ(advice.value("signExist").toString(), "0");
    EXPECT_FALSE(Application::shared().isIgnoringInteractionEvents());
    leaveResult();
    EXPECT_EQ(finishes, QStringList{"success"});
}

// Payments that show UnionPay and contactless screens, on a phone and on a
// tablet; each screen on the way is grabbed.
class CardPaymentScreens : public CardPayment,
                           public ::testing::WithParamInterface<UserInterfaceIdiom> {
protected:
    CardPaymentScreens() { idiom = GetParam(); }
    QString grabName(const char* scene) const {
        return QString::fromLatin1(scene) + (idiom == UserInterfaceIdiom::Pad
                                                 ? QStringLiteral("-pad")
                                                 : QStringLiteral("-phone"));
    }
};

TEST_P(CardPaymentScreens, UnionPaySwipePaysWithThePinTypedOnTheReader) {
    PmTransactionEntity::instance().paymentMethod = PaymentMethod::unionPay();
    ASSERT_TRUE(play("unionpay-swipe-with-pin"));
    // The PIN is typed on the reader while the wait is shown; the swipe
    // alone sends nothing.
    ASSERT_TRUE(endsOn<PsInputPIN>());
    grabToPng(window.get(), grabName("unionpay-pin-wait"));
    EXPECT_TRUE(gateway.requests().empty());
    player_->release();
    ASSERT_TRUE(endsOn<PsSignatureCupShinhan>());
    grabToPng(window.get(), grabName("unionpay-signature"));
    ASSERT_TRUE(signWhenAsked());
    ASSERT_TRUE(endsOn<PsPaymentSuccess>());
    grabToPng(window.get(), grabName("unionpay-success"));

    ASSERT_EQ(sent(Command::Payment), 1);
    EXPECT_EQ(sent(Command::Capture), 0) << "the fast payment captures itself";
    const sim::RecordedRequest* payment = lastRequest(Command::Payment);
    EXPECT_TRUE(payment->isMultipart());
    const QJsonObject json = payment->json();
    EXPECT_EQ(json.value("stripeData").toString(), "5C0E7B19A2D4F6830B11");
    EXPECT_EQ(json.value("ksn").toString(), "FFFF9876543210E00002") << "the swiped card's key";
    EXPECT_EQ(json.value("pinBlock").toString(), "3FA2C41B09D87E65");
    EXPECT_EQ(json.value("withCapture").toString(), "1");
    leaveResult();
    EXPECT_EQ(finishes, QStringList{"success"});
}

TEST_P(CardPaymentScreens, UnionPayChipSendsItsAdviceWithTheSignature) {
    PmTransactionEntity::instance().paymentMethod = PaymentMethod::unionPay();
    ASSERT_TRUE(play("unionpay-chip-signature"));
    ASSERT_TRUE(endsOn<PsSignatureCupShinhan>());
    EXPECT_EQ(sent(Command::EmvAuthorize), 1);
    EXPECT_EQ(sent(Command::EmvAdvice), 0) << "the advice waits for the signature";
    ASSERT_TRUE(signWhenAsked());
    ASSERT_TRUE(endsOn<PsPaymentSuccess>());
    grabToPng(window.get(), grabName("unionpay-chip-success"));

    ASSERT_EQ(sent(Command::EmvAdvice), 1);
    const sim::RecordedRequest* advice = lastRequest(Command::EmvAdvice);
    EXPECT_TRUE(advice->isMultipart());
    EXPECT_EQ(advice->json().value("signExist").toString(), "1");
    EXPECT_EQ(sent(Command::Payment), 0);
    EXPECT_FALSE(Application::shared().isIgnoringInteractionEvents());
    leaveResult();
    EXPECT_EQ(finishes, QStringList{"success"});
}

TEST_P(CardPaymentScreens, TappedCardAskingForASignatureIsSignedAndSucceeds) {
    PmTransactionEntity::instance().paymentMethod = PaymentMethod::contactless();
    ASSERT_TRUE(play("contactless-signature"));
    ASSERT_TRUE(endsOn<PsSignature>());
    grabToPng(window.get(), grabName("contactless-signature"));
    ASSERT_TRUE(signWhenAsked());
    ASSERT_TRUE(endsOn<PsPaymentSuccess>());
    grabToPng(window.get(), grabName("contactless-success"));
    EXPECT_EQ(sent(Command::EmvclAuthorize), 1);
    leaveResult();
    EXPECT_EQ(finishes, QStringList{"success"});
}

INSTANTIATE_TEST_SUITE_P(Devices, CardPaymentScreens,
                         ::testing::Values(UserInterfaceIdiom::Phone, UserInterfaceIdiom::Pad),
                         [](const auto& info) {
                             return std::string(info.param == UserInterfaceIdiom::Pad ? "Pad"
                                                                                      : "Phone");
                         });

TEST_F(CardPayment, TappedCardIsCapturedWithoutASignature) {
    PmTransactionEntity::instance().paymentMethod = PaymentMethod::contactless();
    ASSERT_TRUE(play("contactless-captured"));
    ASSERT_TRUE(endsOn<PsPaymentSuccess>());
    ASSERT_EQ(sent(Command::EmvclAuthorize), 1);
    EXPECT_EQ(lastRequest(Command::EmvclAuthorize)->json().value("withCapture").toString(), "1");
    EXPECT_FALSE(onStack<PsSignature>());
    leaveResult();
    EXPECT_EQ(finishes, QStringList{"success"});
}

struct Fault {
    const char* profile;
    const char* errorCode;
    // The reader's own errors keep their code apart from the payment's.
    bool readerError = false;
};

class CardFault : public CardPayment, public ::testing::WithParamInterface<Fault> {};

TEST_P(CardFault, EndsOnceOnTheFailureScene) {
    const Fault& f = GetParam();
    ASSERT_TRUE(play(f.profile));
    ASSERT_TRUE(tapAlertsUntilResult());
    EXPECT_TRUE(activeAs<PsPaymentFailure>());
    const PmTransactionEntity& session = PmTransactionEntity::instance();
    EXPECT_EQ(f.readerError ? session.mp200ErrorTriggerCode : session.transactionErrorCode,
              QString(f.errorCode));
    EXPECT_EQ(sent(Command::Capture), 0) << "no money taken";
    EXPECT_EQ(sent(Command::EmvAdvice), 0) << "no money taken";
    grabToPng(window.get(), QStringLiteral("cardread-fault-") + f.profile);
    EXPECT_FALSE(Application::shared().isIgnoringInteractionEvents());
    // Nothing later moves the flow.
    drainEvents();
    EXPECT_TRUE(activeAs<PsPaymentFailure>());
    leaveResult();
    EXPECT_EQ(finishes, QStringList{"Fail"});
}

INSTANTIATE_TEST_SUITE_P(Readers, CardFault,
                         ::testing::Values(Fault{"disconnect-before-card", "5003"},
                                           Fault{"reader-cancel", "9001"},
                                           Fault{"chip-cancel-before-advice", "9001"},
                                           Fault{"chip-declined-before-advice", "9004", true},
                                           Fault{"magstripe-no-answer", "1006"}),
                         [](const auto& info) {
                             std::string name = info.param.profile;
                             for (char& c : name)
                                 if (c == '-')
                                     c = '_';
                             return name;
                         });

// The reader gives up right after the card (its cancel, or an error once
// the chip has asked for the advice or the tap has gone out), while the
// gateway approves: the merchant is told the payment failed, so the approval
// must not stay taken, and where its withdrawal fails the failure says the
// order may stand. The alert's button is pressed at once, while the money's
// answer is still out, or once the withdrawal has gone out.
enum class ReaderEnding { Cancel, Error };
enum class Tap { AtOnce, BeforeTheAnswer, OnceWithdrawing };

struct InFlight {
    const char* profile;
    Command money;
    ReaderEnding ending;
    bool contactless = false;
};

const InFlight kInFlight[] = {
    {"magstripe-reader-cancel-in-flight", Command::Payment, ReaderEnding::Cancel},
    {"chip-error-in-flight", Command::EmvAdvice, ReaderEnding::Error},
    {"contactless-error-in-flight", Command::EmvclAuthorize, ReaderEnding::Error, true},
};

struct WithdrawalCase {
    InFlight flow;
    sim::Answer cancel;
    Tap tap;
};

std::string withdrawalName(const ::testing::TestParamInfo<WithdrawalCase>& info);

void PrintTo(const WithdrawalCase& c, std::ostream* os) {
    *os << withdrawalName({c, 0});
}

std::vector<WithdrawalCase> withdrawalCases() {
    std::vector<WithdrawalCase> out;
    for (const InFlight& flow : kInFlight)
        for (sim::Answer cancel :
             {sim::Answer::Accepted, sim::Answer::Refused, sim::Answer::Unanswered})
            for (Tap tap : {Tap::AtOnce, Tap::BeforeTheAnswer, Tap::OnceWithdrawing})
                // The reader's cancel leaves input suspended while the money is
                // out: its alert cannot be pressed before the answer.
                if (tap != Tap::BeforeTheAnswer || flow.ending == ReaderEnding::Error)
                    out.push_back({flow, cancel, tap});
    return out;
}

class ReaderEndsInFlight : public CardPayment,
                           public ::testing::WithParamInterface<WithdrawalCase> {
protected:
    // The error code and text the payment's failure gives the host.
    static std::pair<QString, QString> hostAnswer() {
        PcSdkSceneController operation;
        std::vector<ZorvResponseDictionary> answers;
        operation.setCompletionBlock(
            [&answers](const ZorvResponseDictionary& r) { answers.push_back(r); });
        operation.finishWithTransactionError();
        drainEvents();
        if (answers.size() != 1)
            return {};
        return {answers[0].text(ZorvResponseParam::errorCode()),
                answers[0].text(ZorvResponseParam::errorMessage())};
    }
    static QString alertText(ReaderEnding ending) {
        if (ending == ReaderEnding::Cancel)
            return localizedString("Dialog_C_1");
        return localizedString("EMV_L2_APP_0x6A81").replace(QStringLiteral("%@"), "6A81");
    }
};

TEST_P(ReaderEndsInFlight, WithdrawsTheApprovedOrderAndEndsOnce) {
    const WithdrawalCase& c = GetParam();
    const QString text = alertText(c.flow.ending);
    gateway.setCommandScript(Command::Terminate, sim::answerScript(Command::Terminate, c.cancel));
    bool tappedBeforeTheAnswer = false;
    if (c.tap == Tap::BeforeTheAnswer)
        gateway.setCommandScript(c.flow.money, [&](const sim::RecordedRequest& r) {
            tappedBeforeTheAnswer = bool(answerAlert(text, localizedString("kq_t_006")));
            return sim::ScriptedReply::json(sim::defaultReply(c.flow.money, r.json()));
        });
    if (c.flow.contactless)
        PmTransactionEntity::instance().paymentMethod = PaymentMethod::contactless();
    ASSERT_TRUE(play(c.flow.profile));
    if (c.tap == Tap::OnceWithdrawing) {
        ASSERT_TRUE(runUntil([this] { return sent(Command::Terminate) == 1; }));
    }
    if (c.tap != Tap::BeforeTheAnswer) {
        ASSERT_TRUE(answerAlert(text, localizedString("kq_t_006")));
    }
    ASSERT_TRUE(endsOn<PsPaymentFailure>());
    EXPECT_EQ(tappedBeforeTheAnswer, c.tap == Tap::BeforeTheAnswer);
    EXPECT_FALSE(onStack<PsSignature>());
    EXPECT_FALSE(onStack<PsPaymentSuccess>());
    leaveResult();
    EXPECT_EQ(finishes, QStringList{"Fail"});
    EXPECT_EQ(sent(c.flow.money), 1);
    EXPECT_EQ(sent(Command::Capture), 0);
    ASSERT_EQ(sent(Command::Terminate), 1);
    EXPECT_EQ(lastRequest(Command::Terminate)->json().value("orderReferenceID").toString(),
              lastRequest(c.flow.money)->json().value("orderReferenceID").toString());
    const PmTransactionEntity& session = PmTransactionEntity::instance();
    const bool mayStand = c.cancel != sim::Answer::Accepted;
    const QString reason = c.cancel == sim::Answer::Refused
                               ? BrCommunicator::errorMessage(QStringLiteral("A02"))
                               : BrCommunicator::errorMessage(std::nullopt);
    EXPECT_EQ(session.isTransactionIncompleteError, mayStand);
    // What the host reads: where the order may stand it must not hear that the
    // payment was only cancelled, or that nothing was captured; the reader's
    // error without a code of its own is not a server that did not answer.
    const auto [hostCode, hostText] = hostAnswer();
    if (mayStand) {
        // Whatever ended the payment, the code says the order may stand.
        EXPECT_EQ(hostCode, "9010");
        EXPECT_EQ(hostText, localizedString("Zorv_SDK_Error_OrderMayStand"));
    } else if (c.flow.ending == ReaderEnding::Cancel) {
        EXPECT_EQ(hostCode, "9001");
        EXPECT_EQ(hostText, localizedString("URL_S_Error_9001"));
    } else {
        EXPECT_EQ(hostCode, "1006");
        EXPECT_EQ(hostText, localizedString("Zorv_SDK_Error_ReaderWithoutCode"));
    }
    if (mayStand) {
        // The host hears that the order may stand, not the reader's error.
        EXPECT_EQ(session.transactionErrorCode, QStringLiteral("9010"));
        EXPECT_EQ(session.errorMessage, reason);
        EXPECT_FALSE(session.mp200ErrorTriggerCode.has_value());
    } else if (c.flow.ending == ReaderEnding::Cancel) {
        EXPECT_EQ(session.transactionErrorCode, QStringLiteral("9001"));
        EXPECT_EQ(session.errorMessage, text);
    } else {
        EXPECT_EQ(session.mp200ErrorTriggerCode, QStringLiteral("6A81"));
        EXPECT_EQ(session.mp200ErrorTagKey, QStringLiteral("EMV_L2_APP_0x6A81"));
        EXPECT_EQ(session.errorMessage, text);
    }
    drainEvents();
    EXPECT_EQ(finishes.size(), 1);
}

std::string withdrawalName(const ::testing::TestParamInfo<WithdrawalCase>& info) {
    static const char* const answers[] = {"withdrawn", "refused", "unanswered"};
    static const char* const taps[] = {"tap_at_once", "tap_before_the_answer", "tap_later"};
    std::string profile = info.param.flow.profile;
    for (char& c : profile)
        if (c == '-')
            c = '_';
    return profile + "_" + answers[int(info.param.cancel)] + "_" + taps[int(info.param.tap)];
}

INSTANTIATE_TEST_SUITE_P(OrderCancel, ReaderEndsInFlight, ::testing::ValuesIn(withdrawalCases()),
                         withdrawalName);

TEST_F(CardPayment, SilentGatewayEndsWithNoAnswer) {
    gateway.setCommandScript(
        Command::Payment, [](const sim::RecordedRequest&) { return sim::ScriptedReply::held(); });
    ASSERT_TRUE(play("magstripe-approved"));
    ASSERT_TRUE(tapAlertsUntilResult());
    EXPECT_TRUE(activeAs<PsPaymentFailure>());
    EXPECT_EQ(PmTransactionEntity::instance().transactionErrorCode, "1006");
    EXPECT_EQ(sent(Command::Capture), 0);
    gateway.setCommandScript(Command::Payment, {});
}

TEST_F(CardPayment, AnAlertWhileThePaymentIsOutLeavesTheScreenDeafUntilItsAnswer) {
    // The reader is lost while the payment request is out: its alert comes
    // up, and a person taps it as soon as the screen takes input. The
    // payment, which may have taken money, still decides the ending.
    gateway.setCommandScript(
        Command::Payment, [](const sim::RecordedRequest&) { return sim::ScriptedReply::held(); });
    ASSERT_TRUE(play("magstripe-approved"));
    ASSERT_TRUE(runUntil([this] { return sent(Command::Payment) == 1; }, 8000));
    unplugReader();
    const QString lost = localizedString(QStringLiteral("CardReaderIsBusy"));
    ASSERT_TRUE(runUntil([&] { return alert() && alert()->message() == lost; }, 3000));
    {
        // Kept alive for the tap: the payment's own answer may replace it first.
        const auto shown = PcAlertControllerManager::instance().alertView();
        tap(shown->buttons().front());
    }
    ASSERT_TRUE(tapAlertsUntilResult());
    EXPECT_TRUE(activeAs<PsPaymentFailure>());
    EXPECT_EQ(
        PmTransactionEntity::instance().transactionErrorCode.value_or(QString()).toStdString(),
        "1006")
        << "ended on the reader's loss while the payment was out";
    EXPECT_EQ(sent(Command::Payment), 1);
    gateway.setCommandScript(Command::Payment, {});
}

TEST_F(CardPayment, LeavingTheScreensLeavesNoTransactionOrHandler) {
    ASSERT_TRUE(play("magstripe-approved"));
    const std::weak_ptr<PcMP200Transaction> weak =
        PmTransactionEntity::instance().mp200TransactionObject;
    ASSERT_FALSE(weak.expired());
    ASSERT_TRUE(signWhenAsked());
    ASSERT_TRUE(endsOn<PsPaymentSuccess>());
    driver.reset();
    drainEvents();
    EXPECT_FALSE(PmTransactionEntity::instance().mp200TransactionObject);
    EXPECT_TRUE(weak.expired()) << "a handler or the scene still holds the transaction";
}

// The same approved card payment in each UI language: no screen on the way
// shows a text key where its text belongs, and each screen is grabbed per
// language for a person to compare.
class CardPaymentInLanguage : public CardPayment,
                              public ::testing::WithParamInterface<LanguageTypeInApp> {
protected:
    QString grabName(const char* scene) const {
        return QStringLiteral("payment-") + rawValue(GetParam()) + QLatin1Char('-') +
               QString::fromLatin1(scene);
    }
    // Visible texts that are text keys rather than the current language's text
    // for them ("Clear" is both a key and its English text).
    QStringList keysOnScreen() const {
        QStringList shown;
        for (QLabel* label : window->findChildren<QLabel*>())
            if (label->isVisibleTo(window.get()))
                shown << label->text();
        for (QAbstractButton* button : window->findChildren<QAbstractButton*>())
            if (button->isVisibleTo(window.get()))
                shown << button->text();
        const QString current = rawValue(GetParam());
        QStringList keys;
        for (const QString& text : shown)
            if (StringTable::contains(rawValue(LanguageTypeInApp::ENGLISH), text) &&
                (!StringTable::contains(current, text) ||
                 StringTable::lookup(current, text) != text))
                keys << text;
        return keys;
    }
};

TEST_P(CardPaymentInLanguage, ScreensShowTextsNotKeys) {
    PcLanguageManager::instance().setCurrentLanguage(GetParam());
    ASSERT_TRUE(play("magstripe-approved"));
    EXPECT_EQ(keysOnScreen().join(", ").toStdString(), "");
    grabToPng(window.get(), grabName("cardread"));
    ASSERT_TRUE(signWhenAsked());
    ASSERT_TRUE(endsOn<PsPaymentSuccess>());
    EXPECT_EQ(keysOnScreen().join(", ").toStdString(), "");
    grabToPng(window.get(), grabName("success"));
}

INSTANTIATE_TEST_SUITE_P(Languages, CardPaymentInLanguage,
                         ::testing::Values(LanguageTypeInApp::ENGLISH, LanguageTypeInApp::JAPANESE,
                                           LanguageTypeInApp::CHINESE, LanguageTypeInApp::VIETNAM,
                                           LanguageTypeInApp::INDONESIA),
                         [](const auto& info) { return rawValue(info.param).toStdString(); });

} // namespace
