// The mileage accrual: the three ways of naming the member, the copy of the
// result into the session, and the member card read on the MP200 with its
// answers, lost answers and reader events.
#include "TransactionFixture.h"

#include "entities/PmFastPayment.h"
#include "entities/PmInquiryOrderInfo.h"
#include "entities/PmMileAccrual.h"
#include "gateway/BrCommunicator.h"
#include "model/PcLanguageManager.h"
#include "model/PmTransactionEntity.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "reader/mp200/PcCardReaderMP200Controller.h"
#include "scenes/framework/BcSceneChangerController.h"
#include "scenes/framework/MileInputGoodsInfo.h"
#include "scenes/framework/PcSdkSceneController.h"
#include "scenes/framework/PpAlertViewController.h"
#include "scenes/framework/SelectNextScene.h"
#include "sim/cards/CardProfile.h"
#include "sim/gateway/MileageScripts.h"
#include "sim/gateway/SettlementScripts.h"
#include "support/LedgerPass.h"
#include "support/SceneGrab.h"
#include "support/TestSupport.h"
#include "transaction/PcMP200TransactionMileage.h"
#include "transaction/PcTransactionObj.h"

#include <QJsonDocument>
#include <QVBoxLayout>

using namespace zorv;
using namespace zorv::test;
using Command = TransactionCommandType;

namespace {

// The member-card scene as the transaction sees it: goods, a role, and the
// mileage start message once the reader is known.
class MemberCardStandIn : public MileInputGoodsInfo,
                          public ITransactionScene,
                          public ITransactionController {
public:
    TransactionSceneRole transactionSceneRole() const override {
        return TransactionSceneRole::MemberCard;
    }
    void showErrorMessage(const QString& text) override { errorTexts.append(text); }
    void requestFailed(const ICommonEntity*) override {}
    void readerConnected(bool) override {}
    // The transaction is looked up in the session and not held by the scene, so it must be stored
    // there before it starts, or the reader is not asked for a card. The practice flag goes on to
    // the reader as IsPractice.
    void readerInfoReceived(bool isPractice) override {
        if (const auto& t = PmTransactionEntity::instance().mp200TransactionObject)
            t->startMemberCardReading(isPractice);
    }
    QStringList errorTexts;

protected:
    QWidget* loadView() override {
        auto* root = new QWidget;
        root->setProperty("role", QStringLiteral("scene"));
        (new QVBoxLayout(root))->addWidget(new QLabel(QStringLiteral("Swipe the member card")));
        return root;
    }
};

class Mileage : public TransactionTest {
protected:
    void SetUp() override {
        TransactionTest::SetUp();
        auto& s = PmTransactionEntity::instance();
        s.paymentMethod = PaymentMethod::anaMileage();
        // Both factories note the scene they make in result. Sharing its ownership keeps the scene
        // alive for the checks, even if the flow has let go of it by then. The two differ in the
        // status their scene carries, success or Fail.
        SelectNextScene::setPaymentSuccessFactory([this] {
            auto r = std::make_shared<ResultStandIn>(QStringLiteral("PsPaymentSuccess"),
                                                     QStringLiteral("success"));
            result = r;
            return r;
        });
        SelectNextScene::setPaymentFailureFactory([this] {
            auto r = std::make_shared<ResultStandIn>(QStringLiteral("PsPaymentFailure"),
                                                     QStringLiteral("Fail"));
            result = r;
            return r;
        });
    }

