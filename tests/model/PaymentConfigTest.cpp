/*
 * Checks how a payment configuration is decoded from a gateway reply, copied into the process-wide
 * instance and then asked for methods, plans and multi-code payments. The JSON tests decode a text
 * into a separate entity, and several of them then call copyFrom() on the instance and query that.
 * The plan and merge tests build small configurations by hand and never touch the instance.
 * Copying into the instance also feeds names to the method and source catalogues, so the fixture
 * has to put back both the instance and that shared state after a test.
 */
#include "ModelTestSupport.h"
#include "gateway/JsonUtility.h"
#include "model/PmPaymentConfigEntity.h"

#include <QJsonDocument>
#include <set>

using namespace zorv;
using Definition = PmPaymentConfigEntity::PmPaymentDefinition;
using Jpo = Definition::PmJpoDefinition;
using zorv::test::codesOf;

namespace {
class PaymentConfig : public zorv::test::CatalogueFixture {
protected:
    void TearDown() override {
        // A default-constructed entity is the reset value. This runs before the base TearDown(),
        // which then clears the names in both catalogues, so no record taken from the
        // configuration stays registered there for the next test.
        PmPaymentConfigEntity::instance().copyFrom(PmPaymentConfigEntity());
        CatalogueFixture::TearDown();
    }
    static std::shared_ptr<PmPaymentConfigEntity> decode(const char* json) {
        // Text that does not parse, or whose root is not an object, reaches the decoder as an
        // empty object, so a typing slip in a test's JSON shows up as default values and not as a
        // parse error.
        return JsonUtility::decodeEntity<PmPaymentConfigEntity>(
            QJsonDocument::fromJson(json).object());
    }
    // A configuration whose definitions allow the given JPO codes per method.
    static std::shared_ptr<PmPaymentConfigEntity>
    withPlans(const std::vector<std::pair<QString, QStringList>>& methods) {
        // Order and duplicates are kept as given, because the merge and plan tests depend on both.
        // A method with an empty plan list still gets a definition, which is how "present but
        // without plans" is expressed.
        auto config = std::make_shared<PmPaymentConfigEntity>();
        std::vector<EntityPtr> definitions;
        for (const auto& [code, plans] : methods) {
            auto d = std::make_shared<Definition>();
            d->paymentMethodCode = code;
            std::vector<EntityPtr> jpos;
            for (const QString& plan : plans) {
                auto j = std::make_shared<Jpo>();
                j->methodCode = plan;
                jpos.push_back(j);
            }
            d->jpoDefinition->setEntities(jpos);
            definitions.push_back(d);
        }
        config->paymentDefinition->setEntities(definitions);
        return config;
    }
};

// Lists the raw codes in stored order, including duplicates and codes that name no plan, which
// paymentPlans() would leave out.
QStringList jpoCodesOf(const Definition& d) {
    QStringList out;
    for (const auto& j : d.jpoDefinitions())
        out << j->methodCode;
    return out;
}

// Every entity reachable from a configuration, the configuration included.
std::set<const BmEntity*> objectsOf(const PmPaymentConfigEntity& c) {
    // Entities are identified by address, so the set is meaningful only while the configuration is
    // alive. An object reached by two paths counts once.
    std::set<const BmEntity*> out{&c, c.reportDefinition.get(), c.localizedText.get()};
    for (const auto& d : c.paymentDefinitions()) {
        out.insert(d.get());
        for (const auto& j : d->jpoDefinitions())
            out.insert(j.get());
        for (const auto& x : d->detailPaymentMethodCodes())
            out.insert(x.get());
    }
    for (const auto& m : c.localizedText->methodNames())
        out.insert(m.get());
    for (const auto& s : c.localizedText->sourceNames())
        out.insert(s.get());
    return out;
}

// Method "002" stands before "001" so that a lookup sorting by code would be noticed. Code "130"
// appears both as a supported code and in the name list, which lets one reply show the catalogue
// name reaching a method the configuration returns.
const char* kReply = R"({
    "status": "success", "resultCode": "000", "message": "ok", "txnVersion": "230",
    "txnTypeCapability": "02", "availableCountryCode": ["JP", "US"],
    "paymentDefinition": [
        {"paymentMethodCode": "002", "jpoDefinition": [{"methodCode": "10"}]},
        {"paymentMethodCode": "001",
         "jpoDefinition": [{"methodCode": "10"},
                           {"methodCode": "61", "installmentsTimes": [3, 6, 12], "bonusTimes": [1]}],
         "detailPaymentMethodCode": [{"methodCode": "VI"}, {"methodCode": "MS"}]},
        {"paymentMethodCode": "Z01", "supportedPaymentMethodCode": ["060", "130"]}
    ],
    "reportDefinition": {"paymentMethodCode": ["001", "A01"]},
    "localizedText": {
        "paymentMethodNameList": [{"paymentMethodCode": "130", "textEn": "New Wallet"}],
        "paymentSourceNameList": [{"paymentSource": "NEWPAY", "textEn": "New Pay"}]
    }})";
} // namespace

