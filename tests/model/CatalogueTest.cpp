/*
 * Checks the fixed tables of payment plans, payment methods and wallet sources, and the
 * gateway-supplied names laid over them. A code leads to a shared table entry or to a newly built
 * object, and names, logos and receipt lines are then read from that object. Language, tablet
 * setting and localized names are set apart from the objects and take effect at the time of
 * reading, so a test puts them in place before it asks for a text. Passing a new list of localized
 * names replaces the previous one.
 */
#include "ModelTestSupport.h"
#include "model/PaymentPlan.h"
#include "model/PmTransactionEntity.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserDefaults.h"

#include <QSet>

using namespace zorv;
using zorv::test::codesOf;
using zorv::test::methodName;
using zorv::test::sourceName;

namespace {
// Adds nothing to the shared fixture; TEST_F uses the class name as the suite name, and the
// unnamed namespace keeps it local to this source file.
class Catalogue : public zorv::test::CatalogueFixture {};

} // namespace

// ---- Payment plans ----

TEST_F(Catalogue, PlanCodesRoundTripAndOnlyExactCodesMatch) {
    const auto& plans = PaymentPlans::allCases();
    // ASSERT stops the test here on a wrong size, so front() and back() are never read from an
    // empty list.
    ASSERT_EQ(plans.size(), 9u);
    EXPECT_EQ(plans.front(), PaymentPlan::Lump);
    EXPECT_EQ(plans.back(), PaymentPlan::Revolving);
    QStringList codes;
    for (PaymentPlan plan : plans) {
        codes << PaymentPlans::jpoCode(plan);
        EXPECT_EQ(PaymentPlans::fromJpoCode(PaymentPlans::jpoCode(plan)), plan);
    }
    EXPECT_EQ(codes, QStringList({"10", "21", "22", "23", "24", "31", "34", "61", "80"}));
    // These are near misses of "61" and the empty text: a part of it, an extra digit, a blank on
    // either side. The lookup neither trims nor matches prefixes, and a miss is an empty result
    // instead of a default plan.
    for (const char* code : {"", "1", "610", "61 ", " 61", "6"})
        EXPECT_FALSE(PaymentPlans::fromJpoCode(QString::fromLatin1(code))) << code;
}

TEST_F(Catalogue, PlanLabelsFollowTheLanguageAndFourPlansHaveNone) {
    setLanguage(LanguageTypeInApp::ENGLISH);
    const QString english = PaymentPlans::displayText(PaymentPlan::Lump);
    EXPECT_EQ(english, "Lump sum");
    setLanguage(LanguageTypeInApp::JAPANESE);
    EXPECT_EQ(PaymentPlans::displayText(PaymentPlan::Lump), QString::fromUtf8("一括払い"));
    EXPECT_EQ(PaymentPlans::displayText(PaymentPlan::Installment), QString::fromUtf8("分割払い"));
    // Plans without a label give an empty text, not the key of a missing one, so a caller has to
    // cope with a blank.
    for (PaymentPlan plan :
         {PaymentPlan::InstallmentWithBonus, PaymentPlan::MultipleMonthsWithBonus,
          PaymentPlan::InstallmentAndBonus, PaymentPlan::MultipleMonthsAndBonus})
        EXPECT_EQ(PaymentPlans::displayText(plan), "");
    // Three entries hold two distinct values, so the repeated Lump must collapse through the
    // plan's hash and equality.
    EXPECT_EQ(
        QSet<PaymentPlan>({PaymentPlan::Lump, PaymentPlan::Lump, PaymentPlan::Revolving}).size(),
        2);
}

// ---- Payment methods ----

