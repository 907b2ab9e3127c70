// The member number typed by the merchant, and the accrual's answers as the
// merchant meets them on the keyboard scene.
#include "MileageFixture.h"

#include "entities/PmMileAccrual.h"
#include "gateway/BrCommunicator.h"
#include "model/PcLanguageManager.h"
#include "model/PmTransactionEntity.h"
#include "platform/ui/Application.h"
#include "reader/mp200/PcCardReaderMP200Controller.h"
#include "scenes/card/PsPaymentSuccess.h"
#include "scenes/mileage-qr/PsReadMenbersNumberManual.h"
#include "sim/gateway/MileageScripts.h"
#include "sim/gateway/SettlementScripts.h"
#include "support/SceneGrab.h"
#include "support/Tap.h"
#include "support/TestSupport.h"

#include <QJsonObject>
#include <QTest>

using namespace zorv;
using namespace zorv::test;
using Kind = MemberNumberScene::Kind;
using Command = TransactionCommandType;

namespace {

// Types member numbers into the keyboard scene and follows them through the field's filter, the
// accrual request and the scripted gateway's answer. open() starts a payment, shows the scene and
// points field at its input; pay() enters a number and taps; answered() waits for the request to
// be over. From there a credit leads to the success scene, a refusal to an alert that returns to
// the field or goes on to failure, and a lost answer to inquiries. field belongs to the scene
// opened last, so open() comes before pay().
class Manual : public MileageTest {
protected:
    PsReadMenbersNumberManual* open(const char* methodCode, std::optional<Airline> airline) {
        // Each call begins a payment of its own, so loops can open one scene after another with
        // different methods.
        startPayment(methodCode);
        auto scene = std::make_shared<PsReadMenbersNumberManual>();
        scene->airline = airline;
        scene->amount = 3300;
        scene->goodsDescription = QStringLiteral("Bento");
        show(scene);
        // Set again at each open(); a pointer kept from an earlier scene would lead to a field no
        // longer in use.
        field = scene->inputMemberNumber;
        field->setFocus();
        return scene.get();
    }
    PsReadMenbersNumberManual* openAna() { return open("A01", Airline::ANA); }
    // Returns without waiting for the gateway, so a test can look at the state while the request
    // runs.
    void pay(PsReadMenbersNumberManual* scene, const QString& number) {
        field->setText(number);
        tap(scene->payButton);
    }
    // The count is the total recorded so far, not the number since the last call: a loop that does
    // not clear the requests passes 1, then 2, then 3. Both conditions are needed, as input is
    // also free before the request goes out, and the request is also recorded before its answer is
    // in.
    bool answered(int accruals = 1) {
        return runUntil([&] {
            return accrualsSent() >= accruals &&
                   !Application::shared().isIgnoringInteractionEvents();
        });
    }
    // The script must be in place before pay(), since the gateway answers by the one set when the
    // request arrives.
    void answerWith(sim::MileageAnswer answer, const QString& code = {}) {
        gateway.setCommandScript(Command::MileAccural, sim::mileAccrualScript(answer, code));
    }
    TextField* field = nullptr;
};

} // namespace