TEST_F(PaymentConfig, NewAndResetHoldTheInitialValues) {
    PmPaymentConfigEntity c;
    // The initial country list holds one empty string; it is not an empty list. Code that tests
    // isEmpty() on it would take the default for a real value.
    EXPECT_EQ(c.availableCountryCode, QStringList({""}));
    EXPECT_TRUE(c.paymentMethods().isEmpty());
    EXPECT_FALSE(c.mergedCardDefinition());
    c.availableCountryCode = {"JP"};
    c.status = "success";
    const auto listBefore = c.paymentDefinition;
    c.reset();
    EXPECT_EQ(c.availableCountryCode, QStringList({""}));
    EXPECT_EQ(c.status, "");
    // reset() has to install a new list. Emptying the old one in place would also empty it for
    // whoever still holds the pointer, and the two pointers would then compare equal.
    EXPECT_NE(c.paymentDefinition, listBefore);
}

TEST_F(PaymentConfig, AReplyCopiedIntoTheInstanceSharesNothingWithIt) {
    const auto reply = decode(kReply);
    auto& config = PmPaymentConfigEntity::instance();
    config.copyFrom(*reply);

    EXPECT_EQ(config.status, "success");
    EXPECT_EQ(config.txnTypeCapability, "02");
    EXPECT_EQ(config.availableCountryCode, QStringList({"JP", "US"}));
    EXPECT_EQ(codesOf(config.paymentMethods()), QStringList({"002", "001", "Z01"}));
    EXPECT_TRUE(config.isMultiCodePaymentAvailable());
    EXPECT_EQ(codesOf(config.multiCodePaymentMethods()), QStringList({"060", "130"}));
    // Codes from a reply resolve to the catalogue's own entry, so "060" is the very instance
    // payPay() returns and not a lookalike built from the code.
    EXPECT_TRUE(config.multiCodePaymentMethods().first().isSameInstance(PaymentMethod::payPay()));
    EXPECT_EQ(codesOf(config.reportPaymentMethods()), QStringList({"001", "A01"}));
    const auto card = config.definitionFor(PaymentMethod::credit());
    ASSERT_TRUE(card);
    EXPECT_EQ(card->jpoDefinitionFor(PaymentPlan::Installment)->installmentsTimes,
              QList<qint64>({3, 6, 12}));
    EXPECT_EQ(card->detailPaymentMethodCodes().size(), 2u);

    std::set<const BmEntity*> shared;
    const auto ours = objectsOf(config);
    for (const BmEntity* e : objectsOf(*reply))
        if (ours.count(e))
            shared.insert(e);
    EXPECT_TRUE(shared.empty());
    // Without this count, a copy that dropped entities would pass the check above. For kReply both
    // sides hold 13 objects: the configuration, its report and text parts, 3 definitions, 3 JPO
    // entries, 2 detail codes and 2 names.
    EXPECT_EQ(ours.size(), objectsOf(*reply).size());

    // The catalogues took the names, but not the reply's records.
    EXPECT_EQ(PaymentMethod::fromCode("130").nameEn(), "New Wallet");
    EXPECT_EQ(PaymentSource::fromCode("NEWPAY").nameEn(), "New Pay");
    EXPECT_EQ(PaymentMethod::known().last().code(), "130");
    // The record registered in the catalogue is one of the configuration's own objects. If it were
    // the reply's, the edit to textEn further down would change the name shown for "130".
    EXPECT_EQ(ours.count(PaymentMethod::localizedNames().front().get()), 1u);
    EXPECT_EQ(ours.count(PaymentSource::localizedNames().front().get()), 1u);

    // Later changes to the reply leave the configuration in force alone.
    reply->paymentDefinitions()[1]->jpoDefinitions()[1]->installmentsTimes.clear();
    // The nested edit comes first because it reaches the "61" entry through index 1 of the list
    // that this line empties.
    reply->paymentDefinition->setEntities({});
    reply->reportDefinition->paymentMethodCode.clear();
    reply->localizedText->methodNames().front()->textEn = "changed";
    EXPECT_EQ(codesOf(config.paymentMethods()), QStringList({"002", "001", "Z01"}));
    // card was fetched before the reply was edited, so this also shows that a definition already
    // handed out keeps its three instalment counts.
    EXPECT_EQ(card->jpoDefinitionFor(PaymentPlan::Installment)->installmentsTimes.size(), 3);
    EXPECT_EQ(codesOf(config.reportPaymentMethods()), QStringList({"001", "A01"}));
    EXPECT_EQ(PaymentMethod::fromCode("130").nameEn(), "New Wallet");
}

