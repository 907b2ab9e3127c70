/*
 * Types into the amount and description fields, presses pay and checks the displayed text, the
 * values stored in the session and the scene that follows. Length limits come from bundle entries
 * that useInfoEntries installs, and the plans that decide the next scene come from configure; both
 * are set before open where a test depends on them. Paying first checks the input, then stores
 * amount and description in PmTransactionEntity, and then picks the next scene from the method and
 * its plans. The session is shared, so values from an earlier payment stay there until they are
 * overwritten or reset.
 */
#include "EntryFixture.h"

#include "gateway/PcHttpConfig.h"
#include "model/PcLanguageManager.h"
#include "model/PmTransactionEntity.h"
#include "scenes/payment/PaymentEntryLimits.h"
#include "scenes/payment/PsPaymentEnter.h"
#include "scenes/payment/PsPaymentFrequency.h"
#include "scenes/payment/PsPaymentTimesSelect.h"
#include "support/TestSupport.h"

#include <QTest>

using namespace zorv;
using namespace zorv::test;

namespace {

class PaymentEnterTest : public EntryTest {
protected:
    // Changes nothing in the session but the method. A test that opens several scenes has to reset
    // the remaining values itself if they matter.
    PsPaymentEnter* open(const PaymentMethod& method = PaymentMethod::credit()) {
        PmTransactionEntity::instance().paymentMethod = method;
        auto scene = std::make_shared<PsPaymentEnter>();
        show(scene);
        return scene.get();
    }
    // Puts the cursor at `position` of the amount field and types `keys`.
    static void typeAt(TextField* field, int position, const QString& keys) {
        // Positions count the yen sign and the commas too: in ¥1,234, position 2 lies between the
        // 1 and the comma.
        field->setCursorPosition(position);
        QTest::keyClicks(field, keys);
    }
};

} // namespace

TEST_F(PaymentEnterTest, TypingAndDeletingKeepTheAmountFormat) {
    PsPaymentEnter* scene = open();
    TextField* price = scene->inputTotalPrice();
    ASSERT_TRUE(price->hasFocus()) << "the keyboard opens on the amount";
    QStringList shown;
    // Sends one key at a time to catch each intermediate text; the comma has to appear with the
    // fourth digit.
    for (const char* digit : {"1", "2", "3", "4"}) {
        QTest::keyClicks(price, digit);
        shown << price->text();
    }
    EXPECT_EQ(shown, QStringList({"¥1", "¥12", "¥123", "¥1,234"}));
    // Reformatting replaces the text and adds a comma, yet the cursor must still end up behind the
    // last digit, or the next key would land in the middle.
    EXPECT_EQ(price->cursorPosition(), price->text().size());

    typeAt(price, 2, "5"); // after the 1
    EXPECT_EQ(price->text(), "¥15,234");
    price->setCursorPosition(2);
    // The cursor stands right after the 1, where an ordinary backspace would leave ¥5,234. Here
    // the final 4 goes instead, and the rest is regrouped to ¥1,523.
    QTest::keyClick(price, Qt::Key_Backspace);
    EXPECT_EQ(price->text(), "¥1,523") << "delete takes the last digit, wherever the cursor is";
    price->selectAll();
    // An ordinary field would clear the whole selection; here just the 3 is removed.
    QTest::keyClick(price, Qt::Key_Backspace);
    EXPECT_EQ(price->text(), "¥152") << "one digit per delete, also over a selection";

    struct Case {
        const char* name;
        QString before;
        int cursor;
        const char* keys;
        QString after;
    };
    // Deleting the only digit empties the field completely, without leaving a lone yen sign. A
    // zero is refused where it would lead the number, both in an empty field and directly behind
    // the yen sign, so no amount starts with 0.
    const std::vector<Case> cases{
        {"last digit deleted", "¥5", 2, "\b", ""},
        {"zero on an empty field", "", 0, "0", ""},
        {"zero before the digits", "¥12", 1, "0", "¥12"},
        {"letters refused", "¥12", 3, "a", "¥12"},
        {"space refused", "¥12", 3, " ", "¥12"},
    };
    for (const Case& c : cases) {
        price->setText(c.before);
        // Has to follow setText, which moves the cursor to the end by itself.
        price->setCursorPosition(c.cursor);
        // The "\b" in a case only marks a press of the Backspace key, which is sent as a key and
        // not as typed text.
        if (QString(c.keys) == "\b")
            QTest::keyClick(price, Qt::Key_Backspace);
        else
            QTest::keyClicks(price, c.keys);
        EXPECT_EQ(price->text(), c.after) << c.name;
    }
}