    // The member-card scene with a started mileage transaction, the reader
    // playing `profile`.
    void startWithProfile(const QString& profile) {
        QString error;
        const auto p = sim::CardProfile::named(profile, &error);
        ASSERT_TRUE(p) << error.toStdString();
        // The player is given the reader and the gateway and belongs to the fixture, so it stays
        // in place for the rest of the test.
        player = std::make_unique<sim::CardProfilePlayer>(*p, reader, gateway);
        scene = std::make_shared<MemberCardStandIn>();
        scene->airline = Airline::ANA;
        scene->amount = 3300;
        scene->goodsDescription = QStringLiteral("Bento");
        // The order matters: the scene goes up and the reader is plugged in and settled first, and
        // the transaction is made after that. It is put into the session before startTransaction
        // because the scene fetches it from there when the reader's details arrive.
        operation->presentFullScreen(scene);
        plugInReader();
        ASSERT_TRUE(settle());
        auto t = std::make_shared<PcMP200TransactionMileage>();
        PmTransactionEntity::instance().mp200TransactionObject = t;
        transaction = t;
        t->sendChangeReadyWait();
        // The pointer shares ownership with the scene but points at its controller side, so the
        // transaction works with the very scene that is on screen.
        t->startTransaction(true, std::shared_ptr<ITransactionController>(scene, scene.get()));
    }
    int count(Command command) const {
        int n = 0;
        for (const auto& r : gateway.requests())
            n += r.command == command;
        return n;
    }
    // Waits for the answer as well as the request: the count must be reached and nothing may be
    // left in flight. A test that has to act while the accrual is still out cannot use it.
    bool requested(Command command, int n = 1) {
        return runUntil([&] { return count(command) >= n && !transaction->requestsInFlight(); });
    }
    // Counts the requests for a member card the reader has received since the last
    // clearReceived(). Tests that clear first can therefore expect exactly 0 or 1 after tapping an
    // alert.
    int initsSent() const {
        return int(reader.receivedKinds().count(QStringLiteral("TransactionInitForMileage")));
    }
    // The goods the last result scene was given.
    const MileInputGoodsInfo* shownGoods() const { return result.get(); }

