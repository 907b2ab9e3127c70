/*
 * Drives the check-list scene with taps, as a user would, and checks what its close callback is
 * handed. A builder puts the scene over an empty caller scene; after the transition the tests tap
 * rows or buttons and leave by save, back or cancel. The callback receives copies of the rows and
 * writes its findings into objects local to the test, which therefore have to live until the scene
 * closes.
 */
#include "EntryFixture.h"

#include "model/PcLanguageManager.h"
#include "model/PmTransactionEntity.h"
#include "scenes/framework/PpSelectorItemWithCheckCell.h"
#include "scenes/framework/UIImageExtension.h"
#include "scenes/payment/PsConditionSelect.h"
#include "scenes/payment/PsPaymentMethodSelect.h"
#include "support/TestSupport.h"

using namespace zorv;
using namespace zorv::test;

namespace {

using Item = PsConditionSelect::AnyItem;
using Items = std::vector<std::shared_ptr<Item>>;

// A caller's own row kind that carries a number.
class NumberedItem : public Item {
public:
    NumberedItem(const QString& text, bool checked, int number)
        : Item(text, checked), number(number) {}
    // Builds a NumberedItem and not a plain Item, so a copy made through the base pointer keeps
    // its number and its kind. The callback for numbered rows depends on that kind.
    std::shared_ptr<Item> clone() const override {
        return std::make_shared<NumberedItem>(text(), checked, number);
    }
    int number;
};

struct Closed {
    int calls = 0;
    std::vector<bool> checks;
    std::vector<QString> texts;
    bool saved = false;
};

class ConditionSelectTest : public EntryTest {
protected:
    // The base SetUp must come first, because show() puts the caller into the window created
    // there.
    void SetUp() override {
        EntryTest::SetUp();
        caller = std::make_shared<BsSceneBase>();
        show(caller);
    }
    PsConditionSelect* shown() const { return topAs<PsConditionSelect>(); }
    void tapRow(int row) { tap(shown()->tableView()->cellForRow(row)); }
    // Reads the ticks from the images in the cells, not from the rows' `checked` flags, so the
    // tests compare what is on the screen. A row counts as ticked only when its mark has the
    // pixels of the checked image.
    std::vector<bool> ticks() const {
        std::vector<bool> out;
        TableView* table = shown()->tableView();
        for (int i = 0; i < table->numberOfRows(); ++i) {
            auto* cell = qobject_cast<PpSelectorItemWithCheckCell*>(table->cellForRow(i));
            out.push_back(
                showsImage(cell->checkMarkImage(), UIImageExtension::checkmarkImage(true)));
        }
        return out;
    }
    // T cannot be deduced from the argument, so callers name it, as in recorder<Item>(closed).
    // Both lists are cleared on each call and hold the rows of one close, while `calls` adds up.
    template <typename T> static auto recorder(Closed& into) {
        return [&into](const std::vector<std::shared_ptr<T>>& rows, bool saved) {
            ++into.calls;
            into.saved = saved;
            into.checks.clear();
            into.texts.clear();
            for (const auto& row : rows) {
                into.checks.push_back(row->checked);
                into.texts.push_back(row->text());
            }
        };
    }
    std::shared_ptr<BsSceneBase> caller;
};

Items abc(bool bChecked) {
    return {std::make_shared<Item>("A", false), std::make_shared<Item>("B", bChecked),
            std::make_shared<Item>("C", false)};
}

} // namespace