TEST_F(Catalogue, MethodTableIsInItsFixedOrderWithItsCategories) {
    // The order counts as well as the content, and it is not numeric: "010" stands before "002". A
    // new method has to be entered here at its exact position.
    EXPECT_EQ(codesOf(PaymentMethod::all()),
              QStringList({"001", "010", "002", "020", "021", "030", "040", "050", "060", "070",
                           "080", "090", "100", "110", "120", "A01", "A02", "AZZ", "Z01"}));
    // With no gateway names configured, known() holds the fixed table and nothing more.
    EXPECT_EQ(codesOf(PaymentMethod::known()), codesOf(PaymentMethod::all()));
    struct Case {
        const PaymentMethod& method;
        bool card, barcode, mileage;
    };
    // Each row checks three predicates, so a method that matches one must also fail the other two;
    // unknown() fails all three.
    const Case cases[] = {
        {PaymentMethod::credit(), true, false, false},
        {PaymentMethod::contactless(), true, false, false},
        {PaymentMethod::unionPay(), true, false, false},
        {PaymentMethod::payPay(), false, true, false},
        {PaymentMethod::multiCode(), false, true, false},
        {PaymentMethod::unitedMileage(), false, false, true},
        {PaymentMethod::unknown(), false, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.method.isCardPayment(), c.card) << c.method.code().toStdString();
        EXPECT_EQ(c.method.isBarcode(), c.barcode) << c.method.code().toStdString();
        EXPECT_EQ(c.method.isMileage(), c.mileage) << c.method.code().toStdString();
    }
    // Card payment is a matter of the code, not of the category.
    EXPECT_FALSE(PaymentMethod("003", PaymentMethod::Category::Payment).isCardPayment());
}

TEST_F(Catalogue, FromCodeGivesTheSharedInstanceOrANewCodePayment) {
    EXPECT_TRUE(PaymentMethod::fromCode("010").isSameInstance(PaymentMethod::contactless()));
    EXPECT_EQ(PaymentMethod::fromCode("010").category(), PaymentMethod::Category::Payment);
    // An empty code yields the shared unknown() entry and does not build a method with an empty
    // code.
    EXPECT_TRUE(PaymentMethod::fromCode("").isSameInstance(PaymentMethod::unknown()));

    // "130" is not in the table, so each call builds its own object. The two are equal by code yet
    // not the same instance, and they get the Barcode category with no label or logo.
    const PaymentMethod a = PaymentMethod::fromCode("130");
    const PaymentMethod b = PaymentMethod::fromCode("130");
    EXPECT_EQ(a, b);
    EXPECT_FALSE(a.isSameInstance(b));
    EXPECT_EQ(a.category(), PaymentMethod::Category::Barcode);
    EXPECT_EQ(a.defaultName(), "");
    EXPECT_EQ(a.logoImageName(), "");
    // The category stays out of the hash: a is Barcode and the other object is Mileage, yet both
    // hash alike because they share the code "130".
    EXPECT_EQ(qHash(a), qHash(PaymentMethod("130", PaymentMethod::Category::Mileage)));
}

TEST_F(Catalogue, CategoryRawValuesAreExact) {
    EXPECT_EQ(PaymentMethod::categoryFromRawValue("code_payment"),
              PaymentMethod::Category::Barcode);
    // An empty text is a valid raw value meaning Unknown, whereas an unrecognised text, such as
    // "Payment" with a capital, gives no category at all.
    EXPECT_EQ(PaymentMethod::categoryFromRawValue(""), PaymentMethod::Category::Unknown);
    EXPECT_FALSE(PaymentMethod::categoryFromRawValue("barcode"));
    EXPECT_FALSE(PaymentMethod::categoryFromRawValue("Payment"));
    EXPECT_EQ(PaymentMethod::rawValue(PaymentMethod::Category::Mileage), "mileage_accrual");
}

TEST_F(Catalogue, FromOrderInfoReadsTheRecordsTextsAndIgnoresTheCatalogue) {
    // A minimal entity that offers just the two text fields, under the names by which
    // fromOrderInfo finds them.
    class Record : public BmEntity {
        const EntityClass& entityClass() const override {
            // Being static, the description is built once and the returned reference stays valid
            // after the call.
            static const EntityClass cls{
                "TestOrderRecord",
                nullptr,
                {textField<Record>("paymentMethodCode", &Record::code),
                 textField<Record>("paymentMethodCategory", &Record::cat)}};
            return cls;
        }

    public:
        QString code, cat;
    };
    Record record;
    // "060" is PayPay's code, a barcode method in the table. "Payment" is not an accepted raw
    // value, so the result is Unknown; the category is not filled in from the table.
    record.code = "060";
    record.cat = "Payment";
    const PaymentMethod m = PaymentMethod::fromOrderInfo(record);
    EXPECT_EQ(m.code(), "060");
    EXPECT_EQ(m.category(), PaymentMethod::Category::Unknown);
    EXPECT_FALSE(m.isSameInstance(PaymentMethod::payPay()));
    // With a valid raw value the record decides: the same "060" now counts as mileage.
    record.cat = "mileage_accrual";
    EXPECT_TRUE(PaymentMethod::fromOrderInfo(record).isMileage());
}

