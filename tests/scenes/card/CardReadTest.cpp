// The card-reading scene on the MP200: what it shows for the way of reading
// and for the gateway's and reader's last word, the UnionPay notice, the
// start message it sends, and what back and cancel tell the reader.
#include "CardReadFixture.h"

#include "gateway/PcHttpConfig.h"
#include "model/PcLanguageManager.h"
#include "model/PmTransactionEntity.h"
#include "reader/mp200/PcBluetoothMP200CardReadType.h"
#include "reader/mp200/PcCardReaderMP200Controller.h"
#include "scenes/card/PsPaymentFailure.h"
#include "support/TestSupport.h"
#include "transaction/PcMP200Transaction.h"
#include "transaction/PcMP200TransactionCup.h"

using namespace zorv;
using namespace zorv::test;

namespace {

// Gives the live data of the controller, not a copy. Writing a version here plays the part of the
// reader's answer without a message on the socket, and the scene reacts to the change.
PcMP200Data& readerData() {
    return PcCardReaderMP200Controller::instance().mp200Data();
}

// Returns a shared pointer, null when no reading is under way. Keeping the result in a variable
// keeps the transaction alive, which matters to tests about its release.
std::shared_ptr<PcMP200Transaction> transaction() {
    return PmTransactionEntity::instance().mp200TransactionObject;
}

TEST_F(CardReadTest, PictureGuidanceAndReaderCaptionFollowTheWayOfReading) {
    plugInReader();
    PsCardRead* scene = showCardRead();
    ASSERT_TRUE(scene);
    ASSERT_TRUE(transaction());
    EXPECT_EQ(scene->cardReadImageName(), "cardread_common");
    EXPECT_FALSE(scene->cardReadImage->pixmap().isNull());

    // The rows run in order on one scene, and the last row depends on the one before it. Mode 5
    // expects cardread_common because mode 2 left it there; placed after mode 4 it would have to
    // expect cardread_three and Text_008_2.
    const struct {
        int mode;
        const char* picture;
        const char* guidance;
    } cases[] = {
        {3, "cardread_contactless", "Text_008_4"},
        {1, "cardread_magnetic", "Text_008_5"},
        {0, "cardread_common", "Text_008_3"},
        {4, "cardread_three", "Text_008_2"},
        {2, "cardread_common", "Text_008_3"},
        // Not a way of reading: the last picture stays.
        {5, "cardread_common", "Text_008_3"},
    };
    for (const auto& c : cases) {
        // Assigning the mode is all that is needed: the picture, guidance and caption are read
        // straight afterwards with no events run, so the scene has to update within the
        // assignment.
        transaction()->cardReadMode = c.mode;
        EXPECT_EQ(scene->cardReadImageName(), c.picture) << "mode " << c.mode;
        EXPECT_EQ(scene->cardReadLabel->text(), localizedString(c.guidance)) << "mode " << c.mode;
        // The reader's caption asks for the same: no tap where the reader takes none.
        EXPECT_EQ(scene->cardReaderStatusLabel->text(),
                  PcCardReaderMP200Controller::instance().mp200Connect().mp200DeviceName() + " " +
                      localizedString(c.guidance))
            << "mode " << c.mode;
    }
}

// The practice flag is set before the scene is made. Modes 3, 4 and 0 would give three different
// pictures in an ordinary payment, yet here they all leave the swipe picture and the guidance
// Text_008_3.
TEST_F(CardReadTest, PracticeKeepsTheSwipePicture) {
    PmTransactionEntity::instance().placticeMode = true;
    plugInReader();
    PsCardRead* scene = showCardRead();
    ASSERT_TRUE(scene);
    for (int mode : {3, 4, 0}) {
        transaction()->cardReadMode = mode;
        EXPECT_EQ(scene->cardReadImageName(), "cardread_magnetic") << "mode " << mode;
        EXPECT_EQ(scene->cardReadLabel->text(), localizedString("Text_008_3"));
    }
}

TEST_F(CardReadTest, HintLineShowsTheLastRefusalOrReaderError) {
    plugInReader();
    PsCardRead* scene = showCardRead();
    ASSERT_TRUE(scene);
    // A code alone does not decide the text: 107 gives result_code_107_3 in mode 4 but
    // result_code_107 in mode 0. Codes with no hint of their own, such as 905 or EMVError, must
    // clear the line.
    const struct {
        int mode;
        const char* field; // "gateway" or "reader"
        const char* code;
        const char* key; // "" = empty line
    } cases[] = {
        {4, "gateway", "107", "result_code_107_3"},
        {0, "gateway", "107", "result_code_107"},
        {0, "gateway", "104", "result_code_104"},
        {0, "gateway", "201", "result_code_201"},
        {0, "gateway", "905", ""},
        {0, "gateway", "103", "result_code_103"},
        {0, "gateway", "", ""},
        {0, "reader", "MSRTrackError", "error_txt_1"},
        {0, "reader", "InsertNotICC", "CardReaderError_InsertNotICC"},
        {0, "reader", "InsertNotCreditCard", "CardReaderError_InsertNotCreditCard"},
        {0, "reader", "EMVError", ""},
    };
    for (const auto& c : cases) {
        // The filler text proves that a row expecting an empty line really cleared it; without it,
        // a label nobody touched would pass as well.
        scene->errorMessageLabel->setText(QStringLiteral("before"));
        // The mode goes in before the code, because the code's arrival writes the hint and the
        // text for 107 depends on the mode at that moment.
        transaction()->cardReadMode = c.mode;
        if (QLatin1String(c.field) == QLatin1String("gateway"))
            transaction()->qlrsErrorCode = QString::fromLatin1(c.code);
        else
            transaction()->cardReaderErrorCode = QString::fromLatin1(c.code);
        EXPECT_EQ(scene->errorMessageLabel->text(), *c.key ? localizedString(c.key) : QString())
            << c.field << " " << c.code << " mode " << c.mode;
        // A key without a translation could come back as itself and make the comparison above
        // pass, so the shown text must also differ from the key.
        if (*c.key) {
            EXPECT_NE(scene->errorMessageLabel->text(), QString::fromLatin1(c.key))
                << "no text for " << c.key;
        }
    }
    // The transaction's own message goes on the same line as it is.
    scene->showErrorMessage(QStringLiteral("Card read again"));
    EXPECT_EQ(scene->errorMessageLabel->text(), "Card read again");
}

TEST_F(CardReadTest, AmountIsShownInYenWithGroupedDigits) {
    const struct {
        qint64 amount;
        const char* shown;
    } cases[] = {{1000, "¥1,000"}, {0, "¥0"}, {1234567, "¥1,234,567"}, {999, "¥999"}};
    for (const auto& c : cases) {
        // The amount is set before the scene is made, and each row gets a new scene. Closing it
        // and waiting for idle lets the next push start from a settled screen. No reader is needed
        // for this.
        PmTransactionEntity::instance().amount = c.amount;
        PsCardRead* scene = showCardRead();
        ASSERT_TRUE(scene);
        EXPECT_EQ(scene->totalPriceLabel->text(), QString::fromUtf8(c.shown));
        scene->closeScene();
        ASSERT_TRUE(waitIdle());
    }
}

TEST_F(CardReadTest, StartMessageTellsTheReaderHowToRead) {
    plugInReader();
    PmTransactionEntity& session = PmTransactionEntity::instance();
    session.amount = 4321;
    ASSERT_TRUE(showCardRead());
    ASSERT_TRUE(runUntil([this] { return readerReceived("TransactionInit") == 1; }));
    const QJsonObject init = lastToReader("TransactionInit");
    // The amount goes to the reader as bare digits in a string, unlike the grouped yen text on the
    // screen.
    EXPECT_EQ(init.value("Amount").toString(), "4321");
    EXPECT_EQ(init.value("SettlementType").toString(), "001");
    EXPECT_EQ(init.value("ExpirationDate").toString().size(), 14);
    // The expected code is worked out with the scene's own conversion. The second argument chooses
    // three-way reading; false stands for the usual ways, and the three-way test below passes
    // true.
    EXPECT_EQ(init.value("CardReadType").toString(),
              readTypeCode(*fromPaymentMethod(PaymentMethod::credit(), false)));
    // The reader is told to wait before the transaction starts.
    const QStringList kinds = readerKinds();
    EXPECT_LT(kinds.indexOf("ChangeReadyWait"), kinds.indexOf("TransactionInit"));
}

TEST_F(CardReadTest, PracticeWithThreeWayReadingAsksForThreeButOpensTheUsualWays) {
    // This setting is held by a singleton that outlives the test, so it is switched on before the
    // scene is made and off again at the end.
    PcHttpConfig::instance().setCardThreeWay(true);
    PmTransactionEntity::instance().placticeMode = true;
    plugInReader();
    ASSERT_TRUE(showCardRead());
    ASSERT_TRUE(runUntil([this] { return readerReceived("PracticeInit") == 1; }));
    EXPECT_EQ(readerReceived("TransactionInit"), 0);
    const QJsonObject init = lastToReader("PracticeInit");
    // The two fields differ on purpose: the flag asks for three-way waiting, while the read type
    // keeps the code of the usual ways. In a real three-way payment both speak of three ways.
    EXPECT_TRUE(init.value("IsWaitingFor3").toBool());
    EXPECT_EQ(init.value("CardReadType").toString(),
              readTypeCode(*fromPaymentMethod(PaymentMethod::credit(), false)));
    PcHttpConfig::instance().setCardThreeWay(false);
}

TEST_F(CardReadTest, ThreeWayReadingWaitsForTheReadersVersion) {
    PcHttpConfig::instance().setCardThreeWay(true);
    // A version that is not a number means the reader has not yet said what it can do. The reading
    // is then held back: neither a start message nor a refusal may come until a real version is
    // known.
    reader.config().appVersion = QStringLiteral("----");
    plugInReader();
    ASSERT_TRUE(showCardRead());
    // Pending events are run first, so that a start message or an alert that was merely queued
    // would show up in the two checks below.
    drainEvents();
    EXPECT_EQ(readerReceived("TransactionInit"), 0);
    EXPECT_EQ(alert(), nullptr);

    // Version 11 is enough to release the held start message, while the next test shows 10 being
    // refused. Together they pin the limit between the two.
    readerData().setMp200AppVersion(QStringLiteral("11"));
    ASSERT_TRUE(runUntil([this] { return readerReceived("TransactionInit") == 1; }));
    EXPECT_EQ(lastToReader("TransactionInit").value("CardReadType").toString(),
              readTypeCode(*fromPaymentMethod(PaymentMethod::credit(), true)));
    EXPECT_TRUE(lastToReader("TransactionInit").value("IsWaitingFor3").toBool());
    PcHttpConfig::instance().setCardThreeWay(false);
}

TEST_F(CardReadTest, ThreeWayReadingOnAnOldReaderIsRefused) {
    PcHttpConfig::instance().setCardThreeWay(true);
    reader.config().appVersion = QStringLiteral("----");
    plugInReader();
    PsCardRead* scene = showCardRead();
    ASSERT_TRUE(scene);
    // The refusal has to come from the change of version, since the scene is already up and
    // waiting when 10 arrives.
    readerData().setMp200AppVersion(QStringLiteral("10"));
    ASSERT_TRUE(runUntil([] { return alert() != nullptr; }));
    EXPECT_EQ(alert()->message(), localizedString("MP200Irr_202"));
    grabToPng(window.get(), "cardread-three-way-refused");
    EXPECT_TRUE(answerAlert(localizedString("MP200Irr_202"), localizedString("kq_t_006")));
    drainEvents();
    // Answering the refusal neither starts the reading in another way nor leaves the scene.
    EXPECT_EQ(readerReceived("TransactionInit"), 0);
    EXPECT_EQ(active(), scene) << "the scene stays with only cancel and back";
    PcHttpConfig::instance().setCardThreeWay(false);
}

// One row of the notice table. The name becomes part of the test's name and of the grabbed
// picture's file name, so it must stay unique and use letters, digits and underscores.
struct NoticeCase {
    const char* name;
    bool online;
    const char* version;
    bool notice;
};

class UnionPayNotice : public CardReadTest, public ::testing::WithParamInterface<NoticeCase> {};

// The notice needs both a connected reader and a version that is too old or unreadable. Once it is
// answered the payment fails with code 1008, and the reader is told of the cancel a single time.
TEST_P(UnionPayNotice, ShownForReadersThatCannotTakeUnionPay) {
    const NoticeCase& c = GetParam();
    PmTransactionEntity::instance().paymentMethod = PaymentMethod::unionPay();
    if (c.online)
        plugInReader();
    PsCardRead* scene = showCardRead();
    ASSERT_TRUE(scene);
    // Written once the scene is up, over the version the simulator gave when it was plugged in, so
    // the scene has to react to a change and not just look once at the start.
    readerData().setMp200AppVersion(QString::fromLatin1(c.version));
    drainEvents();
    EXPECT_EQ(alert() != nullptr, c.notice);
    EXPECT_EQ(scene->alreadyDialogAtCup(), c.notice);
    if (!c.notice)
        return;
    EXPECT_EQ(alert()->message(), localizedString("Dialog_004_1"));
    grabToPng(window.get(), QStringLiteral("cardread-unionpay-notice-") + c.name);
    // Once per scene.
    EXPECT_TRUE(answerAlert(localizedString("Dialog_004_1"), localizedString("kq_t_006")));
    ASSERT_TRUE(
        runUntil([this] { return activeAs<PsPaymentFailure>() && !changer()->isAnimating(); }));
    // The same old version is reported again after the notice was answered. A scene that was still
    // listening, or had forgotten its notice, would raise a second alert here.
    readerData().setMp200AppVersion(QString::fromLatin1(c.version));
    drainEvents();
    EXPECT_EQ(alert(), nullptr);
    const auto& session = PmTransactionEntity::instance();
    EXPECT_EQ(session.transactionErrorCode, "1008");
    EXPECT_EQ(session.errorMessage, localizedString("Dialog_004_1"));
    EXPECT_EQ(readerReceived("TransactionCancel"), 1);
}

// Versions 4 and 12 lie on either side of the limit. Text that is no whole number, such as ---- or
// 5a, counts as too old, but an empty version raises nothing, and neither does version 4 while no
// reader is connected.
INSTANTIATE_TEST_SUITE_P(Versions, UnionPayNotice,
                         ::testing::Values(NoticeCase{"offline", false, "4", false},
                                           NoticeCase{"old", true, "4", true},
                                           NoticeCase{"current", true, "12", false},
                                           NoticeCase{"empty", true, "", false},
                                           NoticeCase{"unknown", true, "----", true},
                                           NoticeCase{"not_a_number", true, "5a", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CardReadTest, UnionPayNoticeComesWhenAnOfflineReaderConnectsOld) {
    PmTransactionEntity::instance().paymentMethod = PaymentMethod::unionPay();
    // Here the old version sits in the simulator and travels over the link, so the notice is
    // tested on the real path and not by writing to the reader data.
    reader.config().appVersion = QStringLiteral("4");
    PsCardRead* scene = showCardRead();
    ASSERT_TRUE(scene);
    // Without a reader the scene must not use up its one notice, or the connection below would no
    // longer bring it.
    EXPECT_FALSE(scene->alreadyDialogAtCup());
    EXPECT_EQ(alert(), nullptr) << (alert() ? alert()->message().value_or("-").toStdString() : "");
    plugInReader();
    ASSERT_TRUE(runUntil([] { return alert() != nullptr; }));
    EXPECT_TRUE(scene->alreadyDialogAtCup());
    EXPECT_EQ(alert()->message(), localizedString("Dialog_004_1"));
}

TEST_F(CardReadTest, UnionPayRunsOnItsOwnTransactionInOrdinaryReading) {
    PmTransactionEntity::instance().paymentMethod = PaymentMethod::unionPay();
    plugInReader();
    PsCardRead* scene = showCardRead();
    ASSERT_TRUE(scene);
    // The cast succeeds for the UnionPay transaction and gives null for the plain one, so this
    // checks which kind the scene created from the payment method.
    EXPECT_TRUE(std::dynamic_pointer_cast<PcMP200TransactionCup>(
        PmTransactionEntity::instance().mp200TransactionObject));
    // The swipe picture it starts with gives way to the ordinary reading.
    EXPECT_EQ(scene->cardReadImageName(), "cardread_common");
    EXPECT_EQ(scene->cardReadLabel->text(), localizedString("Text_008_3"));
    grabToPng(window.get(), "cardread-unionpay");
}

TEST_F(CardReadTest, ACoveringSceneNeitherRestartsNorClearsTheReading) {
    plugInReader();
    PsCardRead* scene = showCardRead();
    ASSERT_TRUE(scene);
    ASSERT_TRUE(runUntil([this] { return readerReceived("TransactionInit") == 1; }));
    // The test holds the first transaction itself, so a new one cannot take over its address and
    // pass the comparisons below by chance.
    const auto first = transaction();
    // A refusal puts a text on the hint line before the scene is covered. Comparing that text
    // afterwards shows whether coming back on top cleared the line.
    first->qlrsErrorCode = QStringLiteral("104");
    const QString hint = scene->errorMessageLabel->text();

    changer()->pushSceneWithStyle(std::make_shared<BsSceneBase>(QString()),
                                  BcSceneChangerTransitionStyle::SlideRightToLeft);
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(transaction(), first) << "kept while covered";
    changer()->popScene();
    ASSERT_TRUE(waitIdle());
    drainEvents();
    EXPECT_EQ(active(), scene);
    EXPECT_EQ(transaction(), first);
    EXPECT_EQ(scene->errorMessageLabel->text(), hint);
    // Both counts remain at one: returning to the scene sends the reader neither a second wait nor
    // a second start.
    EXPECT_EQ(readerReceived("TransactionInit"), 1);
    EXPECT_EQ(readerReceived("ChangeReadyWait"), 1);
}

TEST_F(CardReadTest, BackTellsTheReaderAndDropsTheTransaction) {
    plugInReader();
    PsCardRead* scene = showCardRead();
    ASSERT_TRUE(scene);
    ASSERT_TRUE(scene->buttonBack->isVisible());
    ASSERT_TRUE(runUntil([this] { return readerReceived("TransactionInit") == 1; }));
    // A weak pointer is needed here, because a shared one in the test would itself keep the
    // transaction alive and the last check could never hold.
    const std::weak_ptr<PcMP200Transaction> weak = transaction();
    tap(scene->buttonBack);
    // The cancel message crosses the socket, so it is waited for; the scene change that follows
    // has a wait of its own.
    ASSERT_TRUE(runUntil([this] { return readerReceived("TransactionCancel") == 1; }));
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(lastToReader("TransactionCancel").value("CancelCode").toString(), "Zorv2App");
    EXPECT_FALSE(transaction());
    EXPECT_FALSE(activeAs<PsCardRead>());
    // Nothing the reader says later reaches a flow.
    reader.sendMessage({{"ConnectionKind", "MSRCardInfo"},
                        {"DeviceSN", "SIM0000123"},
                        {"CardInfo", "7A3F9C21D04B58E6A1C2"},
                        {"TopDigitNumber", "411111"},
                        {"KSN", "FFFF9876543210E00001"}});
    drainEvents();
    // A swipe arriving during a live reading would lead to a payment. After Back it must cause no
    // request and no finish, because Back leaves the scene without ending the payment.
    EXPECT_EQ(sent(TransactionCommandType::Payment), 0);
    EXPECT_TRUE(finishes.isEmpty());
    EXPECT_TRUE(weak.expired()) << "no handler keeps the transaction";
}

TEST_F(CardReadTest, CancelTellsTheReaderAndCancelsThePayment) {
    plugInReader();
    PsCardRead* scene = showCardRead();
    ASSERT_TRUE(scene);
    ASSERT_TRUE(runUntil([this] { return readerReceived("TransactionInit") == 1; }));
    tap(scene->buttonCancel);
    ASSERT_TRUE(runUntil([this] { return readerReceived("TransactionCancel") == 1; }));
    // Both buttons send the reader the same kind of message, but Cancel also reports the end of
    // the whole payment, which Back does not.
    EXPECT_EQ(finishes, QStringList{"Cancel"});
}

TEST_F(CardReadTest, BackIsIgnoredUnderAnotherScene) {
    plugInReader();
    PsCardRead* scene = showCardRead();
    ASSERT_TRUE(scene);
    changer()->pushSceneWithStyle(std::make_shared<BsSceneBase>(QString()),
                                  BcSceneChangerTransitionStyle::SlideRightToLeft);
    ASSERT_TRUE(waitIdle());
    // The handler is called directly, since the button lies under the covering scene. Acting on it
    // there would cancel a reading the user is not looking at.
    scene->onReturn();
    drainEvents();
    EXPECT_EQ(readerReceived("TransactionCancel"), 0);
    EXPECT_TRUE(transaction());
}

TEST_F(CardReadTest, ReaderStatusFollowsTheConnection) {
    // The scene is shown before any reader exists and is not shown again, so the lamp can change
    // only if the scene follows the connection by itself.
    PsCardRead* scene = showCardRead();
    ASSERT_TRUE(scene);
    EXPECT_FALSE(PpCardReaderStatus::isHighlighted(scene->cardReaderLampLabel));
    grabToPng(window.get(), "cardread-reader-offline");
    plugInReader();
    EXPECT_TRUE(
        runUntil([&] { return PpCardReaderStatus::isHighlighted(scene->cardReaderLampLabel); }));
    EXPECT_FALSE(scene->cardReaderStatusLabel->text().isEmpty());
}

// A scene still held once its screen is gone (here by its own transaction,
// which the reader link keeps) hears nothing of the reader: it leaves the
// screen, or its view goes with the library's window, and another call has
// configured the iPos since. The scene and its transaction let go of each
// other, by the reader it began with.
enum class Gone { LeftTheScreen, ViewDeleted };

class CardReadHeldPastItsScreen : public CardReadTest,
                                  public ::testing::WithParamInterface<Gone> {};

// The test's own pointer keeps the transaction alive beyond the screen, so its link back to the
// scene can still be inspected. That link must be cut, and the session must have let go of the
// transaction too.
TEST_P(CardReadHeldPastItsScreen, HearsNoReader) {
    plugInReader();
    ASSERT_TRUE(showCardRead());
    const std::shared_ptr<PcMP200Transaction> t = transaction();
    ASSERT_TRUE(t);
    ASSERT_TRUE(t->transactionController);
    // Changed while the MP200 reading is still running. A clean-up that asked the current setting
    // would take the iPos way and leave the MP200 transaction in place.
    PcHttpConfig::instance().setCardReaderType(CardReaderType::iPos);
    if (GetParam() == Gone::LeftTheScreen)
        driver.reset();
    else
        delete rootSceneChanger()->view();
    drainEvents();
    EXPECT_FALSE(t->transactionController) << "the transaction still reports to the scene";
    EXPECT_FALSE(transaction());
    // The link drops and comes back.
    unplugReader();
    // Connecting again repeats the notices a reader sends at the start. If the old scene were
    // still subscribed, it would react to them here.
    plugInReader();
    drainEvents();
    EXPECT_TRUE(finishes.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Ways, CardReadHeldPastItsScreen,
                         ::testing::Values(Gone::LeftTheScreen, Gone::ViewDeleted),
                         [](const auto& info) {
                             return info.param == Gone::LeftTheScreen ? "LeftTheScreen"
                                                                      : "ViewDeleted";
                         });

} // namespace