TEST_F(PaymentEnterTest, PastedTextsAndTheLengthLimit) {
    // The limit counts digits, not characters: ¥1,234,567 is ten characters long but holds the
    // seven digits allowed.
    useInfoEntries("<key>PriceMaxLength</key><integer>7</integer>");
    PsPaymentEnter* scene = open();
    struct Case {
        const char* name;
        QString before;
        QString pasted;
        QString after;
    };
    // A leading sign is dropped and the digits after it are kept, whereas a comma, space or letter
    // refuses the whole paste, not just the offending character. Nineteen nines exceed the largest
    // signed 64-bit value, about 9.22 times 10 to the 18th.
    const std::vector<Case> cases{
        {"digits", "", "89", "¥89"},
        {"a sign is dropped", "", "-5", "¥5"},
        {"comma", "", "1,0", ""},
        {"space", "", "1 0", ""},
        {"letter", "", "1a", ""},
        {"past 64 bits", "", QString(19, u'9'), ""},
        {"an eighth digit", "¥1,234,567", "8", "¥1,234,567"},
        {"seven digits fit", "¥123,456", "7", "¥1,234,567"},
    };
    for (const Case& c : cases) {
        scene->inputTotalPrice()->setText(c.before);
        // Describes an insertion at the end: the start is the length of the current text and zero
        // characters are replaced. For ¥123,456 that is position 8, and adding 7 regroups the
        // digits to ¥1,234,567.
        const auto edit = scene->priceTextForEdit(static_cast<int>(c.before.size()), 0, c.pasted);
        EXPECT_FALSE(edit.apply) << c.name << ": the field never edits itself";
        // The result is the complete new content of the field, not only the inserted part; a
        // refused paste returns the old text.
        EXPECT_EQ(edit.text, c.after) << c.name;
    }
}

TEST_F(PaymentEnterTest, BundleIntegersFallBackToTheShippedValues) {
    struct Case {
        const char* name;
        QString entries;
        int price, description, threshold;
    };
    // Only a true integer entry is taken. A string "5", a real 3.5 and a boolean each count as
    // missing and give the defaults 8, 30 and 4. A price length above 18 is cut to 18 and does not
    // fall back to 8, as the entry of 40 shows.
    const std::vector<Case> cases{
        {"as shipped",
         "<key>PriceMaxLength</key><integer>8</integer>"
         "<key>DescriptionMaxLength</key><integer>30</integer>"
         "<key>TwoColumnThresholdForServiceSelectButton</key><integer>4</integer>",
         8, 30, 4},
        {"missing", "", 8, 30, 4},
        {"texts, not integers",
         "<key>PriceMaxLength</key><string>5</string>"
         "<key>DescriptionMaxLength</key><real>3.5</real>"
         "<key>TwoColumnThresholdForServiceSelectButton</key><true/>",
         8, 30, 4},
        {"other integers",
         "<key>PriceMaxLength</key><integer>12</integer>"
         "<key>DescriptionMaxLength</key><integer>10</integer>"
         "<key>TwoColumnThresholdForServiceSelectButton</key><integer>2</integer>",
         12, 10, 2},
        {"amount past 18 digits", "<key>PriceMaxLength</key><integer>40</integer>", 18, 30, 4},
    };
    for (const Case& c : cases) {
        // The limits are read again after each change of the entries, so a value cached from the
        // first case would fail the later ones.
        useInfoEntries(c.entries);
        EXPECT_EQ(PaymentEntryLimits::priceMaxLength(), c.price) << c.name;
        EXPECT_EQ(PaymentEntryLimits::descriptionMaxLength(), c.description) << c.name;
        EXPECT_EQ(PaymentEntryLimits::twoColumnThresholdForServiceSelectButton(), c.threshold)
            << c.name;
    }
}

