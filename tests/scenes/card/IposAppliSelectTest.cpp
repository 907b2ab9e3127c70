#include "IposCardReadFixture.h"

#include "gateway/PcHttpConfig.h"
#include "model/PcLanguageManager.h"
#include "model/PmTransactionEntity.h"
#include "scenes/card/PsEmvAppliSelect.h"
#include "scenes/card/PsPaymentFailure.h"
#include "scenes/framework/BcSceneChangerController.h"
#include "scenes/framework/PcAlertControllerManager.h"
#include "scenes/framework/PpEmvAppliSelectCell.h"
#include "scenes/framework/PpNetworkIndicatorManager.h"
#include "scenes/framework/SelectNextScene.h"
#include "support/SceneGrab.h"
#include "support/Tap.h"
#include "support/TestSupport.h"

#include <QTest>
#include <cmath>
#include <limits>

using namespace zorv;
using namespace zorv::test;

namespace {

PpEmvAppliSelectCell* row(PsEmvAppliSelect* list, int index) {
    return qobject_cast<PpEmvAppliSelectCell*>(list->appliListTable->cellForRow(index));
}

class IposAppliSelectTest : public IposCardReadTest {
protected:
    // The card-reading scene in a chip reading, under the waiting overlay.
    bool inChipDialogue() {
        if (!showCardRead())
            return false;
        start();
        adapter->onMposIdResult({{"posId", "RDR-0001"}});
        adapter->onDoTradeResult(2, {});
        runUntil([] { return isNetworkOverlayShown() && !rootSceneChanger()->isAnimating(); });
        return true;
    }
    // The card-reading scene in a chip reading, and the reader asking for
    // the application.
    PsEmvAppliSelect* askForApplication(const QStringList& labels) {
        if (!inChipDialogue())
            return nullptr;
        reader->calls.clear();
        adapter->onRequestSelectEmvApp(labels);
        if (!waitFor<PsEmvAppliSelect>())
            return nullptr;
        return activeAs<PsEmvAppliSelect>();
    }
    // The list alone, in a table with room for `rows` rows of 44 points.
    PsEmvAppliSelect* showList(const QStringList& labels, int rows) {
        auto list = std::make_shared<PsEmvAppliSelect>();
        list->appliList = labels;
        list->view();
        list->appliListTable->setProperty("rowHeight", 44);
        list->appliListTable->setFixedHeight(44 * rows);
        SelectNextScene::pushWhenIdle(changer(), list);
        return waitFor<PsEmvAppliSelect>() ? activeAs<PsEmvAppliSelect>() : nullptr;
    }
};

} // namespace

TEST(PsEmvAppliSelectRows, ApplicationsRaisedToFillTheTable) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double height, rowHeight;
        int applications, rows;
    } cases[] = {
        {300, 44, 2, 6}, {300, 44, 12, 12}, {308, 44, 0, 7},       {307, 44, 0, 6},
        {0, 44, 2, 2},   {300, 0, 2, 2},    {300, -5, 2, 2},       {300, nan, 2, 2},
        {nan, 44, 2, 2}, {inf, 44, 2, 2},   {1e300, 1e-300, 3, 3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PsEmvAppliSelect::rowsToFill(c.height, c.rowHeight, c.applications), c.rows)
            << c.height << " / " << c.rowHeight << " with " << c.applications;
}

TEST_F(IposAppliSelectTest, ApplicationRowsThenEmptyRowsThatTakeNoTap) {
    const struct {
        int applications;
        int rows;
    } cases[] = {{2, 7}, {12, 12}};
    for (const auto& c : cases) {
        restart();
        QStringList labels;
        for (int i = 0; i < c.applications; ++i)
            labels << QStringLiteral("APP %1").arg(i);
        PsEmvAppliSelect* list = showList(labels, 7);
        ASSERT_TRUE(list);
        drainEvents();
        ASSERT_EQ(list->appliListTable->numberOfRows(), c.rows) << c.applications;
        for (int i = 0; i < c.rows; ++i) {
            const bool application = i < c.applications;
            ASSERT_TRUE(row(list, i)) << i;
            EXPECT_EQ(row(list, i)->textLabel()->text(), application ? labels.at(i) : QString());
            EXPECT_EQ(row(list, i)->separatorErase(), !application) << i;
            EXPECT_EQ(row(list, i)->isEnabled(), application) << i;
        }
        if (c.applications == 2) {
            EXPECT_FALSE(test::tryTap(row(list, 5)));
            drainEvents();
            EXPECT_TRUE(reader->calls.isEmpty()) << "an empty row chooses nothing";
            EXPECT_TRUE(activeAs<PsEmvAppliSelect>());
        }
    }
}

