// The host takes its window back while an iPos payment shows its screens:
// it hands back the widget it handed over, hands over another one, or
// destroys its widget, while the reader waits for the card, while each money
// request of a swiped and a chip payment is out (with or without a fault
// there or at the withdrawal of its approval), on the chip's application
// choice and on the signature. The payment answers once, the money rules
// hold, and the host's screen is left as it was. With nobody left at the
// screens, the reader is reset, no money request goes out after the
// take-back, an approval is withdrawn, and the answer is a cancel, or tells
// that the order may stand. The member card's reading is reset as well, and
// its accrual ends as its answer, or the order inquiry after a lost one,
// says.
#include "HostTakeBack.h"
#include "IposReaderEnd.h"
#include "IposRig.h"

#include "model/PmTransactionEntity.h"
#include "reader/ipos-adapter/PcCardReaderiPosController.h"
#include "reader/ipos/MPOSService.h"
#include "sim/gateway/ConfigReplies.h"
#include "sim/gateway/MileageScripts.h"
#include "support/TestSupport.h"
#include "support/ipos/IPosAudioRig.h"

#include <QAbstractButton>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace zorv::test {
namespace {

using Command = TransactionCommandType;
using K = ZorvRequestParam;

struct Row {
    const char* profile;
    // A mileage accrual of this airline: the amount confirmed, then the
    // card read as the member's.
    const char* accrual = nullptr;
    const char* screen = nullptr;
    // The request the window goes during; with `screen`, the one whose
    // fault leads there.
    std::optional<Command> request;
    GatewayFault fault = GatewayFault::None;
    std::optional<InquiryAnswer> inquiry;
    GatewayFault withdrawal = GatewayFault::None;
    // The card answers the reader up to this step, then no more: the window
    // goes while the reader waits on it (-1: the card answers throughout).
    int silentFrom = -1;
    Way way = Way::HandedBack;
    // The host took the window back once before, at the payment's set-up,
    // and handed it over again at once.
    bool again = false;
    // The reader gives up as `request` reaches the gateway, the scene
    // hearing of it, and then the window goes.
    std::optional<ReaderEnd> readerEnd;
    // The window goes during the reader's reset that follows the answer to
    // `request` (with its fault), before the alert that would tell of it.
    bool duringReset = false;
    // With nobody left at the screens.
    const char* status = nullptr;
    const char* errorCode = nullptr;
    bool withdraws = false;
    std::string name;
};

void PrintTo(const Row& row, std::ostream* os) {
    *os << row.name;
}

std::vector<Row> rows() {
    using F = GatewayFault;
    using I = InquiryAnswer;
    struct Point {
        const char* flow;
        const char* profile;
        const char* screen;
        std::optional<Command> request;
        const char* status;
        const char* errorCode;
        bool withdraws;
        F fault = F::None;
        std::optional<I> inquiry = std::nullopt;
        F withdrawal = F::None;
        const char* accrual = nullptr;
        std::optional<ReaderEnd> readerEnd = std::nullopt;
    };
    const Point points[] = {
        // The card is being read: the reader is reset, and nothing is at
        // stake; or the chip's approval is with the reader and no advice
        // will ever complete it: it is withdrawn.
        {"IposSwipe", "swipe", "Reading", std::nullopt, "cancel", nullptr, false},
        {"IposChipTwoApps", "chip-two-apps", "PsEmvAppliSelect", std::nullopt, "cancel", nullptr,
         false},
        {"IposChipOnline", "chip-online", "AwaitingAdvice", std::nullopt, "cancel", nullptr, true},
        // A money request, or the chip's authorisation, is answered first:
        // an approval is withdrawn and the payment is cancelled; a refusal
        // cancels it; a lost advice answer is settled by the inquiry. A
        // withdrawal that fails leaves the order standing, and says so. The
        // signature's own withdrawal stands, as does the capture the
        // cardholder submitted.
        {"IposSwipe", "swipe", nullptr, Command::Payment, "cancel", nullptr, true},
        {"IposSwipe", "swipe", nullptr, Command::Payment, "cancel", nullptr, false, F::Refusal},
        // The approval the window went under could not be withdrawn: the
        // order that may stand is named (see the check below).
        {"IposSwipe", "swipe", nullptr, Command::Payment, "failure", "9010", true, F::None,
         std::nullopt, F::Refusal},
        // Unanswered, with no inquiry to settle it: the server's silence.
        {"IposSwipe", "swipe", nullptr, Command::Payment, "failure", "1006", false, F::Http500},
        {"IposSwipe", "swipe", "PsSignature", std::nullopt, "failure", "9010", true},
        {"IposSwipe", "swipe", nullptr, Command::Capture, "success", nullptr, false},
        {"IposChipOnline", "chip-online", nullptr, Command::EmvAuthorize, "cancel", nullptr, true},
        {"IposChipOnline", "chip-online", nullptr, Command::EmvAuthorize, "cancel", nullptr, false,
         F::Refusal},
        {"IposChipOnline", "chip-online", nullptr, Command::EmvAuthorize, "failure", "1006", false,
         F::Http500},
        {"IposChipOnline", "chip-online", nullptr, Command::EmvAdvice, "cancel", nullptr, true},
        {"IposChipOnline", "chip-online", nullptr, Command::EmvAdvice, "cancel", nullptr, true,
         F::Http500, I::Captured},
        {"IposChipOnline", "chip-online", nullptr, Command::EmvAdvice, "failure", "9010", false,
         F::Http500, I::NotCaptured},
        {"IposChipOnline", "chip-online", nullptr, Command::EmvAdvice, "failure", "9010", true,
         F::None, std::nullopt, F::Refusal},
        // The card's own approval, its advice out: approved, it is withdrawn.
        {"IposChipOffline", "offline-approved", nullptr, Command::EmvAdvice, "cancel", nullptr,
         true},
        {"IposChipOffline", "offline-approved", nullptr, Command::EmvAdvice, "failure", "9010",
         false, F::Http500, I::NotCaptured},
        // Its withdrawal refused, after the advice's approval or after the
        // inquiry found the advice captured: the advice's order may stand.
        {"IposChipOffline", "offline-approved", nullptr, Command::EmvAdvice, "failure", "9010",
         true, F::None, std::nullopt, F::Refusal},
        {"IposChipOffline", "offline-approved", nullptr, Command::EmvAdvice, "failure", "9010",
         true, F::Http500, I::Captured, F::Refusal},
        // The member card: while it is read the reader is reset.
        {"IposMemberCard", "member-jis2", "Reading", std::nullopt, "cancel", nullptr, false,
         F::None, std::nullopt, F::None, "A01"},
        // At the alert of the advice's lost answer, before anyone asked the
        // inquiry: the money is in doubt, so the payment ends itself. The
        // inquiry's capture is withdrawn; its "not captured" stands.
        {"IposChipOnline", "chip-online", "AdviceAnswerLostAlert", Command::EmvAdvice, "cancel",
         nullptr, true, F::Http500, I::Captured},
        {"IposChipOnline", "chip-online", "AdviceAnswerLostAlert", Command::EmvAdvice, "failure",
         "9010", false, F::Http500, I::NotCaptured},
        // During the reader's reset before the alert of a decided ending:
        // a lost answer ends on its doubt, a refusal with its code, as they
        // do once their alert is up.
        {"IposSwipe", "swipe", "ReaderResetBeforeAlert", Command::Payment, "failure", "1006", false,
         F::CloseBeforeReply},
        {"IposSwipe", "swipe", "ReaderResetBeforeAlert", Command::Payment, "failure", "102", false,
         F::Refusal},
        {"IposChipOnline", "chip-online", "ReaderResetBeforeAlert", Command::EmvAuthorize,
         "failure", "1006", false, F::CloseBeforeReply},
        // The reader gives up (a retry, or its wait for the online answer)
        // while the chip's authorisation is out, then the host leaves: an
        // approval is withdrawn and the payment cancelled; a lost answer
        // ends on its doubt, whatever the reader said.
        {"IposChipOnline", "chip-online", nullptr, Command::EmvAuthorize, "cancel", nullptr, true,
         F::None, std::nullopt, F::None, nullptr, ReaderEnd::TimedOut},
        {"IposChipOnline", "chip-online", nullptr, Command::EmvAuthorize, "failure", "1006", false,
         F::CloseBeforeReply, std::nullopt, F::None, nullptr, ReaderEnd::TimedOut},
        {"IposChipOnline", "chip-online", nullptr, Command::EmvAuthorize, "failure", "1006", false,
         F::CloseBeforeReply, std::nullopt, F::None, nullptr, ReaderEnd::OnlineTimedOut},
    };
    std::vector<Point> all(std::begin(points), std::end(points));
    // Once the member card's accrual is out.
    for (const OwnRequestEnding& e : ownRequestEndings())
        all.push_back({"IposMemberCard", "member-jis2", nullptr, Command::MileAccural, e.status,
                       e.errorCode, false, e.fault, e.inquiry, F::None, "A01"});
    std::vector<Row> out;
    for (const auto& p : all)
        for (Way way : kWays) {
            const std::string at = p.screen ? p.screen : "";
            // An ending decided before the window goes: a person at the
            // other window ends it as one at the till would; the rows are
            // the ways that leave nobody there.
            if ((p.readerEnd || at == "ReaderResetBeforeAlert") && way == Way::OtherHandedOver)
                continue;
            Row r;
            r.profile = p.profile;
            r.accrual = p.accrual;
            // The poll for the card; the online answer's.
            r.silentFrom = at == "Reading" ? 0 : at == "AwaitingAdvice" ? 2 : -1;
            r.duringReset = at == "ReaderResetBeforeAlert";
            r.screen = r.silentFrom >= 0 || r.duringReset ? nullptr
                       : at == "AdviceAnswerLostAlert"    ? "AlertController"
                                                          : p.screen;
            r.request = p.request;
            r.fault = p.fault;
            r.inquiry = p.inquiry;
            r.withdrawal = p.withdrawal;
            r.way = way;
            r.status = p.status;
            r.errorCode = p.errorCode;
            r.withdraws = p.withdraws;
            r.readerEnd = p.readerEnd;
            r.name =
                takeBackRowName(p.flow, p.screen, p.request, p.fault, p.inquiry, p.withdrawal, way);
            if (p.readerEnd)
                r.name += std::string("_After") + nameOf(*p.readerEnd);
            out.push_back(r);
            // Taken back once before and handed over again: a take-back
            // while money is out, or once an ending is decided, acts as the
            // first one would.
            const bool moneyPoint = at == "AwaitingAdvice" || p.request;
            const bool decided = r.duringReset || p.readerEnd;
            if (moneyPoint && way != Way::OtherHandedOver && p.withdrawal == F::None &&
                (p.fault == F::None || decided)) {
                r.again = true;
                r.name += "_Again";
                out.push_back(r);
            }
        }
    return out;
}

class IposTakeBack : public IposRigOn<TakeBackRig>, public ::testing::WithParamInterface<Row> {
protected:
    struct Approval {
        QString order;
        QString reference;
    };
    // The last order number the replies to `request`, or to the inquiry
    // after it, gave; and the reference `request` went under.
    Approval approvalOf(Command request) const {
        Approval found;
        for (const sim::RecordedRequest& r : gateway.requests()) {
            if (r.command != request && r.command != Command::Inquiry)
                continue;
            if (r.command == request)
                found.reference = r.json().value("orderReferenceID").toString();
            const QJsonObject reply = QJsonDocument::fromJson(r.replyBody).object();
            const QString own = reply.value("orderID").toString();
            const QString inquired =
                reply.value("orderInfo").toObject().value("orderID").toString();
            if (!own.isEmpty() || !inquired.isEmpty())
                found.order = own.isEmpty() ? inquired : own;
        }
        return found;
    }