TEST_F(Catalogue, ConfigurationAddsUnknownCodesOnceBehindTheFixedOnes) {
    // Of the five records, "060" is already in the table, the empty code is skipped and the second
    // "130" is a duplicate. That leaves "130" and "Q9", appended in the order given.
    PaymentMethod::setLocalizedNames({methodName("130"), methodName("060"), methodName(""),
                                      methodName("130"), methodName("Q9")});
    QStringList expected = codesOf(PaymentMethod::all());
    expected << "130"
             << "Q9";
    EXPECT_EQ(codesOf(PaymentMethod::known()), expected);
    // Once configured, "130" has one shared instance, while an unconfigured code gives a new
    // object on each lookup.
    EXPECT_TRUE(PaymentMethod::fromCode("130").isSameInstance(PaymentMethod::fromCode("130")));
    EXPECT_TRUE(PaymentMethod::fromCode("060").isSameInstance(PaymentMethod::payPay()));

    // A later configuration never removes a method.
    PaymentMethod::setLocalizedNames({});
    // After the empty list, known() is back to the fixed table: "130" and "Q9" came from the
    // previous list and are gone with it.
    EXPECT_EQ(codesOf(PaymentMethod::known()), codesOf(PaymentMethod::all()));
}

TEST_F(Catalogue, NamesPreferTheGatewaysTextOfTheLanguageElseTheBuiltInLabel) {
    setLanguage(LanguageTypeInApp::ENGLISH);
    EXPECT_EQ(PaymentMethod::alipay().name(), "Alipay");
    EXPECT_EQ(PaymentMethod::alipayConnect().name(), "Alipay Connect");
    EXPECT_EQ(PaymentMethod::unknown().defaultName(), "Auto-detect");
    // multiCode() has no built-in label, so without a gateway record its name is empty.
    EXPECT_EQ(PaymentMethod::multiCode().name(), "");

    // The first record has an empty English text and a Japanese one. An empty text counts as
    // missing, so English falls back to the built-in label and not to "second" from the later
    // record.
    PaymentMethod::setLocalizedNames({methodName("020", "", "GW-JP"), methodName("020", "second")});
    EXPECT_EQ(PaymentMethod::alipay().name(), "Alipay"); // first record wins, its English is empty
    EXPECT_EQ(PaymentMethod::alipay().nameJp(), "GW-JP");
    setLanguage(LanguageTypeInApp::JAPANESE);
    EXPECT_EQ(PaymentMethod::alipay().name(), "GW-JP");
    // The fallback is the label in the current language, also for nameEn.
    EXPECT_EQ(PaymentMethod::alipay().nameEn(), QString::fromUtf8("アリペイ"));
    EXPECT_EQ(PaymentMethod::credit().name(), QString::fromUtf8("クレジットカード"));
}

TEST_F(Catalogue, MethodReceiptLines) {
    // The last case below expects a built-in label, which depends on the language.
    setLanguage(LanguageTypeInApp::ENGLISH);
    EXPECT_TRUE(PaymentMethod::payPay().receiptName().isEmpty()); // no record
    struct Case {
        const char *primary, *secondary, *multiline;
        QStringList lines;
    };
    // With multiline "1" the secondary text gets a line of its own, otherwise it is joined on:
    // "ABC(DEF)". An empty primary text keeps its blank first line only in multiline mode. A
    // record with both texts empty falls back to the label, unlike the missing record above, which
    // gives no lines.
    const Case cases[] = {
        {"ABC", "DEF", "", {"ABC(DEF)"}}, {"ABC", "DEF", "1", {"ABC", "(DEF)"}},
        {"ABC", "", "1", {"ABC"}},        {"", "DEF", "1", {"", "(DEF)"}},
        {"", "DEF", "0", {"(DEF)"}},      {"", "", "1", {"PayPay"}}, // the built-in label
    };
    for (const auto& c : cases) {
        auto r = methodName("060");
        r->receiptTextPrimary = c.primary;
        r->receiptTextSecondary = c.secondary;
        r->receiptMultiline = c.multiline;
        // The new list replaces the one from the previous case, so each pass sees only its own
        // record.
        PaymentMethod::setLocalizedNames({r});
        EXPECT_EQ(PaymentMethod::payPay().receiptName(), c.lines)
            << c.primary << "|" << c.secondary;
    }
}