TEST_F(IposAppliSelectTest, ChoosingSendsTheIndexClosesTheListThenShowsTheOverlay) {
    PsEmvAppliSelect* list = askForApplication({"VISA CREDIT", "VISA DEBIT"});
    ASSERT_TRUE(list);
    EXPECT_EQ(list->titlebarTitle->text(), localizedString("Title_SelectICAppGuide"));
    EXPECT_EQ(list->cancelButton->text(), localizedString("APP_TR_stop"));
    EXPECT_FALSE(isNetworkOverlayShown());
    grabToPng(window.get(), "ipos_application_list_phone");
    tap(row(list, 1));
    EXPECT_EQ(reader->calls, QStringList{"select 1"});
    ASSERT_TRUE(waitFor<PsCardRead>());
    EXPECT_TRUE(runUntil([] { return isNetworkOverlayShown(); }));
}

TEST_F(IposAppliSelectTest, LosingTheReaderEndsThePaymentOnce) {
    // Another call may configure the other reader while the list shows: the
    // list still follows the iPos it was shown with.
    for (const CardReaderType configuredSince : {CardReaderType::iPos, CardReaderType::MP200}) {
        SCOPED_TRACE(configuredSince == CardReaderType::iPos ? "iPos" : "MP200 configured since");
        restart();
        ASSERT_TRUE(askForApplication({"VISA CREDIT", "VISA DEBIT"}));
        PcHttpConfig::instance().setCardReaderType(configuredSince);
        reader->present = false;
        adapter->onRequestMposDisconnected();
        ASSERT_TRUE(answerAlert(localizedString("CardReaderIsBusy"), localizedString("kq_t_006")));
        ASSERT_TRUE(waitFor<PsPaymentFailure>());
        const PmTransactionEntity& session = PmTransactionEntity::instance();
        EXPECT_EQ(session.iPosTransactionResult, TransactionResult::DeviceError);
        EXPECT_EQ(session.transactionErrorCode, QStringLiteral("5003"));
        EXPECT_EQ(session.errorMessage, localizedString("CardReaderIsBusy"));
        EXPECT_EQ(reader->calls, QStringList{"reset"});
        drainEvents();
        EXPECT_FALSE(PcAlertControllerManager::isShowingAlert()) << "the scene below said nothing";
        PcHttpConfig::instance().setCardReaderType(CardReaderType::iPos);
    }
}

// Stop on the list the card scene showed goes through the scene's wind-up,
// as its Cancel does: the list closes, the reader is reset, and the payment
// ends stopped.
TEST_F(IposAppliSelectTest, StopResetsTheReaderThroughTheCardSceneAndEndsStopped) {
    PsEmvAppliSelect* list = askForApplication({"VISA CREDIT", "VISA DEBIT"});
    ASSERT_TRUE(list);
    reader->calls.clear();
    tap(list->cancelButton);
    ASSERT_TRUE(waitFor<PsPaymentFailure>());
    EXPECT_EQ(reader->calls, QStringList({"reset"}));
    const PmTransactionEntity& session = PmTransactionEntity::instance();
    EXPECT_EQ(session.transactionErrorCode, QStringLiteral("9001"));
    EXPECT_EQ(session.errorMessage, localizedString("TransactionCanceled"));
}

// The reader lost right behind the list's Stop, while the reset the Stop
// started runs and the list is still on its way out: the reading was called
// off, so its loss is no news; the payment ends stopped, with no alert.
TEST_F(IposAppliSelectTest, ReaderLostAfterStopShowsNothingOfTheLoss) {
    PsEmvAppliSelect* list = askForApplication({"VISA CREDIT", "VISA DEBIT"});
    ASSERT_TRUE(list);
    reader->holdResets = true;
    tap(list->cancelButton);
    reader->present = false;
    adapter->onRequestMposDisconnected();
    drainEvents();
    EXPECT_FALSE(PcAlertControllerManager::isShowingAlert()) << "the loss was told";
    reader->holdResets = false;
    reader->finishResets();
    ASSERT_TRUE(waitFor<PsPaymentFailure>());
    EXPECT_FALSE(PcAlertControllerManager::isShowingAlert()) << "the loss was told";
    const PmTransactionEntity& session = PmTransactionEntity::instance();
    EXPECT_EQ(session.transactionErrorCode, QStringLiteral("9001"));
    EXPECT_EQ(session.errorMessage, localizedString("TransactionCanceled"));
}

// The reader asks for the application and is lost before the list could
// show (the list waits for the waiting overlay to go): the reading has
// ended, so the list never shows, over the failure or anywhere else.
TEST_F(IposAppliSelectTest, AListAskedForByAReadingThatHasEndedNeverShows) {
    ASSERT_TRUE(inChipDialogue());
    adapter->onRequestSelectEmvApp({"VISA CREDIT", "VISA DEBIT"});
    reader->present = false;
    adapter->onRequestMposDisconnected();
    ASSERT_TRUE(answerAlert(localizedString("CardReaderError_TransactionFail"),
                            localizedString("kq_t_006")));
    ASSERT_TRUE(waitFor<PsPaymentFailure>());
    drainEvents();
    EXPECT_TRUE(activeAs<PsPaymentFailure>());
    EXPECT_EQ(changer()->findScene(PsEmvAppliSelect::staticMetaObject).first, nullptr)
        << "a list of a reading that had ended";
}