    void pay(const Row& row) {
        const char* amount = row.accrual ? "2000" : "1500";
        sim::TradeTerms terms = IPosAudioRig::anyTime();
        terms.amount = amount;
        sim::IPosCardProfile card = sim::cardProfile(row.profile);
        if (row.silentFrom >= 0)
            card = sim::silentAt(card, row.silentFrom);
        rig().present(card, terms);
        rig().plug();
        // A request's fault alone where the window goes at a screen after it.
        if (row.request && row.screen)
            injectAt(*row.request, 1, row.fault, row.inquiry);
        else if (row.duringReset)
            injectAt(*row.request, 1, row.fault, row.inquiry,
                     [] { rig().player()->silenceNextExit(); });
        else if (row.readerEnd)
            injectAt(*row.request, 1, row.fault, row.inquiry, [this, row] {
                endReader(*row.readerEnd);
                letSceneHearTheReader();
                takeBack(row.way);
            });
        else if (row.request)
            takeBackDuring(*row.request, row.way, row.fault, row.inquiry);
        faultWithdrawal(row.withdrawal);
        orderMayStand = row.withdrawal != GatewayFault::None;
        if (row.screen)
            setOnWatch([this, row] { takeBackOnceSettledAt(row.screen, row.way); });
        // The reader's reset waits on an exit the reader does not answer:
        // the window goes, and once the screens have settled without it the
        // reset gives up on the reader.
        if (row.duringReset) {
            setOnWatch([this, row] {
                if (!tookBack() && rig().player()->unansweredExits() > 0)
                    takeBack(row.way);
            });
            skipWhenHeld([this] { return tookBack(); }, ipos::IPosTiming().onlineAnswerMs);
        }
        // The reader has asked the card for the silent step.
        if (row.silentFrom >= 0)
            setOnWatch([this, row] {
                if (!tookBack() && rig().player() && rig().player()->stepsTaken() > row.silentFrom)
                    takeBack(row.way);
            });
        readerActivity = [] {
            return rig().reader().receivedCount();
        };
        ZorvRequestDictionary request;
        request.insert(K::amount(), amount);
        request.insert(K::completeView(), "0");
        QStringList taps;
        if (row.accrual) {
            gateway.setCommandScript(Command::Config, sim::configScript("mileage"));
            gateway.setCommandScript(Command::MileAccural,
                                     sim::mileAccrualScript(sim::MileageAnswer::Credited));
            request.insert(K::paymentMethodCode(), row.accrual);
            request.insert(K::inputAmountView(), "1");
            request.insert(K::completeView(), "1");
            taps << "payButton";
        }
        if (row.again)
            gateway.setCommandScript(Command::Config, handingOverAgainAtSetUp(sim::configScript(
                                                          row.accrual ? "mileage" : "cardLump")));
        // The person taps Start and signs.
        startDriver({true, taps, {}, {}});
        handler = std::make_unique<ZorvHandler>();
        handler->startPayment(header("iPOS"), request, collect());
    }
};

TEST_P(IposTakeBack, AnswersOnceAndLeavesTheHostsScreenAsItWas) {
    const Row& row = GetParam();
    pay(row);
    ASSERT_TRUE(endsWithOneAnswer());
    EXPECT_TRUE(tookBack()) << "the payment ended before the host took its window back";
    EXPECT_TRUE(invariantsHold(1));
    if (row.way == Way::OtherHandedOver)
        return;
    expectEndedUnattended(row.status, row.errorCode, row.withdraws, row.withdrawal);
    if (row.withdrawal != GatewayFault::None) {
        // The order that may stand is named by the number its approval (or
        // the inquiry that found it captured) gave, with the reference that
        // opened it.
        const Approval approval = approvalOf(*row.request);
        EXPECT_FALSE(approval.order.isEmpty());
        EXPECT_EQ(answer().text(ZorvResponseParam::orderId()), approval.order)
            << answer().toJson().toStdString();
        EXPECT_EQ(answer().text(ZorvResponseParam::orderReferenceId()), approval.reference);
    }
    // Nobody is left to read a card for: the reader is not left waiting on
    // one until its own time-out.
    EXPECT_TRUE(runUntil([] { return PcCardReaderiPosController::instance().isIdle(); }))
        << "the reader still waits on a card";
    expectNothingLeftForTheNextWindow();
}

INSTANTIATE_TEST_SUITE_P(Table, IposTakeBack, ::testing::ValuesIn(rows()),
                         [](const auto& info) { return info.param.name; });

// The person acted before the host takes its window back: tapped the
// signature's Return over the swipe's approval (the card scene shows it
// again), or tapped Back on the card scene and the reader's reset that
// follows has not ended. Nobody is left to finish it: the approval is
// withdrawn and the payment ends cancelled, without waiting on a person.
enum class PersonAct { SignatureReturn, BackDuringReset };

struct AfterPerson {
    PersonAct act;
    Way way;
    std::string name;
};

void PrintTo(const AfterPerson& row, std::ostream* os) {
    *os << row.name;
}

std::vector<AfterPerson> afterPersonRows() {
    std::vector<AfterPerson> out;
    for (PersonAct act : {PersonAct::SignatureReturn, PersonAct::BackDuringReset})
        for (Way way : {Way::HandedBack, Way::Destroyed})
            out.push_back({act, way,
                           std::string("IposSwipe_") +
                               (act == PersonAct::SignatureReturn ? "SignatureReturned"
                                                                  : "BackDuringItsReset") +
                               "_Then" + nameOf(way)});
    return out;
}

class IposTakeBackAfterPerson : public IposRigOn<TakeBackRig>,
                                public ::testing::WithParamInterface<AfterPerson> {
protected:
    void pay(const AfterPerson& row) {
        sim::IPosCardProfile card = sim::cardProfile("swipe");
        std::optional<ScreenAct> act;
        if (row.act == PersonAct::SignatureReturn) {
            act = ScreenAct{"PsSignature", "buttonReturn"};
            setOnWatch([this, row] {
                if (!tookBack() && screenActDone && settledOn("PsCardRead"))
                    takeBack(row.way);
            });
        } else {
            // The reader waits for the card; the reset that Back starts
            // waits on an exit the reader does not answer.
            card = sim::silentAt(card, 0);
            setOnWatch([this, row] {
                if (!backTapped_) {
                    if (!settledOn("PsCardRead") || rig().player()->stepsTaken() == 0)
                        return;
                    QAbstractButton* back = libraryButton("buttonBack");
                    if (!back)
                        return;
                    backTapped_ = true;
                    rig().player()->silenceNextExit();
                    tap(back);
                    return;
                }
                if (!tookBack() && rig().player()->unansweredExits() > 0)
                    takeBack(row.way);
            });
            skipWhenHeld([this] { return tookBack(); }, ipos::IPosTiming().onlineAnswerMs);
        }
        sim::TradeTerms terms = IPosAudioRig::anyTime();
        terms.amount = "1500";
        rig().present(card, terms);
        rig().plug();
        readerActivity = [] {
            return rig().reader().receivedCount();
        };
        ZorvRequestDictionary request;
        request.insert(ZorvRequestParam::amount(), "1500");
        // Back leads to the amount entry.
        request.insert(ZorvRequestParam::inputAmountView(), "1");
        request.insert(ZorvRequestParam::completeView(), "0");
        startDriver({true, {"payButton"}, {}, {}}, act);
        handler = std::make_unique<ZorvHandler>();
        handler->startPayment(header("iPOS"), request, collect());
    }

    bool backTapped_ = false;
};

TEST_P(IposTakeBackAfterPerson, EndsCancelledWithNothingStanding) {
    const AfterPerson& row = GetParam();
    pay(row);
    ASSERT_TRUE(endsWithOneAnswer());
    EXPECT_TRUE(tookBack()) << "the payment ended before the host took its window back";
    EXPECT_TRUE(invariantsHold(1));
    const bool approved = row.act == PersonAct::SignatureReturn;
    expectEndedUnattended("cancel", nullptr, approved, GatewayFault::None);
    expectNothingLeftForTheNextWindow();
}

INSTANTIATE_TEST_SUITE_P(Table, IposTakeBackAfterPerson, ::testing::ValuesIn(afterPersonRows()),
                         [](const auto& info) { return info.param.name; });

} // namespace
} // namespace zorv::test
