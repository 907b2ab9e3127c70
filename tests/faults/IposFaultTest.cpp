// iPos payments through startPayment: the simulated reader behind the audio
// jack plays a card, with one fault at one step: a gateway request, the order
// inquiry after it, or the reader's answer to one of its commands (damaged,
// an error, none at all, the plug pulled before it). The facade waits on
// the rig's clock, which skips past its limits once the reader has gone
// quiet.
#include "FaultRig.h"

#include "model/PmTransactionEntity.h"
#include "platform/audio/MicrophonePermission.h"
#include "reader/ipos/MPOSService.h"
#include "sim/gateway/ConfigReplies.h"
#include "sim/gateway/MileageScripts.h"
#include "support/TestSupport.h"
#include "support/ipos/IPosAudioRig.h"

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

class IposFaults : public FaultRig, public ::testing::WithParamInterface<Row> {
protected:
    void SetUp() override {
        FaultRig::SetUp();
        ipos::IPosTiming timing;
        timing.clock = &clock();
        ASSERT_TRUE(rig().facade().setTiming(timing));
        MicrophonePermission::shared().setStatus(MicrophonePermission::Status::Authorized);
        gateway.setCommandScript(Command::Config, sim::configScript("cardLump"));
    }
    void TearDown() override {
        FaultRig::TearDown();
        gateway.setCommandScript(Command::MileAccural, {});
        rig().unplug();
        runUntil([] { return rig().isSettled(); });
        PmTransactionEntity::instance().reset(false);
    }
    static IPosAudioRig& rig() { return IPosAudioRig::shared(); }

    void pay(const Row& row) {
        const IposFlow& flow = flows()[row.flow];
        sim::IPosCardProfile card = sim::cardProfile(flow.profile);
        if (row.readerFault)
            card = withFault(card, row.step, *row.readerFault);
        const QByteArray amount = flow.accrualMethod ? "2000" : "1500";
        sim::TradeTerms terms = IPosAudioRig::anyTime();
        terms.amount = amount;
        rig().present(card, terms);
        rig().plug();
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
        readerActivity = [] {
            // Every frame, not only the card's steps: the reader's own
            // answers (reset, identity) move the flow too.
            return rig().reader().receivedCount();
        };
        // Past the faulted step the facade may wait out its limits on the
        // reader (a trade's own, the online answer's).
        if (row.readerFault && row.readerFault != ReaderFault::Unplugged)
            skipWhenHeld(
                [step = row.step] { return rig().player() && rig().player()->stepsTaken() > step; },
                ipos::IPosTiming().onlineAnswerMs);
        ZorvRequestDictionary request;
        request.insert(K::amount(), QString::fromLatin1(amount));
        request.insert(K::completeView(), "0");
        QStringList taps;
        if (flow.accrualMethod) {
            gateway.setCommandScript(Command::Config, sim::configScript("mileage"));
            gateway.setCommandScript(Command::MileAccural,
                                     sim::mileAccrualScript(sim::MileageAnswer::Credited));
            request.insert(K::paymentMethodCode(), flow.accrualMethod);
            request.insert(K::inputAmountView(), "1");
            request.insert(K::completeView(), "1");
            taps << "payButton";
        }
        startDriver({true, taps, {}, {}});
        handler = std::make_unique<ZorvHandler>();
        handler->startPayment(header("iPOS"), request, collect());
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

// The reader pulled out while the accrual of a member card it read is with
// the gateway, which credits it: one ending, the success, and no failure
// shown beside it.
TEST_F(IposFaults, MemberCardUnplugDuringAccrual) {
    Row row;
    row.flow = int(std::find_if(flows().begin(), flows().end(),
                                [](const IposFlow& f) { return f.accrualMethod; }) -
                   flows().begin());
    pay(row);
    gateway.setFault([](const sim::RecordedRequest& r) -> std::optional<sim::ScriptedReply> {
        if (r.command == Command::MileAccural)
            rig().unplug();
        return std::nullopt;
    });
    ASSERT_TRUE(endsWithOneAnswer());
    EXPECT_TRUE(invariantsHold(1));
    ASSERT_EQ(sent(Command::MileAccural), 1);
    EXPECT_EQ(status(), "success");
    for (const QString& screen : screensSeen())
        EXPECT_FALSE(screen.startsWith("PsPaymentFailure") || screen.startsWith("AlertController"))
            << screen.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Table, IposFaults, ::testing::ValuesIn(rows()),
                         [](const auto& info) { return info.param.name; });

} // namespace
} // namespace zorv::test