TEST_F(Catalogue, LogosGetTheTabletSuffixOnlyWhenTheyExist) {
    setPad(false);
    EXPECT_EQ(PaymentMethod::unitedMileage().logoImageName(), "card_united");
    setPad(true);
    EXPECT_EQ(PaymentMethod::unitedMileage().logoImageName(), "card_united_ipad");
    // The tablet setting is still on here: a method without a logo must stay empty and not turn
    // into a bare "_ipad".
    for (const auto& m :
         {PaymentMethod::credit(), PaymentMethod::multiCode(), PaymentMethod::unknown()})
        EXPECT_EQ(m.logoImageName(), "") << m.code().toStdString();
}

TEST_F(Catalogue, TheIdiomSettingChoosesTheTablet) {
    const QString key = QStringLiteral("ZorvDeviceIdiom");
    // Only "pad" selects the tablet; another word or an empty text means phone.
    for (const auto& [value, pad] : {std::pair{"pad", true}, {"phone", false}, {"", false}}) {
        UserDefaults::standard().setObject(key, QString::fromLatin1(value));
        EXPECT_EQ(isPad(), pad) << value;
    }
    // Removing the key covers the unset case and also keeps the setting from leaking into later
    // tests.
    UserDefaults::standard().removeObject(key);
    EXPECT_FALSE(isPad());
}

TEST_F(Catalogue, EveryNamedImageIsInTheBundle) {
    // Both idioms are needed because the tablet suffix leads to different image files.
    for (bool pad : {false, true}) {
        setPad(pad);
        QStringList names;
        for (const auto& m : PaymentMethod::all())
            names << m.logoImageName();
        for (const char* brand : {"VI", "MS", "JC", "AX", "DN", "CU", "SHC", "DS"})
            names << PmTransactionEntity::cardBrandImageName(brand);
        // Methods without a logo contribute empty names, which have no file to look up. An empty
        // QString equals a null one, so both kinds are removed.
        names.removeAll(QString());
        // The count catches an image name that has become empty, since the loop below would no
        // longer see it.
        EXPECT_EQ(names.size(), 23);
        for (const QString& name : names)
            EXPECT_TRUE(Bundle::current().pathForResource(name, "png", "images"))
                << name.toStdString();
    }
}

TEST_F(Catalogue, EveryLabelHasEnglishAndJapaneseText) {
    for (LanguageTypeInApp language : {LanguageTypeInApp::ENGLISH, LanguageTypeInApp::JAPANESE}) {
        setLanguage(language);
        for (const auto& m : PaymentMethod::all()) {
            // This method has an empty label in the table, so the check below would fail for it.
            if (m == PaymentMethod::multiCode())
                continue;
            const QString label = m.defaultName();
            // A lookup without a translation returns its key, so a label that still starts with a
            // key prefix reveals a missing text.
            EXPECT_FALSE(label.isEmpty() || label.startsWith("Button_") ||
                         label.startsWith("Text_"))
                << m.code().toStdString();
        }
    }
}

// ---- Wallet sources ----

TEST_F(Catalogue, SourcesAreFoundByExactCode) {
    // The size must hold before at(28), the last index of 29 entries, is read.
    ASSERT_EQ(PaymentSource::all().size(), 29);
    EXPECT_EQ(PaymentSource::all().first().code(), "ALIPAY_CN");
    EXPECT_TRUE(PaymentSource::fromCode("GCASH").isSameInstance(PaymentSource::all().at(28)));
    EXPECT_TRUE(PaymentSource::fromCode("").isSameInstance(PaymentSource::unknown()));
    // A code that differs only in case is not matched to the table entry; it is kept as written in
    // a separate source.
    const PaymentSource lower = PaymentSource::fromCode("paypay");
    EXPECT_EQ(lower.code(), "paypay");
    EXPECT_FALSE(lower == PaymentSource::fromCode("PAYPAY"));
    // Equality and hash go by code, so a looked-up object and a directly constructed one fall
    // together in a set.
    EXPECT_EQ(QSet<PaymentSource>({PaymentSource::fromCode("XPAY"), PaymentSource("XPAY")}).size(),
              1);
}