TEST_F(Manual, EachAirlineFiltersTheNumberItsOwnWay) {
    struct Case {
        const char* name;
        const char* method;
        std::optional<Airline> airline;
        QString before;
        int cursor;     // -1: select all
        QString typed;  // typed key by key
        QString pasted; // inserted at once
        QString after;
        int caret; // -1: not checked
    };
    // Typed keys are judged one at a time, pasted text as a whole. For ANA the keys 1, 2, a, 3, b
    // leave 123, while pasting 34-56 after 12 leaves 12, with none of its digits taken. For United
    // an x typed at position 2 of AB12 gives ABX12 with the caret at 3, just behind the new
    // letter.
    const Case cases[] = {
        {"ANA drops typed letters", "A01", Airline::ANA, "", 0, "12a3b", "", "123", -1},
        {"ANA refuses a hyphen whole", "A01", Airline::ANA, "12", 2, "", "34-56", "12", -1},
        {"ANA takes no eleventh digit", "A01", Airline::ANA, "1234567890", 10, "1", "",
         "1234567890", -1},
        {"United upper-cases letters", "A02", Airline::United, "", 0, "ab12", "", "AB12", 4},
        {"United upper-cases at the caret", "A02", Airline::United, "AB12", 2, "x", "", "ABX12", 3},
        {"United replaces a selection", "A02", Airline::United, "AB12", -1, "", "cd", "CD", 2},
        {"United stops at eight", "A02", Airline::United, "ABCD1234", 8, "E", "", "ABCD1234", -1},
        {"Other keeps lower case", "AZZ", Airline::Other, "", 0, "x9", "", "x9", -1},
        {"Other takes no eleventh character", "AZZ", Airline::Other, "abcde12345", 10, "z", "",
         "abcde12345", -1},
        {"Other refuses punctuation", "AZZ", Airline::Other, "ab", 2, "", "c.d", "ab", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The filter goes with the airline, so each case gets a scene opened for its own.
        open(c.method, c.airline);
        field->setText(c.before);
        if (c.cursor < 0)
            field->selectAll();
        else
            field->setCursorPosition(c.cursor);
        // A case fills either typed or pasted; the typed text wins where there is one.
        if (!c.typed.isEmpty())
            QTest::keyClicks(field, c.typed);
        else
            paste(field, c.pasted);
        EXPECT_EQ(field->text(), c.after);
        // Upper-casing rewrites the text, which could throw the caret to the end, so it is checked
        // where letters were changed.
        if (c.caret >= 0) {
            EXPECT_EQ(field->cursorPosition(), c.caret);
        }
    }
}

TEST_F(Manual, OnlyAValidNumberIsSentAndAsTyped) {
    struct Case {
        const char* method;
        Airline airline;
        QString tooShort; // "" : an empty field
        QString valid;
    };
    // Each short number misses the valid one by a single character: nine digits against ten for
    // ANA, seven characters against eight for United. The checks so sit right at the limit.
    const Case cases[] = {
        {"A01", Airline::ANA, "123456789", "1234567890"},
        {"A02", Airline::United, "AB12CD3", "AB12CD34"},
        {"AZZ", Airline::Other, "", "q"},
    };
    answerWith(sim::MileageAnswer::Credited);
    // Runs on over the cases, because the requests are not cleared between them.
    int sent = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        PsReadMenbersNumberManual* scene = open(c.method, c.airline);
        pay(scene, c.tooShort);
        // Lets a request that was wrongly queued get out before the count is compared.
        drainEvents();
        EXPECT_EQ(accrualsSent(), sent) << "an invalid number sends nothing";
        EXPECT_EQ(top(), scene);

        field->setText(c.valid);
        // The Return key must send just as the pay button does, which the other tests use.
        QTest::keyClick(field, Qt::Key_Return);
        ASSERT_TRUE(answered(++sent));
        const QJsonObject body = lastAccrual()->json();
        EXPECT_EQ(body.value("dataType").toString(), "manual");
        // Both fields carry the number exactly as it stood in the input.
        EXPECT_EQ(body.value("amcNumber").toString(), c.valid);
        EXPECT_EQ(body.value("mileageMembershipNo").toString(), c.valid);
        EXPECT_EQ(body.value("paymentMethodCode").toString(), c.method);
        ASSERT_TRUE(runUntil([this] { return onSuccessScene(); }));
        EXPECT_TRUE(PmTransactionEntity::instance().goodsDescSaved);
    }
}

TEST_F(Manual, SuccessShowsTheResultOnTheSuccessScene) {
    answerWith(sim::MileageAnswer::Credited);
    showResultScreens();
    PsReadMenbersNumberManual* scene = openAna();
    pay(scene, "4021987650");
    // Read straight after the tap, so input must already be held when the tap returns and a second
    // tap cannot send a second accrual.
    EXPECT_TRUE(Application::shared().isIgnoringInteractionEvents())
        << "no tap reaches a scene while the request runs";
    ASSERT_TRUE(answered());
    ASSERT_TRUE(runUntil([this] { return onSuccessScene(); }));
    const MileInputGoodsInfo* shown = resultGoods();
    // The result is followed through this pointer many times below, so the test stops here if
    // there is none.
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->airline, Airline::ANA);
    EXPECT_EQ(shown->amount, 3300);
    EXPECT_EQ(shown->amcNumber, "4021987650");
    // amcNumber is the number the merchant typed and mileageMembershipNo the member number of the
    // result; for a typed number they agree.
    EXPECT_EQ(shown->mileageMembershipNo, "4021987650");
    EXPECT_EQ(shown->usageType, "1");
    EXPECT_EQ(shown->lastUseDate, "20261201");
    EXPECT_FALSE(shown->receiptURL.isEmpty());
    EXPECT_FALSE(shown->orderID.isEmpty());
    const auto& s = PmTransactionEntity::instance();
    // The session and the screen must name the same order, as later steps read it from the
    // session.
    EXPECT_EQ(s.card.orderID, shown->orderID);
    EXPECT_EQ(s.card.usageType, "1");
    ASSERT_TRUE(waitIdle());
    auto* success = topAs<PsPaymentSuccess>();
    // The message appears only some time after the scene is on top; the picture is taken once it
    // is there.
    ASSERT_TRUE(runUntil([&] { return success->labelSuccessMessage1->isVisible(); }));
    EXPECT_TRUE(resultScreenInFront());
    grab(window.get(), "mileage-success-phone");
}