// Single choice is what the builder gives when setCanMultiSelected is not called. B starts ticked;
// tapping C turns {false, true, false} into {false, false, true}, and tapping C again changes
// nothing.
TEST_F(ConditionSelectTest, SingleChoiceKeepsExactlyOneTick) {
    const Items rows = abc(true);
    Closed closed;
    PsConditionSelect::AnyBuilder<Item>()
        .setTitle("<b>Size</b>")
        .setItems(rows)
        .setOnClosed(recorder<Item>(closed))
        .show(caller.get(), std::make_shared<PsConditionSelect>(),
              BcSceneChangerTransitionStyle::PagingRightToLeft);
    ASSERT_TRUE(waitIdle());
    ASSERT_NE(shown(), nullptr);
    EXPECT_EQ(shown()->titleberTitle()->text(), "<b>Size</b>");
    EXPECT_EQ(shown()->titleberTitle()->textFormat(), Qt::PlainText) << "shown as typed";
    EXPECT_EQ(ticks(), (std::vector<bool>{false, true, false}));
    tapRow(2);
    EXPECT_EQ(ticks(), (std::vector<bool>{false, false, true}));
    tapRow(2);
    EXPECT_EQ(ticks(), (std::vector<bool>{false, false, true})) << "a tick stays";
    grab(window.get(), "PsConditionSelect-single-en-phone");
    EXPECT_EQ(closed.calls, 0);

    tapAndSettle(shown()->saveButton());
    EXPECT_EQ(closed.calls, 1);
    EXPECT_TRUE(closed.saved);
    EXPECT_EQ(closed.checks, (std::vector<bool>{false, false, true}));
    EXPECT_EQ(closed.texts, (std::vector<QString>{"A", "B", "C"}));
    EXPECT_EQ(top(), caller.get());
    // The callback saw B unticked and C ticked, yet these objects still have the ticks they were
    // built with: the edits went to copies.
    EXPECT_TRUE(rows[1]->checked) << "the caller's rows are untouched";
    EXPECT_FALSE(rows[2]->checked);
}

// Leaving by the back button still calls the callback with the edited ticks, but with `saved`
// false, so a caller has to look at that flag before taking the rows over. Two taps on A cancel
// out; one more on A and one on C give {true, false, true}.
TEST_F(ConditionSelectTest, MultipleChoiceTogglesAndReturnReportsUnsaved) {
    const Items rows = abc(false);
    Closed closed;
    PsConditionSelect::AnyBuilder<Item>()
        .setItems(rows)
        .setCanMultiSelected(true)
        .setOnClosed(recorder<Item>(closed))
        .show(caller.get(), std::make_shared<PsConditionSelect>(),
              BcSceneChangerTransitionStyle::SlideRightToLeft);
    ASSERT_TRUE(waitIdle());
    tapRow(0);
    tapRow(0);
    EXPECT_EQ(ticks(), (std::vector<bool>{false, false, false}));
    tapRow(0);
    tapRow(2);
    EXPECT_EQ(ticks(), (std::vector<bool>{true, false, true}));
    tapAndSettle(shown()->view()->findChild<Button*>("backButton"));
    EXPECT_EQ(closed.calls, 1);
    EXPECT_FALSE(closed.saved);
    EXPECT_EQ(closed.checks, (std::vector<bool>{true, false, true}));
    EXPECT_FALSE(rows[0]->checked);
}

TEST_F(ConditionSelectTest, CancelEndsThePaymentWithoutACallback) {
    Closed closed;
    PsConditionSelect::AnyBuilder<Item>()
        .setItems(abc(false))
        .setOnClosed(recorder<Item>(closed))
        .show(caller.get(), std::make_shared<PsConditionSelect>(),
              BcSceneChangerTransitionStyle::SlideRightToLeft);
    ASSERT_TRUE(waitIdle());
    // Cancel ends the whole payment and not just this scene: the status goes into the shared
    // session and the callback is skipped.
    tapAndSettle(shown()->view()->findChild<Button*>("cancelButton"));
    EXPECT_EQ(closed.calls, 0);
    EXPECT_EQ(PmTransactionEntity::instance().sdkPaymentFinishStatus.get(), "Cancel");
}

// Without setItems the table has no rows, yet save still calls back, with an empty list. The count
// of one matters here, because `checks` would also be empty had the callback never run.
TEST_F(ConditionSelectTest, EmptyListsAndNoCallbackOnlyClose) {
    Closed closed;
    PsConditionSelect::AnyBuilder<Item>()
        .setOnClosed(recorder<Item>(closed))
        .show(caller.get(), std::make_shared<PsConditionSelect>(),
              BcSceneChangerTransitionStyle::SlideRightToLeft);
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(shown()->tableView()->numberOfRows(), 0);
    tapAndSettle(shown()->saveButton());
    EXPECT_EQ(closed.calls, 1);
    EXPECT_TRUE(closed.saved);
    EXPECT_TRUE(closed.checks.empty());

    PsConditionSelect::AnyBuilder<Item>()
        .setItems(abc(false))
        .show(caller.get(), std::make_shared<PsConditionSelect>(),
              BcSceneChangerTransitionStyle::SlideRightToLeft);
    ASSERT_TRUE(waitIdle());
    tapAndSettle(shown()->saveButton());
    EXPECT_EQ(top(), caller.get());
}

