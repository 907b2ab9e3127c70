// The host takes its window back while an iPos payment shows its screens:
// it hands back the widget it handed over, hands over another one, or
// destroys its widget, while each money request of a swiped and a chip
// payment is out and on the signature. The payment answers once, the money
// rules hold, and the host's screen is left as it was.
#include "HostTakeBack.h"

#include "model/PmTransactionEntity.h"
#include "platform/audio/MicrophonePermission.h"
#include "reader/ipos/MPOSService.h"
#include "sim/gateway/ConfigReplies.h"
#include "support/TestSupport.h"
#include "support/ipos/IPosAudioRig.h"

namespace zorv::test {
namespace {

using Command = TransactionCommandType;
using K = ZorvRequestParam;

struct Row {
    const char* profile;
    const char* screen = nullptr;
    std::optional<Command> request;
    Way way = Way::HandedBack;
    // With nobody left at the screens.
    const char* status = nullptr;
    bool withdraws = false;
    std::string name;
};

void PrintTo(const Row& row, std::ostream* os) {
    *os << row.name;
}

std::vector<Row> rows() {
    const struct {
        const char* flow;
        const char* profile;
        const char* screen;
        std::optional<Command> request;
        const char* status;
        bool withdraws;
    } points[] = {
        // The money's answer comes first; an approval waiting for a
        // signature is withdrawn, a result stands.
        {"IposSwipe", "swipe", nullptr, Command::Payment, "failure", true},
        {"IposSwipe", "swipe", "PsSignature", std::nullopt, "failure", true},
        {"IposSwipe", "swipe", nullptr, Command::Capture, "success", false},
        {"IposChipOnline", "chip-online", nullptr, Command::EmvAuthorize, "success", false},
        {"IposChipOnline", "chip-online", nullptr, Command::EmvAdvice, "success", false},
    };
    std::vector<Row> out;
    for (const auto& p : points)
        for (Way way : kWays)
            out.push_back(
                {p.profile, p.screen, p.request, way, p.status, p.withdraws,
                 std::string(p.flow) + "_" +
                     (p.screen ? std::string(p.screen) : "During" + test::nameOf(*p.request)) +
                     "_" + nameOf(way)});
    return out;
}

class IposTakeBack : public TakeBackRig, public ::testing::WithParamInterface<Row> {
protected:
    void SetUp() override {
        TakeBackRig::SetUp();
        ipos::IPosTiming timing;
        timing.clock = &clock();
        ASSERT_TRUE(rig().facade().setTiming(timing));
        MicrophonePermission::shared().setStatus(MicrophonePermission::Status::Authorized);
        gateway.setCommandScript(Command::Config, sim::configScript("cardLump"));
    }
    void TearDown() override {
        TakeBackRig::TearDown();
        rig().unplug();
        runUntil([] { return rig().isSettled(); });
        PmTransactionEntity::instance().reset(false);
    }
    static IPosAudioRig& rig() { return IPosAudioRig::shared(); }

    void pay(const Row& row) {
        sim::TradeTerms terms = IPosAudioRig::anyTime();
        terms.amount = "1500";
        rig().present(sim::cardProfile(row.profile), terms);
        rig().plug();
        if (row.request)
            takeBackDuring(*row.request, row.way);
        if (row.screen)
            setOnWatch([this, row] { takeBackOnceSettledAt(row.screen, row.way); });
        readerActivity = [] {
            return rig().reader().receivedCount();
        };
        ZorvRequestDictionary request;
        request.insert(K::amount(), "1500");
        request.insert(K::completeView(), "0");
        // The person taps Start and signs.
        startDriver({true, {}, {}, {}});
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
    EXPECT_FALSE(gaveUp) << "the payment waited on a person nobody could be";
    EXPECT_EQ(status(), row.status) << answer().toJson().toStdString();
    EXPECT_EQ(sent(Command::Terminate), row.withdraws ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Table, IposTakeBack, ::testing::ValuesIn(rows()),
                         [](const auto& info) { return info.param.name; });

} // namespace
} // namespace zorv::test