TEST_F(Manual, RetryInputCodeKeepsTheNumberForCorrection) {
    answerWith(sim::MileageAnswer::Refused, "114");
    PsReadMenbersNumberManual* scene = openAna();
    pay(scene, "4021987650");
    ASSERT_TRUE(answered());
    ASSERT_TRUE(runUntil([this] { return alert() != nullptr; }));
    // The alert's text is looked up by the code, here 114, and not taken from the gateway's
    // message.
    EXPECT_EQ(alertText(), BrCommunicator::errorMessage(QString("114")));
    // The member may be given again: nothing of the refused accrual is any
    // answer's.
    EXPECT_FALSE(PmTransactionEntity::instance().card.qlrsResultCode);
    EXPECT_FALSE(PmTransactionEntity::instance().card.orderID);
    // Confirming this alert must leave the scene and its text alone, so the merchant corrects the
    // number and does not type it anew.
    ASSERT_TRUE(tapAlertButton(localizedString("kq_t_006")));
    drainEvents();
    EXPECT_EQ(top(), scene);
    EXPECT_EQ(field->text(), "4021987650");
}

TEST_F(Manual, RefusalSetsTheSessionBeforeTheAlertThenFails) {
    answerWith(sim::MileageAnswer::Refused, "905");
    showResultScreens();
    PsReadMenbersNumberManual* scene = openAna();
    pay(scene, "4021987650");
    ASSERT_TRUE(answered());
    ASSERT_TRUE(runUntil([this] { return alert() != nullptr; }));
    const auto& s = PmTransactionEntity::instance();
    const QString message = BrCommunicator::errorMessage(QString("905"));
    // All of this is read while the alert is still up: the session must be complete before the
    // merchant confirms, not as a result of it.
    EXPECT_EQ(s.card.qlrsResultCode, "905");
    EXPECT_EQ(s.errorMessage, message);
    // Two texts are kept apart: errorMessage is the app's own wording for the code, qlrsMessage
    // the gateway's.
    EXPECT_EQ(s.card.qlrsMessage, "Refused with 905");
    EXPECT_EQ(alertText(), message);
    grab(window.get(), "mileage-refusal-alert");
    ASSERT_TRUE(tapAlertButton(localizedString("kq_t_006")));
    ASSERT_TRUE(runUntil([this] { return onFailureScene(); }));
    const MileInputGoodsInfo* shown = resultGoods();
    // A refused accrual still has an order, and the failure scene shows the one from the answer.
    EXPECT_EQ(shown->orderID, "ORDM905");
    EXPECT_EQ(shown->amcNumber, "4021987650") << "the keyboard scene hands on the member";
    // Only a credit fills the usage details, so they stay empty here.
    EXPECT_TRUE(shown->usageType.isEmpty());
    ASSERT_TRUE(waitIdle());
    EXPECT_TRUE(resultScreenInFront());
    grab(window.get(), "mileage-failure-phone");
}

TEST_F(Manual, OtherStatusIsAConnectionError) {
    answerWith(sim::MileageAnswer::OtherStatus, "000");
    PsReadMenbersNumberManual* scene = openAna();
    pay(scene, "4021987650");
    ASSERT_TRUE(answered());
    ASSERT_TRUE(runUntil([this] { return alert() != nullptr; }));
    EXPECT_EQ(alertText(), localizedString("connection_error"));
    // A code came with the answer, but under this status it is not taken as a result.
    EXPECT_EQ(PmTransactionEntity::instance().card.qlrsResultCode, std::nullopt);
    ASSERT_TRUE(tapAlertButton(localizedString("kq_t_006")));
    EXPECT_TRUE(runUntil([this] { return onFailureScene(); }));
}

