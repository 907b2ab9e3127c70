/*
 * Drives the selection scene in its two modes, months and counts, and checks its rows, its mark,
 * its titles and what the submit button stores or refuses. Tests show a scene through open(), read
 * the rows back from the table's cells and tap them as a user would. The result lands in the
 * PmTransactionEntity singleton, so tests that check for unwanted writes seed its fields before
 * opening the scene and compare them after submit.
 */
#include "EntryFixture.h"

#include "model/PcLanguageManager.h"
#include "model/PmTransactionEntity.h"
#include "platform/foundation/StringTable.h"
#include "platform/ui/AlertController.h"
#include "scenes/framework/PcAlertControllerManager.h"
#include "scenes/framework/PpAlertViewController.h"
#include "scenes/framework/PpSelectorItemWithCheckCell.h"
#include "scenes/framework/UIImageExtension.h"
#include "scenes/payment/PsPaymentTimesSelect.h"
#include "support/TestSupport.h"

#include <QPixmap>

using namespace zorv;
using namespace zorv::test;

namespace {

class TimesSelectTest : public EntryTest {
protected:
    // The mode and the counts are set before show(), so the scene has them when it appears. The
    // local shared_ptr ends at return, so the raw pointer is good only while the shown scene is
    // held elsewhere.
    PsPaymentTimesSelect* open(bool months, const QList<qint64>& counts) {
        auto scene = std::make_shared<PsPaymentTimesSelect>();
        scene->selectMonthOrTimes = months;
        scene->selectionElements = counts;
        show(scene);
        return scene.get();
    }
    // The cast gives null for a cell of another class and the callers use the result unchecked, so
    // i has to be a row the table has.
    static PpSelectorItemWithCheckCell* row(PsPaymentTimesSelect* scene, int i) {
        return qobject_cast<PpSelectorItemWithCheckCell*>(scene->tableForSelector()->cellForRow(i));
    }
    static QStringList rowTexts(PsPaymentTimesSelect* scene) {
        QStringList texts;
        for (int i = 0; i < scene->tableForSelector()->numberOfRows(); ++i)
            texts << row(scene, i)->languageName()->text();
        return texts;
    }
    // Compares the picture shown with the ticked image, which tells rows apart only while the
    // ticked and unticked images differ. RowsOfBothModes asserts that first.
    static bool marked(PsPaymentTimesSelect* scene, int i) {
        return showsImage(row(scene, i)->checkMarkImage(), UIImageExtension::checkmarkImage(true));
    }
    // Collects every marked index instead of stopping at the first, so a comparison with {3} also
    // proves that no earlier choice kept its mark.
    static std::vector<int> markedRows(PsPaymentTimesSelect* scene) {
        std::vector<int> rows;
        for (int i = 0; i < scene->tableForSelector()->numberOfRows(); ++i)
            if (marked(scene, i))
                rows.push_back(i);
        return rows;
    }
};

} // namespace

TEST_F(TimesSelectTest, RowsOfBothModes) {
    ASSERT_NE(UIImageExtension::checkmarkImage(true), UIImageExtension::checkmarkImage(false));
    struct Case {
        const char* name;
        bool months;
        QList<qint64> given;
        QStringList rows;
    };
    QStringList months;
    // The month keys count from 1 while rows count from 0: row 0 is Text_017_1 and row 11 is
    // Text_017_12.
    for (int m = 1; m <= 12; ++m)
        months << localizedString("Text_017_" + QString::number(m));
    const QString format = localizedString("Text_016_1");
    // Without the placeholder the counts would have nowhere to appear, and the expected rows would
    // no longer show that each number reaches its row.
    ASSERT_TRUE(format.contains("%@"));
    // The first case passes two counts in month mode and still expects twelve rows, so the counts
    // must be ignored there. The last expects an empty table.
    const std::vector<Case> cases{
        {"twelve months over the creator's values", true, {3, 5}, months},
        {"counts fill the format",
         false,
         {3, 5, 10, 12},
         {StringTable::format(format, {"3"}), StringTable::format(format, {"5"}),
          StringTable::format(format, {"10"}), StringTable::format(format, {"12"})}},
        {"no counts", false, {}, {}},
    };
    for (const Case& c : cases) {
        PsPaymentTimesSelect* scene = open(c.months, c.given);
        EXPECT_EQ(rowTexts(scene), c.rows) << c.name;
        EXPECT_TRUE(markedRows(scene).empty()) << c.name;
    }
}