TEST_F(ConditionSelectTest, TheCallbackGetsOnlyRowsOfTheCallersKind) {
    // A plain row among numbered ones: its copy is not a numbered row.
    std::vector<std::shared_ptr<NumberedItem>> numbered{
        std::make_shared<NumberedItem>("one", false, 1),
        std::make_shared<NumberedItem>("two", true, 2)};
    std::vector<std::pair<int, bool>> got;
    PsConditionSelect::AnyBuilder<NumberedItem> builder;
    builder.setItems(numbered).setOnClosed(
        [&](const std::vector<std::shared_ptr<NumberedItem>>& rows, bool) {
            for (const auto& row : rows)
                got.emplace_back(row->number, row->checked);
        });
    // Done after setItems because begin() + 1 needs at least one row in the list. The table then
    // shows one, plain, two, while the callback gets {1, false} and {2, true} in their old order.
    builder.argument->items.insert(builder.argument->items.begin() + 1,
                                   std::make_shared<Item>("plain", true));
    builder.show(caller.get(), std::make_shared<PsConditionSelect>(),
                 BcSceneChangerTransitionStyle::SlideRightToLeft);
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(shown()->tableView()->numberOfRows(), 3);
    tapAndSettle(shown()->saveButton());
    EXPECT_EQ(got, (std::vector<std::pair<int, bool>>{{1, false}, {2, true}}));
}

TEST_F(ConditionSelectTest, WalletChoiceTitlesItselfAndHandsBackMethods) {
    const QList<PaymentMethod> wallets{PaymentMethod::payPay(), PaymentMethod::linePay(),
                                       PaymentMethod::alipay()};
    std::vector<std::shared_ptr<PsPaymentMethodSelect::Item>> rows;
    for (const PaymentMethod& wallet : wallets)
        rows.push_back(std::make_shared<PsPaymentMethodSelect::Item>(wallet, false));
    rows[0]->checked = true;

    // The rows above took their names in English, the language SetUp chose. Switching before
    // setItems lets the test tell the names on the screen from the names held by the caller's
    // rows.
    PcLanguageManager::instance().setCurrentLanguage(LanguageTypeInApp::JAPANESE);
    std::vector<PaymentMethod> chosen;
    bool savedFlag = false;
    PsPaymentMethodSelect::Builder builder;
    builder.setTitle("ignored").setItems(rows).setCanMultiSelected(false).setOnClosed(
        [&](const std::vector<std::shared_ptr<PsPaymentMethodSelect::Item>>& back, bool saved) {
            savedFlag = saved;
            for (const auto& row : back)
                if (row->checked)
                    chosen.push_back(row->paymentMethod);
        });
    builder.show(caller.get(), BcSceneChangerTransitionStyle::PagingRightToLeft);
    ASSERT_TRUE(waitIdle());
    ASSERT_NE(topAs<PsPaymentMethodSelect>(), nullptr);
    EXPECT_EQ(shown()->titleberTitle()->text(), localizedString("Text_029_3"));
    EXPECT_EQ(qobject_cast<PpSelectorItemWithCheckCell*>(shown()->tableView()->cellForRow(1))
                  ->languageName()
                  ->text(),
              PaymentMethod::linePay().name())
        << "names in the language current when the rows were handed over";
    // PayPay was ticked at the start, so this tap moves the single tick to the second row and
    // `chosen` ends with one method.
    tapRow(1);
    grab(window.get(), "PsPaymentMethodSelect-ja-phone");
    tapAndSettle(shown()->saveButton());
    EXPECT_TRUE(savedFlag);
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(chosen.front(), PaymentMethod::linePay());
    // The lambda switches back to English before it asks for the name, since name() depends on the
    // current language and the row was made in English.
    EXPECT_EQ(rows[0]->text(), [] {
        PcLanguageManager::instance().setCurrentLanguage(LanguageTypeInApp::ENGLISH);
        return PaymentMethod::payPay().name();
    }()) << "the caller's row keeps the name it was made with";
}
