/*
 * Calls the adapter's listener callbacks by hand, in chosen orders, and compares what a recording
 * scene delegate hears with tables of expected lines. Two plain tests first pin how raw reader
 * numbers and link texts turn into states. The fixture then builds an adapter without a facade, so
 * the test plays the reader: it starts a trade, posts an identity, a swipe, chip data or an error,
 * and reads the delegate's lines, the card data and the link status. Transaction and payment
 * settings are process-wide, so the fixture resets them before it makes an adapter. The last test
 * alone supplies a facade, to read back the amount set on it.
 */
#include "AdapterHarness.h"

#include "model/PaymentMethod.h"
#include "model/PmPaymentConfigEntity.h"
#include "model/PmTransactionEntity.h"
#include "platform/audio/OutputVolume.h"
#include "platform/foundation/Dispatch.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <thread>

using namespace zorv;
using namespace zorv::test;
using S = iPosReaderState;

namespace {
std::optional<S> none() {
    return std::nullopt;
}
} // namespace

// Each row feeds one raw number to the mapping that its kind names. Trade -1 and 10, result 14 and
// error 19 sit just beyond the numbers that raise a state and must give nothing, and so must error
// 3 and error 10 in the middle of the range. Several numbers may share a state: trade 7, 8 and 9
// all give Card_NOT_SUPPORTED.
TEST(iPosReaderStateTest, EveryReportRaisesItsStateOrNothing) {
    struct Case {
        const char* kind;
        qint64 value;
        std::optional<S> state;
    };
    const Case cases[] = {
        {"trade", -1, none()},
        {"trade", 0, S::Swipe_FAIL_3TIMES},
        {"trade", 1, none()}, // decoded instead
        {"trade", 2, S::Start_EMV},
        {"trade", 3, S::Swipe_FAIL},
        {"trade", 4, S::Swipe_FAIL},
        {"trade", 5, S::Not_ICC},
        {"trade", 6, S::Swipe_NOT_TRACK2},
        {"trade", 7, S::Card_NOT_SUPPORTED},
        {"trade", 8, S::Card_NOT_SUPPORTED},
        {"trade", 9, S::Card_NOT_SUPPORTED},
        {"trade", 10, none()},
        {"result", 0, none()},
        {"result", 1, S::Terminated},
        {"result", 2, S::Declined},
        {"result", 3, S::Canceled},
        {"result", 4, S::Capk_FAIL},
        {"result", 5, S::Not_ICC},
        {"result", 6, S::Select_APP_FAIL},
        {"result", 7, S::Device_ERROR},
        {"result", 8, S::Card_NOT_SUPPORTED},
        {"result", 9, S::Missing_MANDATORY_DATA},
        {"result", 10, S::Card_BLOCKED_OR_NO_EMV_APP},
        {"result", 11, S::Invalid_ICC_DATA},
        {"result", 12, S::Fallback},
        {"result", 13, S::Terminated},
        {"result", 14, none()},
        {"error", 0, S::Timer_OUT},
        {"error", 1, S::Mac_ERROR},
        {"error", 2, S::Cmd_NOT_AVAILABLE},
        {"error", 3, none()},
        {"error", 4, S::Unknown},
        {"error", 5, S::Card_READER_BUSY},
        {"error", 6, S::Input_OUT_OF_RANGE},
        {"error", 7, S::Input_INVALID_FORMAT},
        {"error", 8, S::Input_ZERO_VALUES},
        {"error", 9, S::Input_INVALID},
        {"error", 10, none()},
        {"error", 11, S::Crc_ERROR},
        {"error", 12, S::Comm_ERROR},
        {"error", 13, S::Cmd_TIMEOUT},
        {"error", 14, S::Wr_DATA_ERROR},
        {"error", 15, S::Emv_APP_CFG_ERROR},
        {"error", 16, S::Emv_CAPK_CFG_ERROR},
        {"error", 17, S::Apdu_ERROR},
        {"error", 18, S::Icc_ONLINE_TIMEOUT},
        {"error", 19, none()},
    };
    for (const Case& c : cases) {
        // As a std::string the kind is compared by its text; comparing the two char pointers would
        // compare addresses.
        const std::string kind = c.kind;
        // Result and error numbers are cast to their enums without a check, so the mappings must
        // also cope with numbers that stand for no state, such as error 19.
        const std::optional<S> got = kind == "trade" ? stateForTradeResult(c.value)
                                     : kind == "result"
                                         ? stateForTransactionResult(TransactionResult(c.value))
                                         : stateForError(ErrorPrefix(c.value));
        EXPECT_EQ(got, c.state) << c.kind << ' ' << c.value;
    }
    EXPECT_STREQ(iPosReaderStateName(S::Icc_ONLINE_TIMEOUT), "Icc_ONLINE_TIMEOUT");
    // Pins the number behind the name, so a change to the enum that moves this state away from 51
    // shows up here.
    EXPECT_EQ(int(S::Icc_ONLINE_TIMEOUT), 51);
}