    std::unique_ptr<sim::CardProfilePlayer> player;
    std::shared_ptr<MemberCardStandIn> scene;
    std::shared_ptr<ResultStandIn> result;
};

// A request that was never made gives an empty object, so the test fails on the missing values and
// does not crash on a null pointer.
QJsonObject body(const sim::RecordedRequest* r) {
    return r ? r->json() : QJsonObject();
}

// QJsonObject keeps its keys sorted, so two equal objects give the same text whatever order they
// were filled in, and a failed comparison prints both bodies in readable form.
QString compact(const QJsonObject& o) {
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// A member card as the reader reports it, for the tests that choose themselves when the card is
// read.
const QJsonObject kMemberCard{{"ConnectionKind", "MSRCardInfoForMileage"},
                              {"DeviceSN", "SN"},
                              {"MSRTrack1Data", "AA"},
                              {"KSN", "BB"},
                              {"IsJIS2", "1"}};

} // namespace

// ---- The three requests and the copy of a result ----

TEST_F(Mileage, EachWayOfNamingTheMemberSendsItsOwnRequest) {
    struct Case {
        const char* name;
        // The same action is passed for success and for failure, so the count of calls covers
        // whichever of the two is run.
        std::function<void(PcTransactionObj&, PcTransactionObj::Action)> send;
        QJsonObject expected; // besides the goods and the order reference
    };
    const Case cases[] = {
        {"typed",
         [](PcTransactionObj& o, PcTransactionObj::Action a) {
             // The typed number goes out twice, as amcNumber and as mileageMembershipNo. The
             // method comes from the argument: United gives A02 although the fixture's session is
             // set to ANA.
             test::withMoneyPass([&](const MoneyPass& pass) {
                 o.sendMileAccrualByManualInput(pass, "REF-IGNORED", 3300, "Bento", "AB12CD34",
                                                PaymentMethod::unitedMileage(), a, a);
             });
         },
         {{"dataType", "manual"},
          {"amcNumber", "AB12CD34"},
          {"mileageMembershipNo", "AB12CD34"},
          {"paymentMethodCode", "A02"}}},
        {"scanned",
         [](PcTransactionObj& o, PcTransactionObj::Action a) {
             // The scanned text must go out untouched. Its leading space, the inner space and the
             // part after the semicolon are there to show up any trimming or splitting.
             test::withMoneyPass([&](const MoneyPass& pass) {
                 o.sendMileAccrualByQr(pass, "REF-IGNORED", 3300, "Bento", " 1234 ;x", a, a);
             });
         },
         {{"dataType", "2dBarcode"}, {"codeData", " 1234 ;x"}, {"paymentMethodCode", "A01"}}},
        {"card JIS II",
         [](PcTransactionObj& o, PcTransactionObj::Action a) {
             // The flag after the KSN picks the data type: true gives jis2 here, and false gives
             // jis1Track1 in the next case. The reader's number, the track and the KSN are sent
             // alike in both.
             test::withMoneyPass([&](const MoneyPass& pass) {
                 o.sendMileAccrualByCard(pass, "REF-IGNORED", 3300, "Bento", "SN1", "TRACK", "KSN9",
                                         true, a, a);
             });
         },
         {{"dataType", "jis2"},
          {"cardReaderId", "SN1"},
          {"stripeData", "TRACK"},
          {"ksn", "KSN9"},
          {"paymentMethodCode", "A01"}}},
        {"card JIS I",
         [](PcTransactionObj& o, PcTransactionObj::Action a) {
             test::withMoneyPass([&](const MoneyPass& pass) {
                 o.sendMileAccrualByCard(pass, "REF-IGNORED", 3300, "Bento", "SN1", "TRACK", "KSN9",
                                         false, a, a);
             });
         },
         {{"dataType", "jis1Track1"},
          {"cardReaderId", "SN1"},
          {"stripeData", "TRACK"},
          {"ksn", "KSN9"},
          {"paymentMethodCode", "A01"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int calls = 0;
        PcTransactionObj obj;
        c.send(obj, [&calls](const std::shared_ptr<PmMileAccrual>&) { ++calls; });
        ASSERT_TRUE(runUntil([&] { return calls > 0; }));
        // Lets a second call arrive, if there is one, before the count is compared with 1.
        drainEvents();
        EXPECT_EQ(calls, 1);
        QJsonObject sent = body(lastRequest(Command::MileAccural));
        // take() removes each key as it is checked. Once the version and the type are dropped too,
        // what remains must equal the expected object exactly, so a stray key is noticed.
        EXPECT_NE(sent.take("orderReferenceID").toString(), "REF-IGNORED")
            << "each accrual goes out under a fresh reference";
        EXPECT_EQ(sent.take("amount").toVariant().toLongLong(), 3300);
        EXPECT_EQ(sent.take("orderDescription").toString(), "Bento");
        sent.remove("txnVersion");
        sent.remove("txnType");
        EXPECT_EQ(compact(sent).toStdString(), compact(c.expected).toStdString());
        EXPECT_TRUE(lastRequest(Command::MileAccural)->bodyProblems.isEmpty());
    }
}

TEST_F(Mileage, ResultCopyKeepsAnEarlierOrderIdOverAnEmptyOne) {
    auto& s = PmTransactionEntity::instance();
    // Both fields start with an older value, and the reply below sets no order ID and an empty
    // transaction ID. The order ID stays ORD-EARLIER while the transaction ID becomes empty.
    s.card.orderID = QStringLiteral("ORD-EARLIER");
    s.card.transactionID = QStringLiteral("T-EARLIER");

    PmMileAccrual reply;
    reply.resultCode = "000";
    reply.transactionID = "";
    reply.amcNumber = "1234567890";
    reply.mileageMembershipNo = "1234567890";
    reply.usageType = "2";
    reply.lastUseDate = "20260101";
    reply.receiptURL = "https://r/1";
    reply.paymentTime = "20261214101010";
    reply.totalAmount = "3300";
    PcTransactionObj::handleMileAccrualResult(&reply, 3300, "Bento");
    EXPECT_EQ(s.card.orderID, "ORD-EARLIER");
    EXPECT_EQ(s.card.transactionID, "") << "every other field is overwritten, empty or not";
    EXPECT_EQ(s.card.qlrsResultCode, "000");
    EXPECT_EQ(s.card.receiptStoredURL, "https://r/1");
    EXPECT_EQ(s.card.amcNumber, "1234567890");
    EXPECT_EQ(s.card.usageType, "2");
    EXPECT_EQ(s.card.lastUseDate, "20260101");
    EXPECT_EQ(s.amount, 3300);
    EXPECT_EQ(s.totalAmount, "3300");
    EXPECT_EQ(s.goodsDescription, "Bento");

    // An inquiry's result goes through the same copy, as it does when a lost answer is settled.
    // This one has an order ID, so ORD-INQ replaces the earlier one.
    PmInquiryOrderInfo order;
    order.orderID = "ORD-INQ";
    order.amcNumber = "999";
    PcTransactionObj::handleMileAccrualResult(&order, 10, "Tea");
    EXPECT_EQ(s.card.orderID, "ORD-INQ");
    EXPECT_EQ(s.card.amcNumber, "999");
    EXPECT_EQ(s.goodsDescription, "Tea");

    // Neither a payment of another kind nor a null pointer is copied. The amount of 1 passed with
    // them is ignored too, and the 10 from the inquiry stays.
    PmFastPayment other;
    PcTransactionObj::handleMileAccrualResult(&other, 1, "None");
    PcTransactionObj::handleMileAccrualResult(nullptr, 1, "None");
    EXPECT_EQ(s.amount, 10) << "another kind of result changes nothing";
}

TEST_F(Mileage, OnlyTheCardWayKeepsTheRefusalMessage) {
    auto& s = PmTransactionEntity::instance();
    gateway.setCommandScript(Command::MileAccural,
                             sim::mileAccrualScript(sim::MileageAnswer::Refused, "114"));
    std::shared_ptr<PmMileAccrual> failed;
    bool done = false;
    // Keeps the entity the failure action is given. It holds the refusal's code when the gateway
    // answered and is null when no answer came, which is how a caller tells the two apart.
    const PcTransactionObj::Action fail = [&](const std::shared_ptr<PmMileAccrual>& r) {
        failed = r;
        done = true;
    };
    // A marker value: after the typed way's refusal it must still be there, and after the card's
    // refusal it must have been replaced.
    s.card.qlrsMessage = QStringLiteral("before");
    test::withMoneyPass([&](const MoneyPass& pass) {
        PcTransactionObj().sendMileAccrualByManualInput(pass, {}, 1, {}, "1234567890",
                                                        PaymentMethod::anaMileage(), {}, fail);
    });
    ASSERT_TRUE(runUntil([&] { return done; }));
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->resultCode, "114");
    EXPECT_EQ(s.card.qlrsMessage, "before");

    done = false;
    test::withMoneyPass([&](const MoneyPass& pass) {
        PcTransactionObj().sendMileAccrualByCard(pass, {}, 1, {}, "SN", "T", "K", true, {}, fail);
    });
    ASSERT_TRUE(runUntil([&] { return done; }));
    EXPECT_EQ(s.card.qlrsMessage, "Refused with 114");

    gateway.setCommandScript(Command::MileAccural,
                             sim::mileAccrualScript(sim::MileageAnswer::Unanswered));
    done = false;
    test::withMoneyPass([&](const MoneyPass& pass) {
        PcTransactionObj().sendMileAccrualByCard(pass, {}, 1, {}, "SN", "T", "K", true, {}, fail);
    });
    // The failure comes only once the request has given up waiting, hence the longer limit.
    ASSERT_TRUE(runUntil([&] { return done; }, 15000));
    EXPECT_FALSE(failed);
    // The message left by the refusal before, "Refused with 114", is removed and not kept, so it
    // cannot be taken for this accrual's.
    EXPECT_EQ(s.card.qlrsMessage, std::nullopt) << "no answer leaves no message";
}

// ---- The member card on the MP200 ----

struct CardCase {
    const char* profile;
    const char* dataType;
    const char* track;
    const char* ksn;
};
// The track and the KSN must match what the named profile sends, since the test expects to find
// them unchanged in the request.
const CardCase kCards[] = {
    {"mileage-jis2", "jis2", "5C1E0A77B3D2904F8E61", "FFFF9876543210E00003"},
    {"mileage-jis1", "jis1Track1", "9D04E2B17A5C3F8866A0", "FFFF9876543210E00004"},
};

class MileageCards : public Mileage, public ::testing::WithParamInterface<CardCase> {};

// Follows a card all the way: the profile answers the start message with a card, the accrual
// carries its data, and the credited result reaches both the result scene and the host.
TEST_P(MileageCards, AreSentAsTheReaderReadThem) {
    const CardCase& c = GetParam();
    gateway.setCommandScript(Command::MileAccural,
                             sim::mileAccrualScript(sim::MileageAnswer::Credited));
    startWithProfile(c.profile);
    ASSERT_TRUE(requested(Command::MileAccural));
    const QJsonObject sent = body(lastRequest(Command::MileAccural));
    EXPECT_EQ(sent.value("dataType").toString(), c.dataType);
    EXPECT_EQ(sent.value("cardReaderId").toString(), "SIM0000123");
    EXPECT_EQ(sent.value("stripeData").toString(), c.track);
    EXPECT_EQ(sent.value("ksn").toString(), c.ksn);
    EXPECT_EQ(sent.value("amount").toVariant().toLongLong(), 3300);
    EXPECT_EQ(sent.value("orderDescription").toString(), "Bento");
    ASSERT_TRUE(waitForAnswer());
    ASSERT_NE(shownGoods(), nullptr);
    EXPECT_EQ(shownGoods()->mileageMembershipNo, sim::kMemberNumber);
    EXPECT_EQ(shownGoods()->usageType, "1");
    EXPECT_EQ(shownGoods()->amount, 3300);
    EXPECT_EQ(answers.front().text(ZorvResponseParam::status()), "success");
    // The suspension taken for the accrual must be gone by the time the host has its answer, or
    // the application would stay deaf to input.
    EXPECT_FALSE(Application::shared().isIgnoringInteractionEvents());
    EXPECT_TRUE(sentToReader().contains(
        R"({"ConnectionKind":"TransactionInitForMileage","IsPractice":false})"))
        << sentToReader().join('\n').toStdString();
}

// The data type names the tests because a GoogleTest parameter name may hold only letters, digits
// and underscores, and the profile names contain hyphens.
INSTANTIATE_TEST_SUITE_P(Profiles, MileageCards, ::testing::ValuesIn(kCards),
                         [](const auto& info) { return std::string(info.param.dataType); });

TEST_F(Mileage, PracticeCreditsNoMiles) {
    // Set before the start, because the flag travels in the first message to the reader.
    PmTransactionEntity::instance().placticeMode = true;
    startWithProfile("mileage-jis2");
    ASSERT_TRUE(waitForAnswer());
    EXPECT_EQ(count(Command::MileAccural), 0);
    EXPECT_TRUE(sentToReader().contains(
        R"({"ConnectionKind":"TransactionInitForMileage","IsPractice":true})"));
    ASSERT_NE(shownGoods(), nullptr);
    EXPECT_EQ(shownGoods()->amount, 3300);
}

// The cancel key's alert asks the reader for another member card; a
// practice member card read beneath it ended the payment meanwhile, with no
// money asked for: its OK asks the reader for nothing more.
TEST_F(Mileage, CancelKeysAlertAfterAPracticeCardEndedThePaymentStartsNoReading) {
    PmTransactionEntity::instance().placticeMode = true;
    endOnFinishStatus = false; // the result scene stays up
    startWithProfile("mileage-no-version");
    ASSERT_TRUE(runUntil([this] { return initsSent() == 1; }));
    transaction->handleReaderData(
        message({{"ConnectionKind", "TransactionCancel"}, {"CancelCode", "MP200HardKey"}}));
    ASSERT_TRUE(runUntil([this] { return alert() != nullptr; }));
    transaction->handleReaderData(message(kMemberCard));
    ASSERT_TRUE(runUntil([this] { return TransactionScenes::isResultScene(activeScene()); }));
    ASSERT_TRUE(transaction->hasEnded());
    ASSERT_NE(alert(), nullptr) << "the cancel key's alert went with the ending";
    ASSERT_TRUE(tapAlert());
    drainEvents();
    // The count stays at the one request sent at the start. While a payment is open, tapping this
    // alert sends another, as CancelKeyAsksTheReaderToWaitAgain shows.
    EXPECT_EQ(initsSent(), 1) << sentToReader().join('\n').toStdString();
    EXPECT_EQ(count(Command::MileAccural), 0);
}

// A member card counts only while the member-card scene is on top. Read beneath a scene of another
// role it sends no accrual, and it must not leave input suspended either, as no answer would come
// to release it.
TEST_F(Mileage, MemberCardUnderAnotherSceneSendsNothing) {
    startWithProfile("mileage-no-version");
    ASSERT_TRUE(settle());
    auto cover = std::make_shared<StandInScene>(TransactionSceneRole::CardReading, "Other");
    scene->sceneChanger()->pushSceneWithStyle(cover,
                                              BcSceneChangerTransitionStyle::SlideRightToLeft);
    ASSERT_TRUE(settle());
    transaction->handleReaderData(message(kMemberCard));
    drainEvents();
    EXPECT_EQ(count(Command::MileAccural), 0);
    EXPECT_FALSE(Application::shared().isIgnoringInteractionEvents());
}

// A typed or scanned member number goes out from a scene of its own, laid
// over the member-card scene: the host leaving there is that scene's to end,
// not the idle transaction's.
TEST_F(Mileage, HostGivingUpOverASceneOfNoRoleLeavesThePaymentToIt) {
    // Derives from the payment scene alone and not from ITransactionScene, so the transaction
    // finds no role on it.
    class TypedNumberStandIn : public PsPaymentSceneBase {
    protected:
        QWidget* loadView() override { return new QWidget; }
    };
    startWithProfile("mileage-no-version");
    ASSERT_TRUE(settle());
    scene->sceneChanger()->pushSceneWithStyle(std::make_shared<TypedNumberStandIn>(),
                                              BcSceneChangerTransitionStyle::SlideRightToLeft);
    ASSERT_TRUE(settle());
    // False means that the transaction has not taken the ending on itself: it stays open and sends
    // the host nothing. With an accrual of its own in flight it returns true, as the
    // MileageHostGivesUp tests show.
    EXPECT_FALSE(transaction->hostGaveUp());
    drainEvents();
    EXPECT_TRUE(answers.empty());
    EXPECT_FALSE(transaction->hasEnded());
}

TEST_F(Mileage, CancelKeyAsksTheReaderToWaitAgain) {
    startWithProfile("mileage-cancel-key");
    ASSERT_TRUE(runUntil([this] { return alert() != nullptr; }));
    EXPECT_EQ(alertText(), localizedString("Dialog_C_1"));
    grabToPng(window.get(), "transaction-mileage-cancel-key");
    // Taken before the tap, so that the wait below is met by the one message the tap causes and
    // not by the one from the start.
    const int before = initsSent();
    ASSERT_TRUE(tapAlert());
    ASSERT_TRUE(runUntil([&] { return initsSent() == before + 1; }));
    drainEvents();
    EXPECT_TRUE(answers.empty()) << "the payment goes on";
    PpAlertViewController::dismissAlert(); // the profile cancels again
}

// Unlike a swiped payment, which ends with 5003 after the same alert, the mileage payment goes on:
// the tap sends the host no answer and the member-card scene stays.
TEST_F(Mileage, CablePullSaysTheReaderIsBusyAndLeavesThePaymentOpen) {
    startWithProfile("mileage-cable-pull");
    ASSERT_TRUE(runUntil([this] { return alert() != nullptr; }));
    EXPECT_EQ(alertText(), localizedString("CardReaderIsBusy"));
    ASSERT_TRUE(tapAlert());
    drainEvents();
    EXPECT_TRUE(answers.empty());
    EXPECT_EQ(activeScene(), scene.get());
}

struct RefusalCase {
    const char* code;
    const char* method;
    bool messageOnly; // the message alone: its button does nothing
    bool readerWaits; // the alert's button asks for another card
};
// Code 115 depends on the method: with A01 the reader waits for another card, with A02 the payment
// ends. 107 shows its message and leaves everything as it is, and 905 ends the payment.
const RefusalCase kRefusals[] = {
    {"115", "A01", false, true},
    {"115", "A02", false, false},
    {"107", "A01", true, false},
    {"905", "A01", false, false},
};

class MileageRefusals : public Mileage, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(MileageRefusals, TellTheReaderAndEndByTheirCode) {
    const RefusalCase& c = GetParam();
    gateway.setCommandScript(Command::MileAccural,
                             sim::mileAccrualScript(sim::MileageAnswer::Refused, c.code));
    startWithProfile("mileage-waiting");
    // The method is replaced after the start but before the card is handed over, so it is in place
    // when the refusal is handled.
    PmTransactionEntity::instance().paymentMethod =
        PaymentMethod::fromCode(c.method, PaymentMethod::Category::Mileage);
    ASSERT_TRUE(runUntil([this] { return initsSent() == 1; }));
    // Drops the start message. The first message left is then the error, and initsSent() counts
    // only what tapping the alert brings about.
    reader.clearReceived();
    transaction->handleReaderData(message(kMemberCard));
    ASSERT_TRUE(requested(Command::MileAccural));
    ASSERT_TRUE(runUntil([this] { return !reader.received().isEmpty(); }));
    // This reader is told in JSON, whereas a refused swipe is told in the legacy form, as
    // "Error;905".
    EXPECT_EQ(sentToReader().front(),
              QString(R"({"ConnectionKind":"Error","ErrorCode":"%1"})").arg(c.code));
    EXPECT_EQ(transaction->qlrsErrorCode.get(), c.code);
    EXPECT_FALSE(PmTransactionEntity::instance().card.orderID)
        << "a refusal names its order only once it ends the payment";
    ASSERT_TRUE(runUntil([this] { return alert() != nullptr; }));
    EXPECT_EQ(alertText(), BrCommunicator::errorMessage(QString(c.code)));
    ASSERT_TRUE(tapAlert());
    if (c.messageOnly) {
        drainEvents();
        EXPECT_FALSE(transaction->hasEnded()) << "the reader reads the card again";
        EXPECT_EQ(initsSent(), 0);
        EXPECT_TRUE(answers.empty());
        return;
    }
    if (c.readerWaits) {
        EXPECT_TRUE(runUntil([this] { return initsSent() == 1; }));
        EXPECT_FALSE(transaction->hasEnded());
        EXPECT_FALSE(PmTransactionEntity::instance().card.orderID)
            << "the refusal that asked for another member card is no answer's";
        return;
    }
    // Reached by the codes that end the payment. Now the refusal's order is stored in the session
    // and passed to the result scene, for 905 as ORDM905.
    ASSERT_TRUE(waitForAnswer());
    const auto& s = PmTransactionEntity::instance();
    EXPECT_EQ(s.card.qlrsResultCode, c.code);
    EXPECT_EQ(s.card.orderID, "ORDM" + QString(c.code));
    ASSERT_NE(shownGoods(), nullptr);
    EXPECT_EQ(shownGoods()->orderID, "ORDM" + QString(c.code));
}

// The method is part of the name because code 115 appears twice and test names must differ.
INSTANTIATE_TEST_SUITE_P(Codes, MileageRefusals, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) {
                             return std::string(info.param.code) + "_" + info.param.method;
                         });

struct InquiryCase {
    const char* name;
    std::vector<sim::OrderState> inquiries; // then, for 9009, the user gives up
    const char* status;
    // Empty when the payment succeeds, in which case the host's error code is not checked.
    const char* errorCode;
};
// A captured order means success, and one not captured or not found ends with 9010. The other
// states decide nothing: the alert returns, and the payment ends with 9009 only when the user
// gives up.
const InquiryCase kInquiries[] = {
    {"captured", {sim::OrderState::Captured}, "success", ""},
    {"not_captured", {sim::OrderState::ProcessedNotCaptured}, "failure", "9010"},
    {"no_order", {sim::OrderState::NoOrder}, "failure", "9010"},
    {"another_state_asks_again", {sim::OrderState::NoFlag}, "failure", "9009"},
    {"in_process_twice",
     {sim::OrderState::InProcess, sim::OrderState::InProcess},
     "failure",
     "9009"},
};

class MileageInquiries : public Mileage, public ::testing::WithParamInterface<InquiryCase> {};

TEST_P(MileageInquiries, SettleALostAnswer) {
    const InquiryCase& c = GetParam();
    gateway.setCommandScript(Command::MileAccural,
                             sim::mileAccrualScript(sim::MileageAnswer::Unanswered));
    startWithProfile("mileage-jis2");
    // The accrual has to run out of time before the alert can appear, hence the long limit.
    ASSERT_TRUE(runUntil([this] { return alert() != nullptr; }, 20000));
    EXPECT_EQ(alertText(), localizedString("Zorv_error_a4"));
    // The script is set before the tap because the tap is what sends the inquiry. The first
    // inquiry starts from one button and a repeat from another: for in_process_twice the taps are
    // kq_t_004, kq_t_002 and then, to give up, kq_t_003.
    for (std::size_t i = 0; i < c.inquiries.size(); ++i) {
        gateway.setCommandScript(Command::Inquiry, sim::inquiryScript(c.inquiries[i]));
        ASSERT_TRUE(tapAlertButton(localizedString(i == 0 ? "kq_t_004" : "kq_t_002")));
        ASSERT_TRUE(runUntil([&] { return count(Command::Inquiry) == int(i + 1); }));
    }
    if (QString(c.errorCode) == "9009") {
        ASSERT_TRUE(tapAlertButton(localizedString("kq_t_003")));
    }
    ASSERT_TRUE(waitForAnswer());
    EXPECT_EQ(answers.front().text(ZorvResponseParam::status()), c.status);
    if (*c.errorCode) {
        EXPECT_EQ(answers.front().text(ZorvResponseParam::errorCode()), c.errorCode);
    }
    ASSERT_NE(shownGoods(), nullptr);
    EXPECT_EQ(shownGoods()->amount, 3300);
    if (QString(c.status) == "success") {
        EXPECT_FALSE(shownGoods()->orderID.isEmpty());
    }
    // Only 9010, where an inquiry found no captured order, marks the transaction as incomplete.
    // Giving up with 9009 does not.
    EXPECT_EQ(PmTransactionEntity::instance().isTransactionIncompleteError,
              QString(c.errorCode) == "9010");
}

INSTANTIATE_TEST_SUITE_P(Outcomes, MileageInquiries, ::testing::ValuesIn(kInquiries),
                         [](const auto& info) { return std::string(info.param.name); });

// The host takes its window back while the member card's accrual is out: the
// accrual's answer decides the payment, as after the reader's error, with the
// reader called off: credited, it stands; refused with a code that would ask
// the reader for another card, the payment is cancelled instead.
class MileageHostGivesUp : public Mileage, public ::testing::WithParamInterface<bool> {};

TEST_P(MileageHostGivesUp, TheAccrualDecidesAndNoOtherCardIsAskedFor) {
    const bool credited = GetParam();
    // 115 with method A01 is the refusal that normally asks for another card, so it is the one
    // that can show the difference once the host has left.
    gateway.setCommandScript(Command::MileAccural,
                             credited ? sim::mileAccrualScript(sim::MileageAnswer::Credited)
                                      : sim::mileAccrualScript(sim::MileageAnswer::Refused, "115"));
    startWithProfile("mileage-waiting");
    PmTransactionEntity::instance().paymentMethod =
        PaymentMethod::fromCode("A01", PaymentMethod::Category::Mileage);
    ASSERT_TRUE(runUntil([this] { return initsSent() == 1; }));
    reader.clearReceived();
    transaction->handleReaderData(message(kMemberCard));
    // Checked without running the event loop, so the accrual is surely still out when the host
    // gives up on the next line.
    ASSERT_EQ(transaction->requestsInFlight(), 1);
    EXPECT_TRUE(transaction->hostGaveUp());
    ASSERT_TRUE(waitForAnswer());
    // A second answer to the host, or a late request for a card, would turn up here before the
    // counts are checked.
    drainEvents();
    EXPECT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers.front().text(ZorvResponseParam::status()), credited ? "success" : "cancel");
    EXPECT_EQ(initsSent(), 0);
    // The cancellation after a refused accrual is settled towards the host alone: the gateway
    // receives no Terminate request.
    EXPECT_EQ(count(Command::Terminate), 0);
}

INSTANTIATE_TEST_SUITE_P(Answers, MileageHostGivesUp, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Credited" : "Refused"; });