TEST_F(PaymentConfig, CopyingTheSameReplyTwiceGivesTheSameContent) {
    const auto reply = decode(kReply);
    auto& config = PmPaymentConfigEntity::instance();
    config.copyFrom(*reply);
    const auto first = codesOf(config.paymentMethods());
    config.copyFrom(*reply);
    // A second copy replaces the lists. If it appended, the codes would read 002, 001, Z01, 002,
    // 001, Z01.
    EXPECT_EQ(codesOf(config.paymentMethods()), first);
    EXPECT_EQ(jpoCodesOf(*config.definitionFor(PaymentMethod::credit())),
              QStringList({"10", "61"}));
    // Clearing the target before reading the source would lose everything here, since both are the
    // same object.
    config.copyFrom(config); // a copy onto itself keeps everything
    EXPECT_EQ(codesOf(config.paymentMethods()), first);
}

TEST_F(PaymentConfig, MissingOrWronglyTypedMembersLeaveTheDefaults) {
    const char* replies[] = {
        "{}",
        R"({"status": 1, "availableCountryCode": "JP", "paymentDefinition": {"x": 1},
            "reportDefinition": [], "localizedText": "text"})",
        R"({"availableCountryCode": ["JP", 7], "paymentDefinition": "001",
            "reportDefinition": {"paymentMethodCode": [1, 2]},
            "localizedText": {"paymentMethodNameList": 5, "paymentSourceNameList": [3, "x"]}})",
        R"({"paymentDefinition": null, "localizedText": null, "reportDefinition": null})",
        R"({"paymentDefinition": [7, "x", null, [], {"paymentMethodCode": 5, "jpoDefinition": 5,
            "supportedPaymentMethodCode": [1]}]})",
    };
    for (const char* json : replies) {
        const auto reply = decode(json);
        auto& config = PmPaymentConfigEntity::instance();
        config.copyFrom(*reply);
        EXPECT_EQ(config.status, "") << json;
        // A list with one wrong element is refused as a whole: ["JP", 7] gives the default list
        // and not ["JP"]. Lists of objects behave differently, as elements that are not objects
        // are dropped one by one.
        EXPECT_EQ(config.availableCountryCode, QStringList({""})) << json;
        EXPECT_TRUE(config.reportPaymentMethods().isEmpty()) << json;
        EXPECT_TRUE(config.localizedText->methodNames().empty()) << json;
        EXPECT_TRUE(config.localizedText->sourceNames().empty()) << json;
        EXPECT_FALSE(config.isMultiCodePaymentAvailable()) << json;
        EXPECT_TRUE(config.multiCodePaymentMethods().isEmpty()) << json;
        EXPECT_FALSE(config.mergedCardDefinition()) << json;
        // A definition object with members of the wrong kind still counts, empty.
        for (const auto& d : config.paymentDefinitions()) {
            EXPECT_EQ(d->paymentMethodCode, "") << json;
            EXPECT_TRUE(d->jpoDefinitions().empty()) << json;
            EXPECT_TRUE(d->supportedPaymentMethodCode.isEmpty()) << json;
        }
    }
    // The last reply held one definition object whose members all were of the wrong kind.
    EXPECT_EQ(codesOf(PmPaymentConfigEntity::instance().paymentMethods()), QStringList({""}));
    // The surviving definition has an empty code, which the catalogue maps to its unknown() entry,
    // so callers get a usable method and not a null one.
    EXPECT_TRUE(PmPaymentConfigEntity::instance().paymentMethods().first().isSameInstance(
        PaymentMethod::unknown()));
}