TEST_F(Catalogue, SourceNamesComeOnlyFromTheGateway) {
    // Unlike methods, sources have no built-in label: until names are configured, both the name
    // and the receipt lines are empty.
    for (const auto& s : PaymentSource::all()) {
        EXPECT_EQ(s.name(), "");
        EXPECT_TRUE(s.receiptName().isEmpty());
    }
    auto kakao = sourceName("KAKAOPAY");
    kakao->textEn = "Kakao";
    kakao->receiptTextSecondary = "DEF";
    kakao->receiptMultiline = "1";
    auto empty = sourceName("TNG");
    // PAYPAY, KAKAOPAY and TNG are in the table already, so only NEWPAY is added, and just once
    // despite its two records.
    PaymentSource::setLocalizedNames(
        {sourceName("NEWPAY"), kakao, sourceName("PAYPAY"), sourceName("NEWPAY"), empty});
    const PaymentSource k = PaymentSource::fromCode("KAKAOPAY");
    EXPECT_EQ(k.nameEn(), "Kakao");
    EXPECT_EQ(k.nameVi(), ""); // no fall-back to another language
    setLanguage(LanguageTypeInApp::VIETNAM);
    EXPECT_EQ(k.name(), "");
    // The blank first line stands for the empty primary text; the English name "Kakao" is not used
    // to fill it.
    EXPECT_EQ(k.receiptName(), QStringList({"", "(DEF)"}));
    // A record without any texts gives no receipt lines, where a method would fall back to its
    // label.
    EXPECT_TRUE(PaymentSource::fromCode("TNG").receiptName().isEmpty());

    QStringList expected = codesOf(PaymentSource::all());
    expected << "NEWPAY";
    EXPECT_EQ(codesOf(PaymentSource::known()), expected);
    EXPECT_TRUE(PaymentSource::fromCode("NEWPAY").isSameInstance(PaymentSource::known().last()));
}

// ---- Gateway-supplied texts ----

TEST_F(Catalogue, ReceiptMultilineIsExactlyOne) {
    // Only the exact text "1" switches multiline on; the value is not trimmed, parsed as a number
    // or read as a boolean word.
    for (const auto& [value, multiline] : {std::pair{"1", true},
                                           {"", false},
                                           {"0", false},
                                           {"01", false},
                                           {"true", false},
                                           {" 1", false}}) {
        PmLocalizedText::MethodName r;
        r.receiptMultiline = QString::fromLatin1(value);
        EXPECT_EQ(r.isReceiptMultiline(), multiline) << value;
    }
}

TEST_F(Catalogue, LocalizedTextCopiesItsRecordsIntoItsOwnLists) {
    PmLocalizedText source, target;
    source.paymentMethodNameList->setEntities(
        {methodName("020", "a"), methodName("030", "b"), methodName("040", "c")});
    // The target starts with an entry the source lacks, to show that copying an empty list clears
    // the old content.
    target.paymentSourceNameList->setEntities({sourceName("OLD")});
    // Keeping the list pointers lets the test see that copyFrom refills the existing lists and
    // does not swap in others, so whoever holds a list still sees the current content.
    const auto methodList = target.paymentMethodNameList;
    const auto sourceList = target.paymentSourceNameList;

    target.copyFrom(source);
    EXPECT_EQ(target.paymentMethodNameList, methodList);
    EXPECT_EQ(target.paymentSourceNameList, sourceList);
    // The loop below indexes three records, so a wrong size has to stop the test first.
    ASSERT_EQ(target.methodNames().size(), 3u);
    EXPECT_TRUE(target.sourceNames().empty());
    for (std::size_t i = 0; i < 3; ++i) {
        // The first check compares record pointers and the second their texts: the copies are
        // separate objects with equal content.
        EXPECT_NE(target.methodNames()[i], source.methodNames()[i]);
        EXPECT_EQ(target.methodNames()[i]->textEn, source.methodNames()[i]->textEn);
    }
    // A change to the source record afterwards must not show in the target.
    source.methodNames()[0]->textEn = "changed";
    EXPECT_EQ(target.methodNames()[0]->textEn, "a");
}