// The reader times out (a retry) or errs (a failure) while the list it
// asked for is still on its way in: the list, called off with the reading,
// does not stay, neither under the ending's alert nor after it, and Start
// is offered after the retry.
TEST_F(IposAppliSelectTest, AListCalledOffOnItsWayInDoesNotStay) {
    const struct {
        const char* name;
        ErrorPrefix error;
        const char* alertKey;
        bool retry;
    } cases[] = {
        {"time-out", ErrorPrefix::Timeout, "IPOS_TIMEOUT", true},
        {"reader's error", ErrorPrefix::Unknown, "IPOS_UNKNOWN", false},
    };
    const auto listThere = [this] {
        return changer()->findScene(PsEmvAppliSelect::staticMetaObject).first != nullptr;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        ASSERT_TRUE(inChipDialogue());
        adapter->onRequestSelectEmvApp({"VISA CREDIT", "VISA DEBIT"});
        ASSERT_TRUE(runUntil([&] { return listThere() && changer()->isAnimating(); }));
        reader->holdResets = true;
        adapter->onError(c.error);
        // The reset is out: the list's way in has long ended.
        runUntil([&] { return !changer()->isAnimating() && !listThere(); });
        EXPECT_FALSE(listThere()) << "a list of a reading that had ended, during its reset";
        reader->holdResets = false;
        reader->finishResets();
        ASSERT_TRUE(answerAlert(localizedString(c.alertKey), localizedString("kq_t_006")));
        if (c.retry) {
            ASSERT_TRUE(runUntil([this] { return startEnabled(); }));
        } else {
            ASSERT_TRUE(waitFor<PsPaymentFailure>());
        }
        drainEvents();
        EXPECT_FALSE(listThere()) << "a list of a reading that had ended";
    }
}

// The chip's authorisation refused with a code that offers the card again:
// the reader asks for the application during the reset that follows, and
// after it. That reading is over: no list shows, and Start is offered.
TEST_F(IposAppliSelectTest, AListAskedForAfterARetryRefusalNeverShows) {
    for (const char* code : {"104", "201"}) {
        SCOPED_TRACE(code);
        restart();
        gateway.setCommandScript(TransactionCommandType::EmvAuthorize,
                                 [code](const sim::RecordedRequest&) { return refusal(code); });
        ASSERT_TRUE(showCardRead());
        start();
        reader->holdResets = true;
        insertChip();
        ASSERT_TRUE(runUntil([this] { return !reader->heldResets.empty(); }));
        adapter->onRequestSelectEmvApp({"VISA CREDIT", "VISA DEBIT"});
        reader->holdResets = false;
        reader->finishResets();
        ASSERT_TRUE(runUntil([this] { return startEnabled(); }));
        adapter->onRequestSelectEmvApp({"VISA CREDIT", "VISA DEBIT"});
        // What waits for the overlay to go runs in order: the lists first.
        bool flushed = false;
        closeNetworkIndicatorWhenShown([&flushed] { flushed = true; });
        ASSERT_TRUE(runUntil([&flushed] { return flushed; }));
        drainEvents();
        EXPECT_TRUE(activeAs<PsCardRead>());
        EXPECT_EQ(changer()->findScene(PsEmvAppliSelect::staticMetaObject).first, nullptr)
            << "a list of a reading that was over";
        EXPECT_EQ(reader->count("select 0") + reader->count("select 1"), 0);
    }
}

namespace {
class IposCardReadPadTest : public IposAppliSelectTest {
protected:
    IposCardReadPadTest() { idiom = UserInterfaceIdiom::Pad; }
};
} // namespace

TEST_F(IposCardReadPadTest, TabletLayoutsShowTheSameStates) {
    reader->present = false;
    ASSERT_TRUE(showCardRead());
    EXPECT_EQ(scene()->cardReadLabel->text(), localizedString("Text_008_6"));
    grabToPng(window.get(), "ipos_cardread_no_reader_pad");

    reader->present = true;
    adapter->onRequestMposDisconnected();
    adapter->onRequestMposConnected();
    ASSERT_TRUE(startEnabled());
    grabToPng(window.get(), "ipos_cardread_ready_pad");

    start();
    ASSERT_TRUE(runUntil([] { return !isNetworkOverlayShown(); }));
    EXPECT_EQ(scene()->cardReadLabel->text(), localizedString("Text_008_3"));
    grabToPng(window.get(), "ipos_cardread_waiting_pad");

    adapter->onDoTradeResult(6, {});
    ASSERT_TRUE(runUntil([this] { return startEnabled(); }));
    grabToPng(window.get(), "ipos_cardread_retry_text_pad");

    restart();
    PsEmvAppliSelect* list = askForApplication({"VISA CREDIT", "VISA DEBIT", "INTERLINK"});
    ASSERT_TRUE(list);
    EXPECT_GE(list->appliListTable->numberOfRows(), 3);
    grabToPng(window.get(), "ipos_application_list_pad");
}