TEST_F(PaymentConfig, TheFirstMultiCodeDefinitionWins) {
    const auto config = decode(R"({"paymentDefinition": [
        {"paymentMethodCode": "001"},
        {"paymentMethodCode": "Z01", "supportedPaymentMethodCode": ["020"]},
        {"paymentMethodCode": "Z01", "supportedPaymentMethodCode": ["030"]}]})");
    // The codes of two "Z01" definitions are not joined: "030" is ignored. paymentMethods() still
    // reports both definitions, so its result can hold duplicates.
    EXPECT_EQ(codesOf(config->multiCodePaymentMethods()), QStringList({"020"}));
    EXPECT_EQ(config->definitionFor(PaymentMethod::multiCode()), config->paymentDefinitions()[1]);
    EXPECT_EQ(codesOf(config->paymentMethods()), QStringList({"001", "Z01", "Z01"}));
}

TEST_F(PaymentConfig, PlansOfADefinitionMatchCodesExactly) {
    // "99" names no plan, and "610" begins with "61" and contains "10", so matching by prefix or
    // by substring would produce an extra plan. Only "61" and "10" count, in the order of the
    // definition.
    const auto config = withPlans({{"001", {"61", "99", "10", "610"}}});
    const auto d = config->definitionFor(PaymentMethod::credit());
    EXPECT_EQ(d->paymentPlans(), QList<PaymentPlan>({PaymentPlan::Installment, PaymentPlan::Lump}));
    EXPECT_EQ(d->jpoDefinitionFor(PaymentPlan::Installment), d->jpoDefinitions()[0]);
    EXPECT_FALSE(d->jpoDefinitionFor(PaymentPlan::Revolving));
    const auto copy = d->copy();
    EXPECT_EQ(jpoCodesOf(*copy), jpoCodesOf(*d)); // codes naming no plan are copied too
    EXPECT_NE(copy->jpoDefinitions()[0], d->jpoDefinitions()[0]);
}

// The card's plans come first, duplicates included, followed by the contactless plans not yet in
// the result. So {10, 10} with {80, 80} gives 10, 10, 80. When both definitions exist the code is
// "001" whichever stands first; an empty code in the table marks a case with no definition to
// merge.
TEST_F(PaymentConfig, MergedCardDefinition) {
    const struct {
        std::vector<std::pair<QString, QStringList>> methods;
        QString code;
        QStringList plans;
    } cases[] = {
        {{{"001", {"10", "61"}}, {"010", {"61", "80"}}}, "001", {"10", "61", "80"}},
        {{{"001", {"10", "10"}}, {"010", {"80", "80"}}}, "001", {"10", "10", "80"}},
        {{{"010", {"61", "80"}}, {"001", {}}}, "001", {"61", "80"}},
        {{{"010", {"80"}}}, "010", {"80"}},
        {{{"001", {"61"}}}, "001", {"61"}},
        {{{"002", {"10"}}}, "", {}},
    };
    for (const auto& c : cases) {
        const auto config = withPlans(c.methods);
        const auto merged = config->mergedCardDefinition();
        if (c.code.isEmpty()) {
            EXPECT_FALSE(merged);
            continue;
        }
        ASSERT_TRUE(merged);
        EXPECT_EQ(merged->paymentMethodCode, c.code);
        EXPECT_EQ(jpoCodesOf(*merged), c.plans) << c.plans.join(",").toStdString();
        EXPECT_TRUE(merged->supportedPaymentMethodCode.isEmpty());
        EXPECT_TRUE(merged->detailPaymentMethodCodes().empty());
    }

    // Both present: a new definition each time, holding the plans themselves.
    const auto config = withPlans({{"001", {"10"}}, {"010", {"80"}}});
    const auto a = config->mergedCardDefinition();
    EXPECT_NE(a, config->mergedCardDefinition());
    EXPECT_NE(a, config->definitionFor(PaymentMethod::credit()));
    // Index 1 follows the card's single plan, so it is the contactless one. The merged definition
    // shares its JPO objects with the configuration, and changing one through it changes the
    // configuration too.
    EXPECT_EQ(a->jpoDefinitions()[1],
              config->definitionFor(PaymentMethod::contactless())->jpoDefinitions()[0]);
    // Only one present: that very definition.
    const auto single = withPlans({{"010", {"80"}}});
    EXPECT_EQ(single->mergedCardDefinition(), single->definitionFor(PaymentMethod::contactless()));
}