// The whole text must match, case included: "connected" gives no type, and neither does an empty
// text, so callers have to handle the missing value. The last check goes the other way, from type
// to text.
TEST(iPosReaderStateTest, ConnectTypeFromItsExactTextOnly) {
    const struct {
        QString raw;
        std::optional<iPosConnectType> type;
    } cases[] = {
        {"Connected", iPosConnectType::Connected},
        {"Disconnected", iPosConnectType::Disconnected},
        {"connected", std::nullopt},
        {"DISCONNECTED", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(iPosConnectTypeFromRawValue(c.raw), c.type) << c.raw.toStdString();
    EXPECT_EQ(rawValue(iPosConnectType::Connected), "Connected");
}

namespace {
// An adapter whose facade calls are made by the test: every listener
// callback is driven by hand.
class AdapterTest : public ::testing::Test {
protected:
    // The singletons outlive a test, so they are put into a known state before the adapter exists.
    // The facade pointer is null here. The delegate gets a raw pointer to the adapter, so a test
    // that replaces the adapter leaves the delegate pointing at the old one.
    AdapterTest() {
        PmTransactionEntity::instance().reset(false);
        PmTransactionEntity::instance().paymentMethod = PaymentMethod::credit();
        PmPaymentConfigEntity::instance().txnTypeCapability.clear();
        adapter = PcCardReaderiPosController::create(facade.get(), route, permission, status);
        route.plug("Headset"); // the reader's plug is in; its facade is the test
        delegate->adapter = adapter.get();
        adapter->setDelegate(delegate);
    }
    ~AdapterTest() override {
        permission.setStatus(MicrophonePermission::Status::Authorized);
        permission.setHoldAnswers(false);
    }

    // Members are destroyed in reverse order, so the fixture lets go of the adapter before the
    // facade, status, permission and route that it was created with. Keep the adapter below them.
    LoopbackAudioRoute route;
    MicrophonePermission permission;
    Observable<QString> status;
    std::unique_ptr<ipos::MPOSService> facade; // none unless a test makes one
    std::shared_ptr<PcCardReaderiPosController> adapter;
    std::shared_ptr<SceneDelegate> delegate = std::make_shared<SceneDelegate>();
};

// Builds the dictionary of a read card. A null argument leaves its key out altogether, while an
// empty text would still insert it: swipe("37") has no maskedPAN, and swipe(QString(),
// "355600******1000") has no track2Length.
ipos::TextDictionary swipe(const QString& track2Length, const QString& masked = {}) {
    ipos::TextDictionary d{
        {"encTrack1", "E1"}, {"encTrack2", "E2"}, {"encTrack3", "E3"}, {"trackksn", "KSN"}};
    if (!track2Length.isNull())
        d.insert("track2Length", track2Length);
    if (!masked.isNull())
        d.insert("maskedPAN", masked);
    return d;
}
} // namespace

// Creating the adapter is enough to write "Disconnected" to the status and set the output volume.
// Without a facade both questions about the reader answer false, so a missing reader does not
// count as an idle one.
TEST_F(AdapterTest, SetUpLeavesTheLinkDisconnectedAndTheVolumeAtSevenTenths) {
    EXPECT_EQ(status.get(), "Disconnected");
    EXPECT_EQ(adapter->readerStatusFlag(), iPosConnectType::Disconnected);
    EXPECT_FLOAT_EQ(OutputVolume::level(), 0.7f);
    EXPECT_FALSE(adapter->isPosExist()) << "no facade";
    EXPECT_FALSE(adapter->isIdle()) << "no facade";
}

// With the mileage method the track 2 length picks the data: 41 to 72 sends the three tracks
// joined by commas, while 40 and 73 send track 1 alone. With credit the length must be a number
// above zero and the masked number longer than six characters, and then track 2 is sent. A masked
// number of exactly six is still stored as the top digits although the swipe is refused.
TEST_F(AdapterTest, SwipeDecoding) {
    struct Case {
        const char* name;
        bool mileage;
        ipos::TextDictionary dict;
        QString line;
        QString encrypedData;
        QString topDigits;
    };
    const Case cases[] = {
        {"mileage 40", true, swipe("40"), "swipe", "E1", ""},
        {"mileage 41", true, swipe("41"), "swipe", "E1,E2,E3", ""},
        {"mileage 72", true, swipe("72"), "swipe", "E1,E2,E3", ""},
        {"mileage 73", true, swipe("73"), "swipe", "E1", ""},
        {"masked of 6", false, swipe("37", "355600"), "state Swipe_NOT_TRACK2", "", "355600"},
        {"masked of 7", false, swipe("37", "3556001"), "swipe", "E2", "3556001"},
        {"no masked number", false, swipe("37"), "state Swipe_NOT_TRACK2", "", ""},
        {"length 0", false, swipe("0", "355600******1000"), "state Swipe_NOT_TRACK2", "", ""},
        {"not a number", false, swipe("3a", "355600******1000"), "state Swipe_NOT_TRACK2", "", ""},
        {"plaintext read-back", false, swipe(QString(), "355600******1000"),
         "state Swipe_NOT_TRACK2", "", ""},
        {"empty dictionary", false, {}, "state Swipe_NOT_TRACK2", "", ""},
    };
    for (const Case& c : cases) {
        PmTransactionEntity::instance().paymentMethod =
            c.mileage ? PaymentMethod::anaMileage() : PaymentMethod::credit();
        // The stored digits survive from row to row. Without this a row that expects none, such as
        // "no masked number", would see the 3556001 of the row before it.
        PmTransactionEntity::instance().card.topDigitNumber.clear();
        delegate->lines.clear();
        adapter->startTrade();
        adapter->onMposIdResult({{"posId", "1234"}});
        // The identity answer itself writes a "state Mpos_ID_RESULT" line, which is dropped here
        // so that the check below sees the swipe's report alone.
        delegate->lines.clear();
        // Result 1 is the one trade result whose dictionary is decoded; the others go through the
        // state table tested above.
        adapter->onDoTradeResult(1, c.dict);
        EXPECT_EQ(delegate->lines, QStringList{c.line}) << c.name;
        EXPECT_EQ(adapter->cardData().encrypedData, c.encrypedData) << c.name;
        EXPECT_EQ(PmTransactionEntity::instance().card.topDigitNumber, c.topDigits) << c.name;
        if (c.line == "swipe") {
            EXPECT_EQ(adapter->cardData().cardReaderId, "1234") << c.name;
            EXPECT_EQ(adapter->cardData().ksn, "KSN") << c.name;
        }
    }
}

// The second answer names no reader, and it replaces the stored id with an empty text where it
// might have kept 1234. Both answers are reported, so the scene has to look at the id to tell them
// apart.
TEST_F(AdapterTest, IdentityAnswerAlwaysReportsAndAnEmptyOneLeavesNoReaderId) {
    adapter->onMposIdResult({{"posId", "1234"}});
    EXPECT_EQ(adapter->cardData().cardReaderId, "1234");
    adapter->onMposIdResult({});
    EXPECT_EQ(adapter->cardData().cardReaderId, "");
    EXPECT_EQ(delegate->lines, QStringList({"state Mpos_ID_RESULT", "state Mpos_ID_RESULT"}));
}

// Batch data is not reported when it comes but held for the transaction result. Approval releases
// it as one "batch" line, and approval without data reports nothing. A decline or termination
// reports its state and the held batch is never heard of. Reversal data is the exception: it is
// reported as "batch" and the decline that follows adds nothing.
TEST_F(AdapterTest, ReportSequencesEndInOneReport) {
    using R = TransactionResult;
    using Step = std::function<void(PcCardReaderiPosController&)>;
    const auto batch = [](PcCardReaderiPosController& a) {
        a.onRequestBatchData("C00100");
    };
    const auto reversal = [](PcCardReaderiPosController& a) {
        a.onReturnReversalData("C00101");
    };
    // The returned step runs long after this call has ended, so it keeps its own copy of r; a
    // captured reference would dangle. The same holds for trade and error below.
    const auto result = [](R r) {
        return [r](PcCardReaderiPosController& a) {
            a.onRequestTransactionResult(r);
        };
    };
    const auto trade = [](qint64 r) {
        return [r](PcCardReaderiPosController& a) {
            a.onDoTradeResult(r, {});
        };
    };
    const auto error = [](qint64 e) {
        return [e](PcCardReaderiPosController& a) {
            a.onError(ErrorPrefix(e));
        };
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        QStringList finals;
    };
    // The number at the end of a line is that of the transaction result or error, not of the trade
    // result. Trade 7, for instance, raises Card_NOT_SUPPORTED, which is number 8 among the
    // transaction results, so the line reads "result 8". Failed swipes carry no number.
    const Case cases[] = {
        {"approved", {batch, result(R::Approved)}, {"batch"}},
        {"approved alone", {result(R::Approved)}, {}},
        {"declined after batch", {batch, result(R::Declined)}, {"state Declined result 2"}},
        {"batch after the decline", {result(R::Declined), batch}, {"state Declined result 2"}},
        {"reversal then declined", {reversal, result(R::Declined)}, {"batch"}},
        {"batch then a failure", {batch, result(R::Terminated)}, {"state Terminated result 1"}},
        // Result 13 ends as a termination would, and says so to the host.
        {"result 13", {result(R(13))}, {"state Terminated result 1"}},
        {"result 14", {result(R(14))}, {}},
        {"not a chip card", {trade(5)}, {"state Not_ICC result 5"}},
        {"three failed swipes", {trade(0)}, {"state Swipe_FAIL_3TIMES"}},
        {"trade over without data", {trade(6)}, {"state Swipe_NOT_TRACK2"}},
        {"a card of another kind", {trade(7)}, {"state Card_NOT_SUPPORTED result 8"}},
        {"error 10", {error(10)}, {}},
        {"error 3", {error(3)}, {}},
        {"error 12", {error(12)}, {"state Comm_ERROR error 12"}},
        {"error 11", {error(11)}, {"state Crc_ERROR error 11"}},
    };
    for (const Case& c : cases) {
        bool resetDone = false;
        // The rows share one adapter, and "batch after the decline" posts batch data that no
        // result follows. Waiting for the reset's callback keeps one row's leftovers out of the
        // next.
        adapter->resetPos([&] { resetDone = true; });
        ASSERT_TRUE(runUntil([&] { return resetDone; }));
        delegate->lines.clear();
        adapter->onRequestWaitingUser();
        for (const Step& step : c.steps)
            step(*adapter);
        EXPECT_EQ(delegate->finals(), c.finals) << c.name;
    }
}

// Whatever the trade was waiting for, losing the reader is reported once, as Device_ERROR with
// result 7, and later posts from the interrupted run add nothing. A trade that has already
// reported its swipe or failure gets no second report, and without a trade there is none at all.
TEST_F(AdapterTest, TheReaderLeavingMidTradeEndsItInOneReport) {
    using Step = std::function<void(PcCardReaderiPosController&)>;
    // Follows the order of a trade that goes well: the start, the reader's identity, then the wait
    // for a card.
    const Step started = [](PcCardReaderiPosController& a) {
        a.startTrade();
        a.onMposIdResult({{"posId", "1234"}});
        a.onRequestWaitingUser();
    };
    const Step unplugged = [&](PcCardReaderiPosController& a) {
        route.unplug();
        a.onRequestMposDisconnected();
    };
    // The facade hears of the route after the cut run has reported.
    const Step unpluggedLate = [&](PcCardReaderiPosController& a) {
        route.unplug();
        // With the plug already out, this time-out must not surface as "state Timer_OUT error 0".
        // The loss of the reader is reported in its place, once the disconnection arrives. In the
        // row "after a failure" the plug is still in, and there the time-out is reported as such.
        a.onError(ErrorPrefix::Timeout);
        a.onRequestMposDisconnected();
    };
    // What an interrupted run may still post after the link is gone.
    const Step late = [](PcCardReaderiPosController& a) {
        a.onError(ErrorPrefix::Timeout);
        a.onRequestBatchData("C00100");
        a.onRequestTransactionResult(TransactionResult::Approved);
        a.onDoTradeResult(0, {});
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        // When set, a status subscriber resets the adapter as soon as it sees "Disconnected".
        // Those rows expect no final line, which holds only if the adapter writes the link status
        // before it reports the lost reader, and drops that report after a reset.
        bool sceneResetsOnTheLink;
        QStringList finals;
    };
    const QString lost = "state Device_ERROR result 7";
    const Case cases[] = {
        {"waiting for the card", {started, unplugged, late}, false, {lost}},
        {"the cut run reports first", {started, unpluggedLate, late}, false, {lost}},
        {"the cut run reports first, the scene ends it on the link",
         {started, unpluggedLate},
         true,
         {}},
        {"online answer outstanding",
         {started,
          [](PcCardReaderiPosController& a) {
              a.onDoTradeResult(2, {});
              a.onRequestOnlineProcess("C00100");
          },
          unplugged, late},
         false,
         {lost}},
        {"application choice outstanding",
         {started,
          [](PcCardReaderiPosController& a) {
              a.onRequestSelectEmvApp({"A", "B"});
          },
          unplugged},
         false,
         {lost}},
        {"no reader at the start",
         {[&](PcCardReaderiPosController& a) {
              route.unplug();
              a.startTrade();
              a.onRequestNoMposDetected();
          },
          late},
         false,
         {lost}},
        {"the scene ends it on the link", {started, unplugged, late}, true, {}},
        {"after the swipe was read",
         {started,
          [](PcCardReaderiPosController& a) { a.onDoTradeResult(1, swipe("37", "3556001")); },
          unplugged},
         false,
         {"swipe"}},
        {"after a failure",
         {started, [](PcCardReaderiPosController& a) { a.onError(ErrorPrefix::Timeout); },
          unplugged},
         false,
         {"state Timer_OUT error 0"}},
        {"no trade", {unplugged}, false, {}},
        {"the trade after a cut one reports again",
         {started, unplugged, [&](PcCardReaderiPosController&) { route.plug("Headset"); }, started,
          [](PcCardReaderiPosController& a) {
              a.onDoTradeResult(0, {});
          }},
         false,
         {lost, "state Swipe_FAIL_3TIMES"}},
    };
    for (const Case& c : cases) {
        // The plug goes back in before the reset because the row before has usually pulled it out.
        route.plug("Headset");
        adapter->resetPos({});
        delegate->cancelApps = false;
        // Keeps the delegate from answering online requests, so that the row with an outstanding
        // online answer is still waiting when the plug is pulled.
        delegate->answerOnline = false;
        delegate->lines.clear();
        // Declared outside the if so that it lives while the steps run, and goes at the end of the
        // row before the next one starts.
        Subscription sub;
        if (c.sceneResetsOnTheLink)
            sub = status.subscribe([&](const QString& now, const QString&) {
                if (now == "Disconnected")
                    adapter->resetPos({});
            });
        for (const Step& step : c.steps)
            step(*adapter);
        EXPECT_EQ(delegate->finals(), c.finals) << c.name;
        // This holds for the last row too, where the plug is back in: plugging the route alone
        // does not make the status "Connected", the reader's own callback does.
        EXPECT_EQ(status.get(), "Disconnected") << c.name;
    }
}

// The chip data is a run of tag, length and value. C0 with length 0A gives the ten bytes 01 to 0A,
// which become the ksn, and C2 with length 02 gives 01FF, the encrypted data. The reader id is not
// in it and comes from the identity answer before.
TEST_F(AdapterTest, OnlineRequestCarriesTheReaderIdAndChipData) {
    adapter->onMposIdResult({{"posId", "1234"}});
    adapter->onRequestOnlineProcess("C00A0102030405060708090AC20201FF");
    ASSERT_EQ(delegate->lines.last(), "online");
    EXPECT_EQ(delegate->card.cardReaderId, "1234");
    EXPECT_EQ(delegate->card.ksn, "0102030405060708090A");
    EXPECT_EQ(delegate->card.encrypedData, "01FF");
}

TEST_F(AdapterTest, WithoutADelegateReportsAreDropped) {
    // The adapter does not keep its delegate alive, so dropping the test's pointer is enough to
    // leave it with none. The callbacks below then have to run without anyone to report to.
    delegate.reset();
    adapter->onMposIdResult({{"posId", "1234"}});
    adapter->onRequestSelectEmvApp({"VISA"});
    adapter->onError(ErrorPrefix::Communication);
    EXPECT_EQ(adapter->delegate(), nullptr);
}

// The status is written even when its value stays the same: the callback and the setter both write
// "Connected", and the subscriber hears it twice. A reader that is not detected counts as
// disconnected.
TEST_F(AdapterTest, LinkStateFollowsTheReaderAndNotifiesEveryWrite) {
    QStringList seen;
    Subscription sub = status.subscribe([&](const QString& now, const QString&) { seen << now; });
    adapter->onRequestMposConnected();
    adapter->setReaderStatusFlag(iPosConnectType::Connected);
    adapter->onRequestNoMposDetected();
    adapter->onRequestMposConnected();
    adapter->onRequestMposDisconnected();
    EXPECT_EQ(seen,
              QStringList({"Connected", "Connected", "Disconnected", "Connected", "Disconnected"}));
}

// Authorized and Restricted are answered inside the call. Denied and NotDetermined are answered
// later on the main queue, even when the system's answer comes from another thread, so callers
// must be ready for both.
TEST_F(AdapterTest, MicrophonePermission) {
    using St = MicrophonePermission::Status;
    struct Case {
        St status;
        bool hold;
        QString expected;
        bool atOnce;
    };
    const Case cases[] = {
        {St::Authorized, false, "granted", true},    {St::Restricted, false, "denied", true},
        {St::Denied, false, "denied", false},        {St::NotDetermined, false, "granted", false},
        {St::NotDetermined, true, "granted", false},
    };
    for (const Case& c : cases) {
        permission.setStatus(c.status);
        permission.setHoldAnswers(c.hold);
        QStringList ran;
        adapter->requestMicrophonePermission([&] { ran << "granted"; }, [&] { ran << "denied"; });
        if (c.atOnce) {
            EXPECT_EQ(ran, QStringList{c.expected});
            continue;
        }
        EXPECT_TRUE(ran.isEmpty()) << "the answer comes on the main queue";
        if (c.hold) {
            // Draining the events first shows that nothing runs while the request is held. The
            // answer is then given from another thread, as a system prompt might do it.
            test::drainEvents();
            EXPECT_TRUE(ran.isEmpty());
            ASSERT_EQ(permission.heldRequestCount(), 1);
            std::thread([&] { permission.answerHeldRequests(true); }).join();
        }
        ASSERT_TRUE(test::runUntil([&] { return !ran.isEmpty(); }));
        // Gives a second call of an action the chance to show up; the comparison below would then
        // find two entries.
        test::drainEvents();
        EXPECT_EQ(ran, QStringList{c.expected});
    }
    // Absent actions are skipped.
    permission.setStatus(St::Restricted);
    // Restricted is answered inside the call, so a missing action that was not skipped would be
    // called right here. Returning is the whole check.
    adapter->requestMicrophonePermission(nullptr, nullptr);
}

// The amount 1500 is set as "1500", without separators or decimals, and with an empty cashback.
// Capability "02" selects trade type 1; "01" and an empty capability both fall to type 0.
TEST_F(AdapterTest, AmountGoesAsPlainDigitsInYen) {
    facade = std::make_unique<ipos::MPOSService>(ipos::IPosTiming::scaled(10), &route);
    // The facade has to exist first, because the adapter takes its pointer when it is created. The
    // adapter replaced here never had one.
    adapter = PcCardReaderiPosController::create(facade.get(), route, permission, status);
    PmTransactionEntity::instance().amount = 1500;
    const struct {
        QString capability;
        qint64 type;
    } cases[] = {{"02", 1}, {"01", 0}, {"", 0}};
    for (const auto& c : cases) {
        PmPaymentConfigEntity::instance().txnTypeCapability = c.capability;
        adapter->onRequestSetAmount();
        EXPECT_EQ(facade->tradeAmount(), "1500");
        EXPECT_EQ(facade->cashbackAmount(), "");
        EXPECT_EQ(facade->currencyCode(), "392");
        EXPECT_EQ(facade->tradeType(), ipos::MPOSService::getTradeType(c.type))
            << c.capability.toStdString();
    }
}