TEST_F(Manual, LostAnswerIsInquiredUntilSettled) {
    struct Case {
        const char* name;
        std::vector<sim::OrderState> inquiries;
        bool giveUp;
        bool success;
        const char* errorCode;
    };
    // Each case lists what the inquiries find, in order. Taken through the second: the first
    // inquiry finds the order in process, the merchant asks again, finds the same, gives up, and
    // the payment fails with 9009. With no record there is nothing to ask again, so it fails with
    // 9010 by itself.
    const Case cases[] = {
        {"captured", {sim::OrderState::Captured}, false, true, ""},
        {"in process twice, given up",
         {sim::OrderState::InProcess, sim::OrderState::InProcess},
         true,
         false,
         "9009"},
        {"no record", {sim::OrderState::NoOrder}, false, false, "9010"},
        {"another state asks again", {sim::OrderState::NoFlag}, true, false, "9009"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The inquiries are counted from zero in each round, and the session must not bring along
        // the order or error of the round before.
        gateway.clearRequests();
        PmTransactionEntity::instance().reset(false);
        answerWith(sim::MileageAnswer::Unanswered);
        PsReadMenbersNumberManual* scene = openAna();
        pay(scene, "4021987650");
        ASSERT_TRUE(answered());
        ASSERT_TRUE(runUntil([this] { return alert() != nullptr; }));
        EXPECT_EQ(alertText(), localizedString("Zorv_error_a4"));
        int inquiries = 0;
        for (sim::OrderState state : c.inquiries) {
            // Set before the tap, because the tap is what sends the inquiry.
            gateway.setCommandScript(Command::Inquiry, sim::inquiryScript(state));
            // The first alert, about the lost answer, has another button than those that follow an
            // inquiry, so the key depends on the round.
            ASSERT_TRUE(tapAlertButton(localizedString(inquiries == 0 ? "kq_t_004" : "kq_t_002")));
            ++inquiries;
            // Waits for the inquiry just caused, by exact count, so the next script is not set
            // while an earlier inquiry is still to be sent.
            ASSERT_TRUE(runUntil([&] {
                int n = 0;
                for (const auto& r : gateway.requests())
                    n += r.command == Command::Inquiry;
                return n == inquiries;
            }));
        }
        if (c.giveUp) {
            ASSERT_TRUE(tapAlertButton(localizedString("kq_t_003")));
        }
        // Waits for either ending, so a wrong one is reported by the next check and not as a
        // time-out.
        ASSERT_TRUE(runUntil([this] { return onSuccessScene() || onFailureScene(); }));
        EXPECT_EQ(onSuccessScene(), c.success);
        const auto& s = PmTransactionEntity::instance();
        if (c.success) {
            EXPECT_FALSE(resultGoods()->orderID.isEmpty()) << "the inquired order is shown";
            EXPECT_EQ(s.card.orderID, resultGoods()->orderID);
        } else {
            EXPECT_EQ(s.transactionErrorCode, c.errorCode);
            // Only 9010 marks the transaction as incomplete; giving up with 9009 does not.
            EXPECT_EQ(s.isTransactionIncompleteError, QString(c.errorCode) == "9010");
        }
    }
}

TEST_F(Manual, FirstAnswerResumesInputAlsoWhenTheSceneIsGone) {
    answerWith(sim::MileageAnswer::Credited);
    auto scene = std::make_shared<PsReadMenbersNumberManual>();
    scene->airline = Airline::ANA;
    startPayment("A01");
    std::weak_ptr<PsReadMenbersNumberManual> weak = scene;
    show(scene);
    scene->inputMemberNumber->setText("4021987650");
    // Called directly, with the request still unanswered when the call returns; that is the moment
    // the test needs.
    scene->onDoPayment();
    ASSERT_TRUE(Application::shared().isIgnoringInteractionEvents());
    // The payment's screen goes away under the request.
    window->setRootViewController(nullptr);
    // The window, the changer and the test's own pointer are let go one after another, so none of
    // them keeps the scene.
    changer.reset();
    scene.reset();
    // Input is held for the whole application and not for this scene, so a hold that ended only
    // with a living scene would leave everything else dead to taps.
    ASSERT_TRUE(runUntil([] { return !Application::shared().isIgnoringInteractionEvents(); }));
    EXPECT_EQ(accrualsSent(), 1);
}

TEST_F(Manual, PracticeGoesStraightToSuccess) {
    // The flag is set before openAna(), and the payment started there has to leave it standing.
    PmTransactionEntity::instance().placticeMode = true;
    PsReadMenbersNumberManual* scene = openAna();
    pay(scene, "4021987650");
    ASSERT_TRUE(runUntil([this] { return onSuccessScene(); }));
    EXPECT_EQ(accrualsSent(), 0);
    // The order number comes with an answer, and none was asked for; the amount is the scene's own
    // and is carried over.
    EXPECT_TRUE(resultGoods()->orderID.isEmpty());
    EXPECT_EQ(resultGoods()->amount, 3300);
}

TEST_F(Manual, ButtonsFollowTheMethodAndTheReader) {
    // United offers neither the card nor the camera, so only the keyboard is left for its numbers.
    PsReadMenbersNumberManual* united = open("A02", Airline::United);
    EXPECT_FALSE(united->buttonCardRead->isVisible());
    EXPECT_FALSE(united->buttonQRCode->isVisible());

    // Lives to the end of the test, so the reader stays connected while the buttons are looked at.
    SimulatedMp200 reader("7");
    ASSERT_TRUE(reader.ready());
    PsReadMenbersNumberManual* ana = openAna();
    EXPECT_TRUE(ana->buttonQRCode->isVisible());
    EXPECT_FALSE(ana->buttonCardRead->isEnabled()) << "version 7 reads no member card";
    // The version changes under the open scene, and the button must follow without the scene being
    // opened again.
    PcCardReaderMP200Controller::instance().mp200Data().setMp200AppVersion("8");
    EXPECT_TRUE(ana->buttonCardRead->isEnabled());
    grab(window.get(), "mileage-manual-phone");
}

TEST_F(Manual, SwitchingCarriesTheGoodsOnly) {
    // In place before the tap, so the push brings a scene whose fields can be read.
    standInFor(Kind::Card);
    PsReadMenbersNumberManual* scene = openAna();
    scene->milecountAmount = 12;
    // An order number belongs to a finished request, so it must stay behind, unlike the goods, the
    // amount and the mile count.
    scene->orderID = QStringLiteral("ORD-OLD");
    tap(scene->buttonCardRead);
    // A second tap while the first push runs finds input held.
    EXPECT_FALSE(test::tryTap(scene->buttonCardRead));
    ASSERT_TRUE(waitIdle());
    // The keyboard scene and one card scene; the second tap has pushed nothing.
    EXPECT_EQ(depth(), 2);
    auto* card = topAs<OtherMemberScene>();
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->kind, Kind::Card);
    EXPECT_EQ(card->airline, Airline::ANA);
    EXPECT_EQ(card->amount, 3300);
    EXPECT_EQ(card->milecountAmount, 12);
    EXPECT_EQ(card->goodsDescription, "Bento");
    EXPECT_TRUE(card->orderID.isEmpty());
    // Called directly, as the button of a covered scene cannot be tapped. It stands for a call
    // that comes late.
    scene->changeCardRead();
    drainEvents();
    EXPECT_EQ(depth(), 2) << "a covered scene switches nothing";
}

