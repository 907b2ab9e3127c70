// iPos payments through startPayment: the simulated reader behind the audio
// jack plays a card, with one fault at one step: a gateway request, the order
// inquiry after it, or the reader's answer to one of its commands (damaged,
// an error, none at all, the plug pulled before it). The facade waits on
// the rig's clock, which skips past its limits once the reader has gone
// quiet.
#include "IposReaderEnd.h"
#include "IposRig.h"

#include "model/PcLanguageManager.h"
#include "model/PmTransactionEntity.h"
#include "platform/foundation/StringTable.h"
#include "platform/ui/AlertController.h"
#include "scenes/framework/BcSceneChangerController.h"
#include "scenes/framework/PcAlertControllerManager.h"
#include "scenes/framework/PsApplicationViewController.h"
#include "scenes/framework/PsResultBase.h"
#include "sim/gateway/CommandReplies.h"
#include "sim/gateway/ConfigReplies.h"
#include "sim/gateway/MileageScripts.h"
#include "sim/gateway/SettlementScripts.h"
#include "support/TestSupport.h"
#include "support/ipos/IPosAudioRig.h"

#include <QJsonDocument>
#include <algorithm>

namespace zorv::test {
namespace {

using Command = TransactionCommandType;
using K = ZorvRequestParam;
using Damage = sim::CardStep::Damage;

struct IposFlow {
    const char* name;
    const char* profile;
    std::vector<Command> money;
    // The answer's status with no fault.
    const char* status = "success";
    // A mileage accrual of this airline: the amount confirmed, then the
    // member card read on the reader.
    const char* accrualMethod = nullptr;
};

const std::vector<IposFlow>& flows() {
    static const std::vector<IposFlow> all{
        {"IposSwipe", "swipe", {Command::Payment, Command::Capture}},
        {"IposChipOnline", "chip-online", {Command::EmvAuthorize, Command::EmvAdvice}},
        {"IposChipOfflineDecline", "offline-decline", {}, "failure"},
        // The card approves by itself; its advice books the order, and the
        // signature's capture completes it.
        {"IposChipOfflineApproved", "offline-approved", {Command::EmvAdvice, Command::Capture}},
        {"IposChipReversal", "accept-then-reversal", {Command::EmvAuthorize, Command::EmvAdvice}},
        {"IposMemberCard", "member-jis2", {Command::MileAccural}, "success", "A01"},
    };
    return all;
}

enum class ReaderFault { Garbage, Truncated, BadCheckByte, Error, Silent, Unplugged };

const char* nameOf(ReaderFault f) {
    static const char* const names[] = {"Garbage", "Truncated", "BadCheckByte",
                                        "Error",   "Silent",    "UnpluggedBefore"};
    return names[int(f)];
}

struct Row {
    int flow = 0;
    std::optional<Command> command;
    GatewayFault fault = GatewayFault::None;
    std::optional<InquiryAnswer> inquiry;
    int step = -1; // the reader's step the fault is at
    std::optional<ReaderFault> readerFault;
    bool expectSuccess = false;
    std::string name;
};

void PrintTo(const Row& row, std::ostream* os) {
    *os << row.name;
}

std::vector<Row> rows() {
    std::vector<Row> out;
    for (int f = 0; f < int(flows().size()); ++f) {
        const IposFlow& flow = flows()[f];
        const std::string base = flow.name;
        const auto row = [f](std::string name) {
            Row r;
            r.flow = f;
            r.name = std::move(name);
            return r;
        };
        Row noFault = row(base + "_NoFault");
        noFault.expectSuccess = true;
        out.push_back(noFault);
        for (Command c : flow.money) {
            const std::string at = base + "_" + test::nameOf(c);
            for (GatewayFault g : everyGatewayFault()) {
                Row r = row(at + "_" + nameOf(g));
                r.command = c;
                r.fault = g;
                out.push_back(r);
            }
            for (InquiryAnswer a : everyInquiryAnswer()) {
                Row r = row(at + "_Unanswered_Inquiry" + nameOf(a));
                r.command = c;
                r.fault = GatewayFault::CloseBeforeReply;
                r.inquiry = a;
                out.push_back(r);
            }
        }
        const int steps = int(sim::cardProfile(flow.profile).steps.size());
        for (int s = 0; s < steps; ++s)
            for (ReaderFault rf :
                 {ReaderFault::Garbage, ReaderFault::Truncated, ReaderFault::BadCheckByte,
                  ReaderFault::Error, ReaderFault::Silent, ReaderFault::Unplugged}) {
                Row r = row(base + "_ReaderStep" + std::to_string(s) + "_" + nameOf(rf));
                r.step = s;
                r.readerFault = rf;
                out.push_back(r);
            }
    }
    return out;
}

sim::IPosCardProfile withFault(sim::IPosCardProfile card, int step, ReaderFault fault) {
    switch (fault) {
    case ReaderFault::Garbage:
        return sim::damagedAt(std::move(card), step, Damage::Garbage);
    case ReaderFault::Truncated:
        return sim::damagedAt(std::move(card), step, Damage::Truncated);
    case ReaderFault::BadCheckByte:
        return sim::damagedAt(std::move(card), step, Damage::BadCheckByte);
    case ReaderFault::Silent:
        return sim::silentAt(std::move(card), step);
    case ReaderFault::Error: {
        // The reader's error answer to that command in place of its own.
        sim::CardStep& s = card.steps[step];
        s.replyId = s.expect == sim::CardStep::Expect::PollCard ? 0x25 : 0x44;
        s.result = 0;
        s.data.clear();
        card.steps = card.steps.mid(0, step + 1);
        return card;
    }
    case ReaderFault::Unplugged:
        return card;
    }
    return card;
}

// An iPos card payment through startPayment, the shared reader on the jack.
class IposPayment : public IposRig {
protected:
    // `card` at the plugged-in reader for a payment of `amount` yen; with
    // `accrualMethod`, the miles of that airline for it, the gateway
    // crediting them: the amount confirmed, then `card` read as the member's.
    // The person is willing, and does `act` once on the screen it names.
    void startPaying(const sim::IPosCardProfile& card, const QByteArray& amount,
                     const char* accrualMethod = nullptr,
                     std::optional<ScreenAct> act = std::nullopt) {
        sim::TradeTerms terms = IPosAudioRig::anyTime();
        terms.amount = amount;
        rig().present(card, terms);
        rig().plug();
        readerActivity = [] {
            // Every frame, not only the card's steps: the reader's own
            // answers (reset, identity) move the flow too.
            return rig().reader().receivedCount();
        };
        ZorvRequestDictionary request;
        request.insert(K::amount(), QString::fromLatin1(amount));
        request.insert(K::completeView(), "0");
        QStringList taps;
        if (accrualMethod) {
            gateway.setCommandScript(Command::Config, sim::configScript("mileage"));
            gateway.setCommandScript(Command::MileAccural,
                                     sim::mileAccrualScript(sim::MileageAnswer::Credited));
            request.insert(K::paymentMethodCode(), accrualMethod);
            request.insert(K::inputAmountView(), "1");
            request.insert(K::completeView(), "1");
            taps << "payButton";
        }
        startDriver({true, taps, {}, {}}, act);
        handler = std::make_unique<ZorvHandler>();
        handler->startPayment(header("iPOS"), request, collect());
    }
    // A card payment of 1500 yen.
    void payWith(const sim::IPosCardProfile& card, std::optional<ScreenAct> act = std::nullopt) {
        startPaying(card, "1500", nullptr, act);
    }
    // The miles of a 2000 yen purchase on ANA, `card` as the member card.
    void accrueWith(const sim::IPosCardProfile& card) { startPaying(card, "2000", "A01"); }
    QString errorMessage() const {
        return answers.empty() ? QString()
                               : answers.front().text(ZorvResponseParam::errorMessage());
    }
};

class IposFaults : public IposPayment, public ::testing::WithParamInterface<Row> {
protected:
    void pay(const Row& row) {
        const IposFlow& flow = flows()[row.flow];
        sim::IPosCardProfile card = sim::cardProfile(flow.profile);
        if (row.readerFault)
            card = withFault(card, row.step, *row.readerFault);
        if (row.command)
            injectAt(*row.command, 1, row.fault, row.inquiry);
        if (row.readerFault == ReaderFault::Unplugged)
            setOnWatch([this, step = row.step] {
                if (!pulled && rig().player() && rig().player()->stepsTaken() == step &&
                    gateway.requests().size() > 0) {
                    pulled = true;
                    rig().unplug();
                }
            });
        // Past the faulted step the facade may wait out its limits on the
        // reader (a trade's own, the online answer's).
        if (row.readerFault && row.readerFault != ReaderFault::Unplugged)
            skipWhenHeld(
                [step = row.step] { return rig().player() && rig().player()->stepsTaken() > step; },
                ipos::IPosTiming().onlineAnswerMs);
        startPaying(card, flow.accrualMethod ? "2000" : "1500", flow.accrualMethod);
    }
    bool pulled = false;
};

TEST_P(IposFaults, AnswersOnceAndTakesMoneyOnlyForSuccess) {
    const Row& row = GetParam();
    pay(row);
    ASSERT_TRUE(endsWithOneAnswer());
    EXPECT_TRUE(invariantsHold(1));
    if (row.expectSuccess) {
        EXPECT_EQ(status(), flows()[row.flow].status);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, IposFaults, ::testing::ValuesIn(rows()),
                         [](const auto& info) { return info.param.name; });

// The reader ends on its own (an error, a result, the plug pulled) while the
// accrual of a member card it read is with the gateway, which credits it:
// one ending, the success, the miles once, and no failure shown beside it.
class IposMemberCardReaderEnds : public IposPayment,
                                 public ::testing::WithParamInterface<ReaderEnd> {};

TEST_P(IposMemberCardReaderEnds, DuringTheAccrualLeavesItsOneEnding) {
    qsizetype screensBefore = -1;
    gateway.setFault([this, &screensBefore, end = GetParam()](
                         const sim::RecordedRequest& r) -> std::optional<sim::ScriptedReply> {
        if (r.command == Command::MileAccural) {
            screensBefore = screensSeen().size();
            endReader(end);
            letSceneHearTheReader();
        }
        return std::nullopt;
    });
    accrueWith(sim::cardProfile("member-jis2"));
    ASSERT_TRUE(endsWithOneAnswer());
    EXPECT_TRUE(invariantsHold(1));
    ASSERT_EQ(sent(Command::MileAccural), 1);
    EXPECT_EQ(status(), "success");
    // From the accrual on, nothing of the reader's ending shows.
    ASSERT_GE(screensBefore, 0);
    for (const QString& screen : screensSeen().mid(screensBefore))
        EXPECT_FALSE(screen.startsWith("PsPaymentFailure") || screen.startsWith("AlertController"))
            << screen.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Table, IposMemberCardReaderEnds,
                         ::testing::Values(ReaderEnd::Error, ReaderEnd::Result,
                                           ReaderEnd::Unplugged),
                         [](const auto& info) {
                             return std::string("IposMemberCard_ReaderEndsDuringAccrual_") +
                                    nameOf(info.param);
                         });

// ---- What the host hears of each ending ----

// The chip's answer replaced by the reader's reply 0x48: transaction result
// 13, which the reader gives no meaning of its own.
sim::IPosCardProfile result13Card() {
    sim::IPosCardProfile card = sim::cardProfile("error-44");
    card.name = "error-48";
    card.steps.last().replyId = 0x48;
    return card;
}

// The text key of the host's message; a "%@" in its text shows the code.
QString hostText(const char* key, const char* code) {
    return StringTable::format(localizedString(QString::fromLatin1(key)),
                               {QString::fromLatin1(code)});
}

struct Ending {
    std::string name;
    sim::IPosCardProfile card;
    const char* status;
    const char* errorCode = nullptr; // none: the answer names no failure
    const char* textKey = nullptr;
    // A fault at the first request of `command`, the first inquiry after it
    // answering `inquiry`.
    std::optional<Command> command = {};
    GatewayFault fault = GatewayFault::None;
    std::optional<InquiryAnswer> inquiry = {};
    // How the gateway takes the withdrawal of the order.
    std::optional<sim::Answer> withdrawal = {};
    std::optional<ScreenAct> act = {};
    // The reader answers its identity without one.
    bool namelessReader = false;
    // The card is read as the member's for miles.
    bool memberCard = false;
    // The reader gives up as the gateway receives `command`, the scene
    // hearing of it before the reply; without a command, once the card has
    // taken the online answer (and says nothing more).
    std::optional<ReaderEnd> readerEnd = {};
    // What is done to the withdrawal of the order `command` approved.
    GatewayFault withdrawalFault = GatewayFault::None;
    // The order is withdrawn at the gateway, once.
    bool withdraws = false; // The gateway declines the chip's authorisation with this code and its
    // chip data, into the advice the card then finishes with; the order
    // number is "OD" and the code.
    const char* declinedWith = nullptr;
    // The answer names exactly this order number; "": no `orderId` key.
    const char* names = nullptr;
};

void PrintTo(const Ending& e, std::ostream* os) {
    *os << e.name;
}

// Each card the simulated reader plays, with what the host hears of it. A
// "cancel" is a reading offered again (a card it cannot use, a reader's
// time-out, a choice nobody makes) until the person gives up.
struct CardEnding {
    const char* profile;
    const char* status;
    const char* errorCode;
    const char* textKey;
};
// clang-format off
const CardEnding kCardEndings[] = {
    {"swipe", "success", nullptr, nullptr},
    {"unionpay-swipe", "success", nullptr, nullptr},
    // Its data names no track 2 length.
    {"swipe-mac", "cancel", nullptr, nullptr},
    {"swipe-compact", "success", nullptr, nullptr},
    {"bad-swipe-then-good", "success", nullptr, nullptr},
    {"no-card-data", "cancel", nullptr, nullptr},
    {"card-kind-4", "failure", "5108", "URL_IPOS_Error_5108"},
    {"member-jis2", "cancel", nullptr, nullptr},
    {"member-jis1", "cancel", nullptr, nullptr},
    {"chip-online", "success", nullptr, nullptr},
    // The person chooses no application: giving up, they tap the list's
    // own Stop, which is on top of the card-reading scene's Cancel.
    {"chip-two-apps", "failure", "9001", "URL_S_Error_9001"},
    {"chip-pin", "success", nullptr, nullptr},
    {"chip-pin-bypassed", "success", nullptr, nullptr},
    {"chip-pin-empty", "success", nullptr, nullptr},
    {"offline-decline", "failure", "5102", "URL_IPOS_Error_5102"},
    {"offline-approved", "success", nullptr, nullptr},
    // Reversal data where nothing went online: the card declined.
    {"reversal-offline", "failure", "5102", "URL_IPOS_Error_5102"},
    {"accept-then-reversal", "success", nullptr, nullptr},
    {"error-25", "cancel", nullptr, nullptr},
    {"error-28", "failure", "5103", "URL_IPOS_Error_5103"},
    {"error-31", "cancel", nullptr, nullptr},
    {"error-44", "failure", "5110", "URL_IPOS_Error_5110"},
    {"error-47", "failure", "5113", "URL_IPOS_Error_5113"},
    {"error-48", "failure", "5101", "URL_IPOS_Error_5101"},
};
// clang-format on

std::vector<Ending> endings() {
    std::vector<Ending> out;
    for (const CardEnding& c : kCardEndings) {
        const QString name = QString::fromLatin1(c.profile);
        std::string testName = c.profile;
        std::replace(testName.begin(), testName.end(), '-', '_');
        Ending e{"IposEnding_Card_" + testName,
                 name == u"error-48" ? result13Card() : sim::cardProfile(name), c.status,
                 c.errorCode, c.textKey};
        out.push_back(e);
    }
    const auto row = [](const std::string& name, const char* profile, const char* status,
                        const char* code, const char* key) {
        return Ending{"IposEnding_" + name, sim::cardProfile(profile), status, code, key};
    };
    Ending e = row("SwipePaymentUnanswered", "swipe", "failure", "1006", "URL_S_Error_1006");
    e.command = Command::Payment;
    e.fault = GatewayFault::CloseBeforeReply;
    out.push_back(e);
    e = row("ChipAuthorisationUnanswered", "chip-online", "failure", "1006", "URL_S_Error_1006");
    e.command = Command::EmvAuthorize;
    e.fault = GatewayFault::CloseBeforeReply;
    out.push_back(e);
    e = row("ChipAdviceUnanswered_NotCaptured", "chip-online", "failure", "9010",
            "URL_S_Error_9010");
    e.command = Command::EmvAdvice;
    e.fault = GatewayFault::CloseBeforeReply;
    e.inquiry = InquiryAnswer::NotCaptured;
    out.push_back(e);
    // The card's own approval has no number until the gateway answers its
    // advice: the inquiry's is the one the answer names.
    e.name = "IposEnding_OfflineApproved_AdviceUnanswered_NotCaptured";
    e.card = sim::cardProfile("offline-approved");
    out.push_back(e);
    // Found with an empty order number: the card's own approval has none
    // to fall back on, and the answer names no order, never an empty one;
    // the chip approved online names its approval's number.
    e.inquiry = InquiryAnswer::NotCapturedUnnumbered;
    e.name = "IposEnding_OfflineApproved_AdviceUnanswered_NotCapturedUnnumbered";
    out.push_back(e);
    e.name = "IposEnding_ChipAdviceUnanswered_NotCapturedUnnumbered";
    e.card = sim::cardProfile("chip-online");
    out.push_back(e);
    e = row("ReaderWithoutIdentity", "swipe", "failure", "1006",
            "Zorv_SDK_Error_ReaderWithoutCode");
    e.namelessReader = true;
    out.push_back(e);
    e = row("MemberCardReaderWithoutIdentity", "member-jis2", "failure", "1006",
            "Zorv_SDK_Error_ReaderWithoutCode");
    e.namelessReader = true;
    e.memberCard = true;
    out.push_back(e);
    e = row("ChipApplicationChoiceCancelled", "chip-two-apps", "failure", "9001",
            "URL_S_Error_9001");
    e.act = ScreenAct{"PsEmvAppliSelect", "cancelButton"};
    out.push_back(e);
    const ScreenAct cancelSignature{"PsSignature", "buttonCancel"};
    e = row("SignatureCancelled_Withdrawn", "swipe", "failure", "9010", "URL_S_Error_9010");
    e.withdrawal = sim::Answer::Accepted;
    e.act = cancelSignature;
    e.withdraws = true;
    out.push_back(e);
    // The order may stand: the host must not read that it was not captured.
    e = row("SignatureCancelled_WithdrawalRefused", "swipe", "failure", "9010",
            "Zorv_SDK_Error_OrderMayStand");
    e.withdrawal = sim::Answer::Refused;
    e.act = cancelSignature;
    e.withdraws = true;
    out.push_back(e);
    // The card's own approval, booked by its advice, withdrawn as well.
    e = row("OfflineApproved_SignatureCancelled_Withdrawn", "offline-approved", "failure", "9010",
            "URL_S_Error_9010");
    e.withdrawal = sim::Answer::Accepted;
    e.act = cancelSignature;
    e.withdraws = true;
    out.push_back(e);
    e = row("SignatureCancelled_WithdrawalUnanswered", "swipe", "failure", "9010",
            "Zorv_SDK_Error_OrderMayStand");
    e.command = Command::Terminate;
    e.fault = GatewayFault::CloseBeforeReply;
    e.act = cancelSignature;
    e.withdraws = true;
    out.push_back(e);
    // The reader gives up while the chip's authorisation is approved, or
    // once the approval is with it: nothing will complete the payment, and
    // the approval is withdrawn rather than left as a hold on the card. The
    // reader's code stands; a withdrawal that fails says the order may stand.
    for (ReaderEnd end : {ReaderEnd::Error, ReaderEnd::Unplugged}) {
        const std::string what = nameOf(end);
        e = row("ChipApproved_" + what + "AtAuthorisation_Withdrawn", "chip-online", "failure",
                "5107", "URL_IPOS_Error_5107");
        e.command = Command::EmvAuthorize;
        e.readerEnd = end;
        e.withdraws = true;
        out.push_back(e);
        e = row("ChipApprovalAtReader_" + what + "_Withdrawn", "chip-online", "failure", "5107",
                "URL_IPOS_Error_5107");
        e.card = sim::silentAt(e.card, 2);
        e.readerEnd = end;
        e.withdraws = true;
        out.push_back(e);
    }
    // Declined into its advice, the card holding the gateway's data, then the
    // reader gives up (its error, its ending word, the plug pulled): a
    // decline that refuses the card (905) is the answer, with its order,
    // whatever the reader's ending. The control: a decline whose code asks
    // for the card again (107) decided nothing, and the reader's ending
    // answers, naming no order.
    const std::pair<ReaderEnd, const char*> readerEnds[] = {
        {ReaderEnd::Error, "5107"}, {ReaderEnd::Result, "5101"}, {ReaderEnd::Unplugged, "5107"}};
    for (const auto& [end, readerCode] : readerEnds)
        for (const char* code : {"905", "107"}) {
            const bool refuses = std::string_view(code) == "905";
            e = row(std::string("ChipDeclined") + code + "IntoAdvice_" + nameOf(end) + "AtReader",
                    "chip-online", "failure", refuses ? "905" : readerCode, nullptr);
            e.card = sim::silentAt(e.card, 2);
            e.readerEnd = end;
            e.declinedWith = code;
            e.names = refuses ? "OD905" : "";
            out.push_back(e);
        }
    // The order that may stand is named, by its approval's number.
    for (GatewayFault withdrawal : {GatewayFault::Refusal, GatewayFault::CloseBeforeReply}) {
        e = row(std::string("ChipApproved_UnpluggedAtAuthorisation_Withdrawal") +
                    nameOf(withdrawal),
                "chip-online", "failure", "9010", "Zorv_SDK_Error_OrderMayStand");
        e.command = Command::EmvAuthorize;
        e.readerEnd = ReaderEnd::Unplugged;
        e.withdrawalFault = withdrawal;
        e.withdraws = true;
        out.push_back(e);
    }
    // The reader gives up while the chip's authorisation is out, and then
    // it is refused: nothing was approved, and the reader's ending stands.
    // Or its answer is lost: nobody knows whether it was approved, so the
    // payment ends on that doubt, whatever the reader said (a retry
    // included), and asks for no second authorisation over it.
    struct ReaderEndThenAnswer {
        ReaderEnd end;
        GatewayFault fault;
        const char* code;
        const char* key;
    };
    const ReaderEndThenAnswer atAuthorisation[] = {
        {ReaderEnd::Unplugged, GatewayFault::Refusal, "5107", "URL_IPOS_Error_5107"},
        {ReaderEnd::Unplugged, GatewayFault::CloseBeforeReply, "1006", "URL_S_Error_1006"},
        {ReaderEnd::Unplugged, GatewayFault::Held, "1006", "URL_S_Error_1006"},
        {ReaderEnd::Error, GatewayFault::CloseBeforeReply, "1006", "URL_S_Error_1006"},
        {ReaderEnd::Error, GatewayFault::Held, "1006", "URL_S_Error_1006"},
        {ReaderEnd::TimedOut, GatewayFault::CloseBeforeReply, "1006", "URL_S_Error_1006"},
        {ReaderEnd::CmdTimedOut, GatewayFault::CloseBeforeReply, "1006", "URL_S_Error_1006"},
        {ReaderEnd::OnlineTimedOut, GatewayFault::CloseBeforeReply, "1006", "URL_S_Error_1006"},
    };
    for (const ReaderEndThenAnswer& r : atAuthorisation) {
        e = row(std::string("ChipAuthorisation") + nameOf(r.fault) + "_" + nameOf(r.end) +
                    "AtAuthorisation",
                "chip-online", "failure", r.code, r.key);
        e.command = Command::EmvAuthorize;
        e.fault = r.fault;
        e.readerEnd = r.end;
        out.push_back(e);
    }
    return out;
}

class IposEndings : public IposPayment, public ::testing::WithParamInterface<Ending> {
protected:
    void TearDown() override {
        IposPayment::TearDown();
        rig().reader().setIdentity({});
    }
    bool readerEnded = false;
};

TEST_P(IposEndings, TheHostHearsTheCodeAndTextOfTheCause) {
    const Ending& e = GetParam();
    std::function<void()> atFault;
    auto resetsAtFault = std::make_shared<int>(-1);
    if (e.readerEnd && e.command)
        atFault = [end = *e.readerEnd, resetsAtFault] {
            // Unplugged, the reader takes no reset at all.
            if (end != ReaderEnd::Unplugged)
                *resetsAtFault = rig().player()->exits();
            endReader(end);
            letSceneHearTheReader();
        };
    if (e.readerEnd && !e.command)
        setOnWatch([this, end = *e.readerEnd] {
            if (!readerEnded && rig().player() && rig().player()->stepsTaken() > 2) {
                readerEnded = true;
                endReader(end);
            }
        });
    if (e.command)
        injectAt(*e.command, 1, e.fault, e.inquiry, atFault);
    faultWithdrawal(e.withdrawalFault);
    orderMayStand = e.withdrawalFault != GatewayFault::None;
    if (e.withdrawal)
        gateway.setCommandScript(Command::Terminate,
                                 sim::answerScript(Command::Terminate, *e.withdrawal));
    if (e.declinedWith)
        gateway.setCommandScript(
            Command::EmvAuthorize,
            [code = QString::fromLatin1(e.declinedWith)](const sim::RecordedRequest& r) {
                QJsonObject reply = sim::defaultReply(Command::EmvAuthorize, r.json());
                reply.insert("status", "failure");
                reply.insert("resultCode", code);
                reply.insert("orderID", "OD" + code);
                return sim::ScriptedReply::json(reply);
            });
    if (e.namelessReader) {
        sim::IPosReaderSim::Identity nameless;
        nameless.posId.clear();
        rig().reader().setIdentity(nameless);
    }
    if (e.memberCard)
        accrueWith(e.card);
    else
        payWith(e.card, e.act);
    ASSERT_TRUE(endsWithOneAnswer());
    EXPECT_TRUE(invariantsHold(1));
    EXPECT_EQ(status(), e.status);
    EXPECT_EQ(errorCode(), e.errorCode ? QString::fromLatin1(e.errorCode) : QString());
    if (e.textKey) {
        EXPECT_EQ(errorMessage(), hostText(e.textKey, e.errorCode));
    }
    EXPECT_EQ(sent(Command::Terminate), e.withdraws ? 1 : 0);
    // The order an inquiry found not captured is named, by the number the
    // inquiry gave it, as on the MP200.
    if (e.inquiry == InquiryAnswer::NotCaptured) {
        const auto inquiry =
            std::find_if(gateway.requests().begin(), gateway.requests().end(),
                         [](const auto& r) { return r.command == Command::Inquiry; });
        ASSERT_NE(inquiry, gateway.requests().end());
        const QString found = QJsonDocument::fromJson(inquiry->replyBody)
                                  .object()
                                  .value("orderInfo")
                                  .toObject()
                                  .value("orderID")
                                  .toString();
        EXPECT_FALSE(found.isEmpty());
        EXPECT_EQ(answer().text(ZorvResponseParam::orderId()), found);
    }
    // Found with no number: the approval's, where the gateway gave one.
    if (e.inquiry == InquiryAnswer::NotCapturedUnnumbered) {
        const auto approval =
            std::find_if(gateway.requests().begin(), gateway.requests().end(), [](const auto& r) {
                return r.command == Command::EmvAuthorize &&
                       QJsonDocument::fromJson(r.replyBody).object().contains("orderID");
            });
        if (approval == gateway.requests().end()) {
            EXPECT_FALSE(answer().contains(ZorvResponseParam::orderId()))
                << answer().toJson().toStdString();
        } else {
            EXPECT_EQ(
                answer().text(ZorvResponseParam::orderId()),
                QJsonDocument::fromJson(approval->replyBody).object().value("orderID").toString());
        }
    }
    // An order that may stand is named, with the reference that opened it.
    if (orderMayStand) {
        const auto approval =
            std::find_if(gateway.requests().begin(), gateway.requests().end(), [&](const auto& r) {
                return r.command == e.command &&
                       QJsonDocument::fromJson(r.replyBody).object().contains("orderID");
            });
        ASSERT_NE(approval, gateway.requests().end());
        EXPECT_EQ(
            answer().text(ZorvResponseParam::orderId()),
            QJsonDocument::fromJson(approval->replyBody).object().value("orderID").toString());
        EXPECT_EQ(answer().text(ZorvResponseParam::orderReferenceId()),
                  approval->json().value("orderReferenceID").toString());
    }
    if (e.names) {
        const auto named = [this]() -> std::optional<QString> {
            if (!answer().contains(ZorvResponseParam::orderId()))
                return std::nullopt;
            return answer().text(ZorvResponseParam::orderId());
        };
        const QString names = QString::fromLatin1(e.names);
        EXPECT_EQ(named(), names.isEmpty() ? std::nullopt : std::optional<QString>(names))
            << answer().toJson().toStdString();
        if (e.declinedWith && !names.isEmpty()) {
            EXPECT_EQ(answer().text(ZorvResponseParam::resultCode()), e.declinedWith);
        }
    }
    // Whatever meets it, the request the row faults goes once.
    if (e.command) {
        EXPECT_EQ(sent(*e.command), 1);
    }
    // The reader's ending resets the reader once; the request's answer
    // after it resets nothing again.
    if (*resetsAtFault >= 0) {
        EXPECT_EQ(rig().player()->exits() - *resetsAtFault, 1) << "resets after the reader's end";
    }
}

TEST(IposEndingTable, EveryCardOfTheReaderHasARow) {
    for (const sim::IPosCardProfile& card : sim::cardProfiles())
        EXPECT_TRUE(std::any_of(std::begin(kCardEndings), std::end(kCardEndings),
                                [&](const CardEnding& c) { return card.name == c.profile; }))
            << card.name.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Table, IposEndings, ::testing::ValuesIn(endings()),
                         [](const auto& info) { return info.param.name; });

// ---- Two faults: the reader ends right behind the card, the money request is not answered ----

// The chip's advice takes the money; the accrual of a member card credits
// the miles. Right behind the card the reader ends (its error, or the plug
// pulled) while that request gets no reply; the order inquiry then says what
// the gateway holds. The reader's word comes before the request's failure is
// known, or once its no-answer alert shows.
enum class FirstWord { Reader, NoAnswer };

struct MoneyRequest {
    const char* name;
    Command command;
    // The alert of the request's lost answer.
    const char* noAnswerKey;
    bool memberCard;
};
const MoneyRequest kMoneyRequests[] = {
    {"Advice", Command::EmvAdvice, "Zorv_error_a3", false},
    {"MemberCardAccrual", Command::MileAccural, "Zorv_error_a4", true},
};

struct TwoFaults {
    const MoneyRequest* request;
    ReaderEnd end;
    GatewayFault fault;
    InquiryAnswer inquiry;
    FirstWord first;
    std::string name;
};

void PrintTo(const TwoFaults& row, std::ostream* os) {
    *os << row.name;
}

std::vector<TwoFaults> twoFaults() {
    std::vector<TwoFaults> out;
    for (const MoneyRequest& request : kMoneyRequests)
        for (ReaderEnd end : {ReaderEnd::Error, ReaderEnd::Unplugged})
            for (GatewayFault fault : {GatewayFault::Http500, GatewayFault::CloseBeforeReply})
                for (InquiryAnswer inquiry : everyInquiryAnswer())
                    for (FirstWord first : {FirstWord::Reader, FirstWord::NoAnswer})
                        out.push_back(
                            {&request, end, fault, inquiry, first,
                             std::string("IposTwoFaults_") + nameOf(end) + "_" + request.name +
                                 nameOf(fault) + "_Inquiry" + nameOf(inquiry) +
                                 (first == FirstWord::Reader ? "_ReaderFirst" : "_NoAnswerFirst")});
    return out;
}

bool alertShows(const QString& message) {
    const auto alert = PcAlertControllerManager::instance().alertView();
    return alert && alert->isViewLoaded() && alert->view()->isVisible() &&
           alert->message() == message;
}

class IposTwoFaults : public IposPayment, public ::testing::WithParamInterface<TwoFaults> {};

TEST_P(IposTwoFaults, OneAnswerAndAFailureOnlyWithNothingTaken) {
    const TwoFaults& row = GetParam();
    auto readerEnded = std::make_shared<bool>(false);
    const auto readerEnds = [end = row.end, readerEnded] {
        *readerEnded = true;
        endReader(end);
    };
    injectAt(row.request->command, 1, row.fault, row.inquiry, [first = row.first, readerEnds] {
        if (first != FirstWord::Reader)
            return;
        readerEnds();
        // The scene hears of it before the request's reply goes out.
        letSceneHearTheReader();
    });
    if (row.first == FirstWord::NoAnswer)
        setOnWatch([readerEnds, readerEnded,
                    noAnswer = localizedString(QString::fromLatin1(row.request->noAnswerKey))] {
            if (!*readerEnded && alertShows(noAnswer))
                readerEnds();
        });
    if (row.request->memberCard)
        accrueWith(sim::cardProfile("member-jis2"));
    else
        payWith(sim::cardProfile("chip-online"));
    ASSERT_TRUE(endsWithOneAnswer());
    EXPECT_TRUE(invariantsHold(1));
    EXPECT_TRUE(*readerEnded);
    // The inquiry's answer is what the gateway holds of the request, asked
    // or not; asked again, the gateway finds the order captured.
    const bool taken = row.inquiry == InquiryAnswer::Captured || moneyTaken();
    EXPECT_EQ(status(), taken ? "success" : "failure");
    if (!taken) {
        // Nothing was captured: the host hears that, not the reader's word.
        EXPECT_EQ(errorCode(), "9010");
        EXPECT_EQ(errorMessage(), localizedString("URL_S_Error_9010"));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, IposTwoFaults, ::testing::ValuesIn(twoFaults()),
                         [](const auto& info) { return info.param.name; });

// The gateway declines the chip's online request into its advice: the card
// finishes with the gateway's data and asks for that advice, which goes out
// once, and its answer is the payment's.
TEST_F(IposPayment, AChipDeclinedIntoItsAdviceSendsThatAdviceOnce) {
    gateway.setCommandScript(Command::EmvAuthorize, [](const auto&) {
        return sim::ScriptedReply::json({{"status", "failure"},
                                         {"resultCode", "905"},
                                         {"message", "Declined by the issuer."},
                                         {"emvData", "8A023030910A1A2B3C4D5E6F70803030"},
                                         {"orderID", "OD905"}});
    });
    payWith(sim::cardProfile("chip-online"));
    ASSERT_TRUE(endsWithOneAnswer());
    EXPECT_TRUE(invariantsHold(1));
    EXPECT_FALSE(gaveUp) << "the advice the card asked for never went out";
    EXPECT_EQ(sent(Command::EmvAuthorize), 1);
    EXPECT_EQ(sent(Command::EmvAdvice), 1);
    EXPECT_EQ(status(), "success");
}

// A member card refused with 115 and an order number; the card swiped again
// on the new swipe that code starts: its accrual's answer lost, its inquiry
// unanswered and the person giving up on the inquiry's retry alert, the doubt
// is about that second order, which the gateway never numbered, and the
// answer names no order, not the refused card's. Or the second refused
// plainly with no order number: its refusal names none either. Or the reader
// unplugged on that new swipe, before any card: its failure names none of
// the refused card's order (beside the control, the refusal with no order
// number). No failure scene shows the refused accrual's time.
enum class AfterRefusal { Lost, Refused, Unplugged };

struct MemberAgainRow {
    AfterRefusal next;
    bool refusalNamesOrder;
    const char* errorCode;
    const char* resultCode;
    std::string name;
};

void PrintTo(const MemberAgainRow& row, std::ostream* os) {
    *os << row.name;
}

class IposMemberCardAgain : public IposPayment,
                            public ::testing::WithParamInterface<MemberAgainRow> {
protected:
    bool lost() const { return GetParam().next == AfterRefusal::Lost; }
    bool unplugged() const { return GetParam().next == AfterRefusal::Unplugged; }
    void pay() {
        // The person gives up on the inquiry's retry alert.
        setActWhen([this] { return sent(Command::Inquiry) > 0; });
        startPaying(sim::cardProfile("member-jis2"), "2000", "A01",
                    ScreenAct{"AlertController", "alertButton0"});
        const auto second =
            lost() ? *replyFor(GatewayFault::CloseBeforeReply) : *replyFor(GatewayFault::Refusal);
        QJsonObject refusal{{"status", "failure"},
                            {"resultCode", "115"},
                            {"message", "Refused."},
                            {"paymentTime", "20010203040506"},
                            {"mileageMembershipNo", "1111111111"}};
        if (GetParam().refusalNamesOrder)
            refusal.insert("orderID", "ORDM115");
        const sim::FakeGateway::Script refused = [refusal](const sim::RecordedRequest&) {
            return sim::ScriptedReply::json(refusal);
        };
        gateway.setCommandScript(Command::MileAccural, [refused, second, asked = 0](
                                                           const sim::RecordedRequest& r) mutable {
            return ++asked == 1 ? refused(r) : second;
        });
        gateway.setCommandScript(Command::Inquiry, [](const sim::RecordedRequest&) {
            return *replyFor(GatewayFault::CloseBeforeReply);
        });
        // The card at the reader again for the swipe the refusal's alert
        // starts; or, once that swipe waits, the plug pulled.
        setOnWatch([this] {
            BcSceneChangerController* changer = currentSceneChanger();
            if (const auto* ending =
                    changer ? qobject_cast<PsResultBase*>(changer->activeSceneViewController())
                            : nullptr;
                ending && ending->labelOrderInfo)
                endingDates << ending->labelOrderInfo->text();
            if (sent(Command::MileAccural) != 1)
                return;
            if (!unplugged() && !presentedAgain &&
                screenNow().startsWith(QLatin1String("AlertController"))) {
                presentedAgain = true;
                sim::TradeTerms terms = IPosAudioRig::anyTime();
                terms.amount = "2000";
                rig().present(sim::cardProfile("member-jis2"), terms);
            }
            // The new swipe waits once the reader has been polled for its
            // card.
            if (pollsBeforeAgain < 0)
                pollsBeforeAgain = cardPollsReceived();
            if (unplugged() && !pulled && settledOn("PsReadMenbersNumberCard") &&
                cardPollsReceived() > pollsBeforeAgain) {
                pulled = true;
                endReader(ReaderEnd::Unplugged);
                letSceneHearTheReader();
            }
        });
    }

    bool presentedAgain = false;
    bool pulled = false;
    // The polls for a card the reader had received as the refusal came.
    int pollsBeforeAgain = -1;
    // The date line of each failure or result scene, as seen on top.
    QStringList endingDates;
};

TEST_P(IposMemberCardAgain, TheAnswerNamesNoRefusedCardsOrder) {
    const MemberAgainRow& row = GetParam();
    pay();
    ASSERT_TRUE(endsWithOneAnswer());
    EXPECT_FALSE(gaveUp);
    EXPECT_EQ(screenActDone, lost());
    EXPECT_EQ(pulled, unplugged());
    EXPECT_TRUE(invariantsHold(2));
    EXPECT_EQ(status(), "failure");
    EXPECT_EQ(errorCode(), row.errorCode) << answer().toJson().toStdString();
    EXPECT_EQ(answer().text(ZorvResponseParam::resultCode()), row.resultCode);
    EXPECT_FALSE(answer().contains(ZorvResponseParam::orderId()))
        << "the answer names the refused card's order";
    // Each accrual with an order reference of its own; the first refusal
    // named its order.
    QStringList references;
    QString refusedOrder;
    for (const auto& r : gateway.requests())
        if (r.command == Command::MileAccural) {
            references << r.json().value("orderReferenceID").toString();
            if (refusedOrder.isEmpty())
                refusedOrder =
                    QJsonDocument::fromJson(r.replyBody).object().value("orderID").toString();
        }
    ASSERT_EQ(references.size(), unplugged() ? 1 : 2);
    if (references.size() == 2) {
        EXPECT_NE(references.front(), references.back());
    }
    EXPECT_EQ(refusedOrder, row.refusalNamesOrder ? "ORDM115" : "");
    EXPECT_FALSE(endingDates.isEmpty()) << "no failure scene showed";
    for (const QString& date : endingDates)
        EXPECT_FALSE(date.contains(QLatin1String("2001/02/03")))
            << "the failure scene shows the refused accrual's time: " << date.toStdString();
    EXPECT_EQ(sent(Command::Inquiry), lost() ? 1 : 0);
    EXPECT_TRUE(hostScreenBack()) << "the payment left something on the host's window";
    EXPECT_TRUE(nextSwipePaymentRuns());
}

INSTANTIATE_TEST_SUITE_P(
    Table, IposMemberCardAgain,
    ::testing::Values(MemberAgainRow{AfterRefusal::Lost, true, "9009", "",
                                     "IposMemberCard_Refused115_ThenLostAndItsInquiryUnanswered_"
                                     "GivenUp"},
                      MemberAgainRow{AfterRefusal::Refused, true, "102", "102",
                                     "IposMemberCard_Refused115_ThenRefusedWithNoOrderNumber"},
                      MemberAgainRow{AfterRefusal::Unplugged, true, "5107", "5107",
                                     "IposMemberCard_Refused115_ThenUnpluggedOnTheNextSwipe"},
                      MemberAgainRow{
                          AfterRefusal::Unplugged, false, "5107", "5107",
                          "IposMemberCard_Refused115WithNoOrder_ThenUnpluggedOnTheNextSwipe"}),
    [](const auto& info) { return info.param.name; });

} // namespace
} // namespace zorv::test
