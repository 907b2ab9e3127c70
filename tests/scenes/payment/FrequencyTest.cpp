/*
 * Opens the plan selection scene on a configured set of plans, then checks which buttons are
 * offered, where they sit and what a tap leads to. A test calls configure with plan codes per
 * payment method and then open, which puts the method into the session before the scene is built.
 * Results are read from three places: the widget geometry, the shared PmTransactionEntity session
 * and the scene on top after a tap. Scene changes take time, so taps and pops are followed by a
 * wait before anything is read.
 */
#include "EntryFixture.h"

#include "gateway/PcHttpConfig.h"
#include "model/PcLanguageManager.h"
#include "model/PmTransactionEntity.h"
#include "platform/ui/View.h"
#include "scenes/payment/PsPaymentFrequency.h"
#include "scenes/payment/PsPaymentTimesSelect.h"
#include "support/TestSupport.h"

#include <QApplication>

using namespace zorv;
using namespace zorv::test;

namespace {

class FrequencyTest : public EntryTest {
protected:
    // The local shared pointer ends with this call, so the returned raw pointer is good only while
    // the owner that show handed the scene to still holds it.
    PsPaymentFrequency* open(const PaymentMethod& method = PaymentMethod::credit()) {
        PmTransactionEntity::instance().paymentMethod = method;
        auto scene = std::make_shared<PsPaymentFrequency>();
        show(scene);
        return scene.get();
    }
    // Finds a button whether or not it is visible, which the hidden-button test relies on. Null
    // means that the scene has no entry for the plan at all.
    static Button* button(PsPaymentFrequency* scene, PaymentPlan plan) {
        for (const auto& entry : scene->planButtons())
            if (entry.plan == plan)
                return entry.button;
        return nullptr;
    }
    // The plans whose buttons can be seen and pressed, top to bottom.
    static std::vector<PaymentPlan> offered(PsPaymentFrequency* scene) {
        // The y coordinate comes first in the pair so that a plain sort gives the order on screen:
        // (120, Revolving) and (40, Lump) come out as Lump, Revolving.
        std::vector<std::pair<int, PaymentPlan>> shown;
        // Both conditions must hold: a button that is opaque but disabled, or enabled but fully
        // transparent, does not count as offered.
        for (const auto& entry : scene->planButtons())
            if (view::alpha(entry.button) > 0 && view::isUserInteractionEnabled(entry.button))
                shown.emplace_back(entry.button->mapTo(scene->view(), QPoint()).y(), entry.plan);
        std::sort(shown.begin(), shown.end());
        std::vector<PaymentPlan> plans;
        for (const auto& [y, plan] : shown)
            plans.push_back(plan);
        return plans;
    }
};

using P = PaymentPlan;

} // namespace

TEST_F(FrequencyTest, ButtonsOfPlansLeftOutDisappearAndTheRestClose) {
    struct Case {
        const char* name;
        std::vector<std::pair<QString, QList<qint64>>> plans;
        std::vector<PaymentPlan> shown;
    };
    // The codes map to buttons as 10 Lump, 21 LumpWithBonus, 23 MonthWithBonus, 61 Installment and
    // 80 Revolving. Codes 22 and 34 have no button here, so a definition holding just those leaves
    // the column empty.
    const std::vector<Case> cases{
        {"lump and revolving", {{"10", {}}, {"80", {}}}, {P::Lump, P::Revolving}},
        {"no lump plans", {{"23", {}}, {"61", {3}}}, {P::MonthWithBonus, P::Installment}},
        {"all five",
         {{"10", {}}, {"21", {}}, {"23", {}}, {"61", {3}}, {"80", {}}},
         {P::Lump, P::LumpWithBonus, P::MonthWithBonus, P::Installment, P::Revolving}},
        {"only plans without buttons", {{"22", {}}, {"34", {}}}, {}},
    };
    for (const Case& c : cases) {
        configure({{"001", c.plans}});
        PsPaymentFrequency* scene = open();
        EXPECT_EQ(offered(scene), c.shown) << c.name;
        if (c.shown.empty())
            continue;
        // Packed from the column's top, each offered button its own spacing
        // below the one before: no empty slot where a hidden one was.
        const auto& entries = scene->planButtons();
        // Starts at the top edge of the column that holds the buttons. The first entry serves only
        // to reach that parent, so it does not matter that its own button may be hidden, as in the
        // case without lump plans.
        int bottom = entries.front().button->parentWidget()->mapTo(scene->view(), QPoint()).y();
        for (PaymentPlan plan : c.shown) {
            const auto entry = std::find_if(entries.begin(), entries.end(),
                                            [&](const auto& e) { return e.plan == plan; });
            Button* b = entry->button;
            // With a column top of 100, a spacing of 12 and a height of 50, the first button must
            // sit at 112 and the next spacing counts from 162. Both sides use the scene view's
            // coordinates.
            EXPECT_EQ(b->mapTo(scene->view(), QPoint()).y(), bottom + entry->upper.constant())
                << c.name;
            // Bounds the spacing itself. Without this, a constant as large as a hidden button's
            // slot would satisfy the equality above and still leave a visible gap.
            EXPECT_LE(entry->upper.constant(), 12) << c.name;
            EXPECT_GE(entry->upper.constant(), 0) << c.name;
            bottom = b->mapTo(scene->view(), QPoint()).y() + b->height();
        }
        if (c.shown.size() == 2 && c.shown.front() == P::Lump)
            grab(window.get(), "PsPaymentFrequency-lump-revolving-en-phone");
    }
}