TEST_F(TimesSelectTest, OnlyTheLastChosenRowIsMarkedAndDoneStoresIt) {
    PmTransactionEntity& session = PmTransactionEntity::instance();
    // Seeded so that an unwanted write by the scene would show: the plan and the month must come
    // out of submit as they went in.
    session.paymentPlan = PaymentPlan::Installment;
    session.startMonth = 7;
    PsPaymentTimesSelect* scene = open(false, {3, 5, 10, 12});
    TableView* table = scene->tableForSelector();
    tap(row(scene, 1));
    EXPECT_EQ(markedRows(scene), std::vector<int>{1});
    // Row 3 is the fourth count given, 12, which is the value expected in installTimes after
    // submit.
    tap(row(scene, 3));
    EXPECT_EQ(markedRows(scene), std::vector<int>{3});
    tap(row(scene, 3));
    EXPECT_EQ(markedRows(scene), std::vector<int>{3}) << "choosing again does not un-choose";
    EXPECT_EQ(table->numberOfRows(), 4);
    grab(window.get(), "PsPaymentTimesSelect-counts-en-phone");

    tapAndSettle(scene->buttonSubmit());
    EXPECT_EQ(session.installTimes, 12);
    EXPECT_EQ(session.startMonth, 7) << "count mode leaves the month alone";
    EXPECT_EQ(session.paymentPlan, PaymentPlan::Installment);
    ASSERT_NE(topStandIn(), nullptr);
    EXPECT_EQ(topStandIn()->kind, "PsCardRead");

    // Going back must uncover the same scene object, hence the pointer comparison once the
    // transition has settled.
    changer->popScene();
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(top(), scene);
    EXPECT_EQ(markedRows(scene), std::vector<int>{3}) << "the earlier choice is still marked";
}

TEST_F(TimesSelectTest, MonthModeStoresTheMonthOnly) {
    PmTransactionEntity& session = PmTransactionEntity::instance();
    session.paymentPlan = PaymentPlan::MonthWithBonus;
    session.installTimes = 6;
    PsPaymentTimesSelect* scene = open(true, {});
    // Rows are zero-based and months are not: row 7 stands for month 8. The count seeded as 6 must
    // survive.
    tap(row(scene, 7));
    tapAndSettle(scene->buttonSubmit());
    EXPECT_EQ(session.startMonth, 8);
    EXPECT_EQ(session.installTimes, 6);
}

TEST_F(TimesSelectTest, DoneWithoutAChoiceAlertsAndStays) {
    // The refusal must be the same for rows that were never tapped and for a table with no rows to
    // tap.
    for (const QList<qint64>& counts : {QList<qint64>{3, 6}, QList<qint64>{}}) {
        PsPaymentTimesSelect* scene = open(false, counts);
        tap(scene->buttonSubmit());
        // An ASSERT, because the next check dereferences alertView().
        ASSERT_TRUE(
            runUntil([] { return PcAlertControllerManager::instance().alertView() != nullptr; }));
        EXPECT_EQ(PcAlertControllerManager::instance().alertView()->message(),
                  localizedString("Dialog_016"));
        if (counts.isEmpty())
            grab(window.get(), "PsPaymentTimesSelect-alert-en-phone");
        EXPECT_EQ(top(), scene);
        EXPECT_TRUE(made.empty());
        EXPECT_EQ(PmTransactionEntity::instance().installTimes, 0);
        // The alert must be gone before the next pass, or the wait for an alert there would be met
        // by this old one.
        PpAlertViewController::dismissAlert();
        ASSERT_TRUE(runUntil([] { return !PcAlertControllerManager::isShowingAlert(); }));
        ASSERT_TRUE(waitIdle());
    }
}

TEST_F(TimesSelectTest, TitleFollowsModeAndPlan) {
    struct Case {
        bool months;
        PaymentPlan plan;
        QString title;
        QString submit;
    };
    // The plan changes the title in month mode but not the button text, which the first two cases
    // share.
    const std::vector<Case> cases{
        {true, PaymentPlan::MonthWithBonus, localizedString("Title_017"),
         localizedString("Button_017_1")},
        {true, PaymentPlan::Installment, QStringLiteral("支払い開始月指定"),
         localizedString("Button_017_1")},
        {false, PaymentPlan::Installment, localizedString("Title_016"),
         localizedString("Button_016_1")},
    };
    for (const Case& c : cases) {
        // The plan is set before the scene opens, so the title can be chosen from it.
        PmTransactionEntity::instance().paymentPlan = c.plan;
        PsPaymentTimesSelect* scene = open(c.months, {3});
        EXPECT_EQ(scene->titlebarTitle()->text(), c.title);
        EXPECT_EQ(scene->buttonSubmit()->text(), c.submit);
    }
    // Keeps the first two cases distinct: with equal titles they could not show that the plan
    // matters.
    EXPECT_NE(localizedString("Title_017"), QStringLiteral("支払い開始月指定"));
}