TEST_F(Manual, GrabsOnAPad) {
    useDevice(true);
    PsReadMenbersNumberManual* scene = open("A02", Airline::United);
    // Typed in lower case, so the picture shows the number as the field has upper-cased it.
    QTest::keyClicks(field, "ab12cd34");
    grab(window.get(), "mileage-manual-pad");
    EXPECT_EQ(scene->loadError(), "");
}

TEST_F(Manual, ResultScreensShowOverTheSceneOnAPad) {
    useDevice(true);
    // Switches the result screens on before the first payment, since the pictures are of those
    // screens.
    showResultScreens();
    const struct {
        sim::MileageAnswer answer;
        const char* code;
        bool success;
        const char* grabName;
    } cases[] = {
        {sim::MileageAnswer::Credited, "", true, "mileage-success-pad"},
        {sim::MileageAnswer::Refused, "905", false, "mileage-failure-pad"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.grabName);
        answerWith(c.answer, QString::fromLatin1(c.code));
        // openAna() has finished before pay() runs, so field is already this round's input.
        pay(openAna(), "4021987650");
        ASSERT_TRUE(answered(accrualsSent()));
        // A refusal puts its alert in front of the failure scene, and it has to be confirmed; a
        // credit goes on by itself.
        if (!c.success) {
            ASSERT_TRUE(tapAlertButton(localizedString("kq_t_006")));
        }
        ASSERT_TRUE(runUntil([&] { return c.success ? onSuccessScene() : onFailureScene(); }));
        // The result screen is still moving in when its scene first reports on top, so the picture
        // waits for it to settle.
        ASSERT_TRUE(waitIdle());
        EXPECT_TRUE(resultScreenInFront());
        grab(window.get(), QString::fromLatin1(c.grabName));
    }
}