TEST_F(FrequencyTest, HiddenButtonsTakeNoTap) {
    configure({{"001", {{"10", {}}, {"80", {}}}}});
    PsPaymentFrequency* scene = open();
    // These are the plans missing from the configuration; their buttons still exist and have a
    // geometry, so a point inside each can be probed.
    for (PaymentPlan plan : {P::LumpWithBonus, P::MonthWithBonus, P::Installment}) {
        Button* hidden = button(scene, plan);
        const QPoint middle = hidden->mapTo(scene->view(), hidden->rect().center());
        // Hit testing at the hidden button's centre has to find the Lump button. That shows two
        // things at once: the hidden button lets the point through, and it has collapsed onto the
        // place of an offered one.
        QWidget* hit = scene->view()->childAt(middle);
        EXPECT_NE(hit, hidden) << "a finger there reaches what lies under it";
        EXPECT_EQ(hit, button(scene, P::Lump));
        // Keeps the keyboard from reaching a button that cannot be seen.
        EXPECT_EQ(hidden->focusPolicy(), Qt::NoFocus);
    }
}

TEST_F(FrequencyTest, WithoutADefinitionAllFiveAreOffered) {
    // Only 010 is defined while the scene opens for credit, whose plans are under 001. A method
    // without a definition falls back to the full set of buttons instead of an empty column.
    configure({{"010", {{"10", {}}}}});
    PsPaymentFrequency* scene = open();
    EXPECT_EQ(offered(scene).size(), 5u);
    for (const auto& entry : scene->planButtons())
        EXPECT_EQ(entry.button->text(), PaymentPlans::displayText(entry.plan));
    EXPECT_EQ(scene->view()->findChild<QLabel*>("labelCaption")->text(),
              localizedString("Text_006_1"));
}

TEST_F(FrequencyTest, PlansComeFromTheMergedCardDefinitionOnlyForCardOnAThreeWayMp200) {
    configure({{"001", {{"10", {}}}}, {"010", {{"80", {}}}}, {"002", {{"21", {}}}}});
    struct Case {
        const char* name;
        bool threeWay;
        CardReaderType reader;
        PaymentMethod method;
        std::vector<PaymentPlan> shown;
    };
    // Merging joins the plans of 001 and 010, giving Lump and Revolving. If the three-way flag,
    // the MP200 or the card method is absent, the method's own definition counts alone: 001 gives
    // Lump, and UnionPay reads 002 and gives LumpWithBonus.
    const std::vector<Case> cases{
        {"three-way MP200 card",
         true,
         CardReaderType::MP200,
         PaymentMethod::credit(),
         {P::Lump, P::Revolving}},
        {"three-way iPos card", true, CardReaderType::iPos, PaymentMethod::credit(), {P::Lump}},
        {"MP200 without three-way",
         false,
         CardReaderType::MP200,
         PaymentMethod::credit(),
         {P::Lump}},
        {"three-way MP200 UnionPay",
         true,
         CardReaderType::MP200,
         PaymentMethod::unionPay(),
         {P::LumpWithBonus}},
    };
    for (const Case& c : cases) {
        PcHttpConfig::instance().setCardThreeWay(c.threeWay);
        PcHttpConfig::instance().setCardReaderType(c.reader);
        EXPECT_EQ(offered(open(c.method)), c.shown) << c.name;
    }
}