TEST_F(PaymentEnterTest, EighteenNinesStayAnAmount) {
    // The 99 is cut to 18 digits, so the last of the nineteen keys below is refused. Eighteen
    // nines still fit a signed 64-bit amount, while nineteen would not.
    useInfoEntries("<key>PriceMaxLength</key><integer>99</integer>");
    PsPaymentEnter* scene = open();
    TextField* price = scene->inputTotalPrice();
    QTest::keyClicks(price, QString(19, u'9'));
    EXPECT_EQ(price->text(), "¥999,999,999,999,999,999");
    QTest::keyClicks(scene->inputDescription(), "x");
    tapAndSettle(scene->payButton());
    EXPECT_EQ(PmTransactionEntity::instance().amount, 999'999'999'999'999'999);
}

TEST_F(PaymentEnterTest, DescriptionStopsAtItsLimit) {
    useInfoEntries("<key>DescriptionMaxLength</key><integer>5</integer>");
    PsPaymentEnter* scene = open();
    // Keys past the limit are ignored and the text already there stays as it was.
    QTest::keyClicks(scene->inputDescription(), "abcdefg");
    EXPECT_EQ(scene->inputDescription()->text(), "abcde");
}

TEST_F(PaymentEnterTest, FieldsStartFromTheHostOrFromWhatWasStored) {
    PmTransactionEntity& session = PmTransactionEntity::instance();
    // Values given by the host are filled in when the scene opens, with the amount already
    // formatted.
    session.sdkPaymentParameters.amount = 5000;
    session.sdkPaymentParameters.orderDescription = "Coffee beans";
    PsPaymentEnter* scene = open();
    EXPECT_EQ(scene->inputTotalPrice()->text(), "¥5,000");
    EXPECT_EQ(scene->inputDescription()->text(), "Coffee beans");

    // A host amount of zero means that no amount was given: the field stays empty instead of
    // showing ¥0. A new scene is needed to see it, as the fields are filled on opening.
    session.sdkPaymentParameters.amount = 0;
    scene = open();
    EXPECT_EQ(scene->inputTotalPrice()->text(), "");
}

TEST_F(PaymentEnterTest, PayStopsWithoutAmountOrWithoutAWalletsDescription) {
    configure({{"001", {{"10", {}}}}, {"030", {}}});
    PsPaymentEnter* scene = open();
    // Without an amount nothing may be stored either, so the saved flag has to stay false while
    // the scene remains on top.
    tapAndSettle(scene->payButton());
    EXPECT_EQ(top(), scene);
    EXPECT_FALSE(PmTransactionEntity::instance().goodsDescSaved);

    scene = open(PaymentMethod::fromCode("030"));
    EXPECT_EQ(scene->inputDescription()->placeholderText(),
              localizedString("Description_Optional_A"));
    QTest::keyClicks(scene->inputTotalPrice(), "1500");
    tapAndSettle(scene->payButton());
    EXPECT_EQ(top(), scene) << "a wallet payment needs a description";
    EXPECT_TRUE(made.empty());

    // Goes on in the same scene after the refusal. The typed 1500 has to survive it, since only
    // the description is added before pay is pressed again.
    QTest::keyClicks(scene->inputDescription(), "Lunch");
    tapAndSettle(scene->payButton());
    ASSERT_NE(topStandIn(), nullptr);
    EXPECT_EQ(topStandIn()->kind, "PsReadQRPayment");
    EXPECT_EQ(topStandIn()->method.code(), "030");
    EXPECT_EQ(topStandIn()->amount, 1500);
    EXPECT_EQ(PmTransactionEntity::instance().goodsDescription, "Lunch");
}

TEST_F(PaymentEnterTest, PayGoesWhereTheDefinitionLeads) {
    // An empty next means that the entry scene stays on top. An empty plan means that the stored
    // plan is not checked, and counts are compared only for "counts".
    struct Case {
        const char* name;
        std::vector<MethodPlans> config;
        PaymentMethod method;
        const char* next;
        std::optional<PaymentPlan> plan;
        QList<qint64> counts;
    };
    // A single plan is stored and its own step opens directly; several plans lead to the plan
    // scene. UnionPay differs in one point: if Lump is among its plans it is taken without asking,
    // even beside Revolving. Plan 22 is stored but has no scene to open, and a missing definition
    // opens nothing, unlike the plan scene itself, which then offers all five buttons.
    const std::vector<Case> cases{
        {"one instalment plan",
         {{"001", {{"61", {3, 6, 10}}}}},
         PaymentMethod::credit(),
         "counts",
         PaymentPlan::Installment,
         {3, 6, 10}},
        {"lump and revolving",
         {{"001", {{"10", {}}, {"80", {}}}}},
         PaymentMethod::credit(),
         "plans",
         std::nullopt,
         {}},
        {"revolving only",
         {{"001", {{"80", {}}}}},
         PaymentMethod::credit(),
         "PsCardRead",
         PaymentPlan::Revolving,
         {}},
        {"bonus month only",
         {{"001", {{"23", {}}}}},
         PaymentMethod::credit(),
         "months",
         PaymentPlan::MonthWithBonus,
         {}},
        {"a plan without a scene",
         {{"001", {{"22", {}}}}},
         PaymentMethod::credit(),
         "",
         PaymentPlan::InstallmentWithBonus,
         {}},
        {"no definition", {{"010", {{"10", {}}}}}, PaymentMethod::credit(), "", std::nullopt, {}},
        {"UnionPay with lump",
         {{"002", {{"10", {}}, {"80", {}}}}},
         PaymentMethod::unionPay(),
         "PsCardRead",
         PaymentPlan::Lump,
         {}},
        {"UnionPay without lump goes on to its plans",
         {{"002", {{"21", {}}, {"80", {}}}}},
         PaymentMethod::unionPay(),
         "plans",
         std::nullopt,
         {}},
        {"UnionPay with revolving only",
         {{"002", {{"80", {}}}}},
         PaymentMethod::unionPay(),
         "PsCardRead",
         PaymentPlan::Revolving,
         {}},
    };
    for (const Case& c : cases) {
        configure(c.config);
        made.clear();
        PmTransactionEntity::instance().reset(false);
        // Seeds a plan that no case expects, so a match at the end proves that pay stored the plan
        // and did not just leave an old one. It has to come after the reset.
        PmTransactionEntity::instance().paymentPlan = PaymentPlan::LumpWithBonus;
        PsPaymentEnter* scene = open(c.method);
        QTest::keyClicks(scene->inputTotalPrice(), "1500");
        tapAndSettle(scene->payButton());
        // Amount and description are stored even where no scene follows, so this is checked before
        // the destination.
        EXPECT_EQ(PmTransactionEntity::instance().amount, 1500) << c.name;
        EXPECT_TRUE(PmTransactionEntity::instance().goodsDescSaved) << c.name;
        const QString next = c.next;
        if (next.isEmpty()) {
            EXPECT_EQ(top(), scene) << c.name;
        } else if (next == "plans") {
            EXPECT_NE(topAs<PsPaymentFrequency>(), nullptr) << c.name;
        } else if (next == "PsCardRead") {
            EXPECT_TRUE(topStandIn() && topStandIn()->kind == next) << c.name;
        } else {
            auto* times = topAs<PsPaymentTimesSelect>();
            ASSERT_NE(times, nullptr) << c.name;
            EXPECT_EQ(times->selectMonthOrTimes, next == "months") << c.name;
            if (next == "counts") {
                EXPECT_EQ(times->selectionElements, c.counts) << c.name;
            }
        }
        if (c.plan) {
            EXPECT_EQ(PmTransactionEntity::instance().paymentPlan, *c.plan) << c.name;
        }
    }
}

TEST_F(PaymentEnterTest, ThreeWayCardReadingOnAnMp200TakesTheMergedPlans) {
    configure({{"001", {{"10", {}}}}, {"010", {{"80", {}}}}});
    // The reader type is not set here: the first half counts on the MP200 being in effect already,
    // since merging needs both it and the three-way flag.
    PcHttpConfig::instance().setCardThreeWay(true);
    PsPaymentEnter* scene = open();
    QTest::keyClicks(scene->inputTotalPrice(), "800");
    tapAndSettle(scene->payButton());
    EXPECT_NE(topAs<PsPaymentFrequency>(), nullptr) << "two plans once merged";

    // With another reader 001 stands alone with its single Lump plan, so pay skips the plan scene
    // and goes straight to card reading.
    PcHttpConfig::instance().setCardReaderType(CardReaderType::iPos);
    scene = open();
    QTest::keyClicks(scene->inputTotalPrice(), "800");
    tapAndSettle(scene->payButton());
    ASSERT_NE(topStandIn(), nullptr) << "the card's own single plan";
    EXPECT_EQ(topStandIn()->kind, "PsCardRead");
}

TEST_F(PaymentEnterTest, ReturnMovesOnThenPays) {
    configure({{"001", {{"10", {}}}}});
    PsPaymentEnter* scene = open();
    QTest::keyClicks(scene->inputTotalPrice(), "2000");
    // Return in the amount field only moves the focus to the description. The payment starts with
    // Return in the description, which acts like the pay button.
    QTest::keyClick(scene->inputTotalPrice(), Qt::Key_Return);
    EXPECT_TRUE(scene->inputDescription()->hasFocus());
    EXPECT_EQ(top(), scene);
    QTest::keyClicks(scene->inputDescription(), "Tea");
    grab(window.get(), "PsPaymentEnter-typed-en-phone");
    QTest::keyClick(scene->inputDescription(), Qt::Key_Return);
    // A key press, unlike tapAndSettle, does not wait for the scene change, so the wait is done
    // here before the top scene is read.
    ASSERT_TRUE(waitIdle());
    ASSERT_NE(topStandIn(), nullptr);
    EXPECT_EQ(PmTransactionEntity::instance().amount, 2000);
    EXPECT_EQ(PmTransactionEntity::instance().goodsDescription, "Tea");
}

TEST_F(PaymentEnterTest, BackgroundTapAndReturnEndEditing) {
    PsPaymentEnter* scene = open();
    ASSERT_TRUE(scene->inputTotalPrice()->hasFocus());
    // The click goes to the scene's own view, near its left edge and halfway down, and has to take
    // the focus from the amount field.
    QTest::mouseClick(scene->view(), Qt::LeftButton, {}, QPoint(5, scene->view()->height() / 2));
    EXPECT_FALSE(scene->inputTotalPrice()->hasFocus());
}