TEST_F(FrequencyTest, EachPlanStoresItselfAndOpensItsScene) {
    configure({{"001", {{"10", {}}, {"21", {}}, {"23", {}}, {"61", {3, 6, 10}}, {"80", {}}}}});
    struct Case {
        PaymentPlan plan;
        const char* next;
    };
    for (const Case& c : {Case{P::Lump, "PsCardRead"}, Case{P::LumpWithBonus, "PsCardRead"},
                          Case{P::Revolving, "PsCardRead"}, Case{P::MonthWithBonus, "months"},
                          Case{P::Installment, "counts"}}) {
        PsPaymentFrequency* scene = open();
        tapAndSettle(button(scene, c.plan));
        EXPECT_EQ(PmTransactionEntity::instance().paymentPlan, c.plan);
        if (QString(c.next) == "PsCardRead") {
            ASSERT_NE(topStandIn(), nullptr) << c.next;
            EXPECT_EQ(topStandIn()->kind, c.next);
            continue;
        }
        auto* times = topAs<PsPaymentTimesSelect>();
        ASSERT_NE(times, nullptr);
        EXPECT_EQ(times->selectMonthOrTimes, QString(c.next) == "months");
        // The month list is 1 to 12 although plan 23 is configured with an empty list; the
        // instalment counts are exactly those given with plan 61.
        EXPECT_EQ(times->selectionElements,
                  QString(c.next) == "months"
                      ? QList<qint64>({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12})
                      : QList<qint64>({3, 6, 10}));
    }
}

TEST_F(FrequencyTest, ANewPlanChoiceForgetsTheMonthOfAnEarlierOne) {
    configure({{"001", {{"10", {}}, {"23", {}}, {"61", {3, 6}}}}});
    PmTransactionEntity& session = PmTransactionEntity::instance();
    PsPaymentFrequency* scene = open();
    tapAndSettle(button(scene, P::MonthWithBonus));
    auto* months = topAs<PsPaymentTimesSelect>();
    ASSERT_NE(months, nullptr);
    // Rows count from zero, so row 5 of the months 1 to 12 is month 6, which ends up as the 06 in
    // 23F06.
    tap(months->tableForSelector()->cellForRow(5));
    tapAndSettle(months->buttonSubmit());
    EXPECT_EQ(session.jpoCode(), "23F06");

    // Each pop has to finish before the next starts, hence a wait after each. The same scene
    // object must come back on top, since its buttons are used again below.
    changer->popScene(); // back from card reading
    ASSERT_TRUE(waitIdle());
    changer->popScene(); // back from the month list
    ASSERT_TRUE(waitIdle());
    ASSERT_EQ(top(), scene);
    tapAndSettle(button(scene, P::Installment));
    auto* counts = topAs<PsPaymentTimesSelect>();
    ASSERT_NE(counts, nullptr);
    // Row 0 of the counts 3 and 6 is 3, giving 61C03. The month 6 picked earlier must not show up
    // in the code.
    tap(counts->tableForSelector()->cellForRow(0));
    tapAndSettle(counts->buttonSubmit());
    EXPECT_EQ(session.jpoCode(), "61C03");

    changer->popScene();
    ASSERT_TRUE(waitIdle());
    changer->popScene();
    ASSERT_TRUE(waitIdle());
    // Lump has neither month nor count, so its code is the bare 10, with nothing left over from
    // the two choices before.
    tapAndSettle(button(scene, P::Lump));
    EXPECT_EQ(session.paymentPlan, P::Lump);
    EXPECT_EQ(session.jpoCode(), "10");
}
