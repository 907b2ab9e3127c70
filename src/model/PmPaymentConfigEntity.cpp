/*
 * Holds the merchant's payment configuration in force and answers which methods and plans it
 * allows. A decoded reply reaches the process-wide object through copyFrom, which resets every
 * field, deep-copies the reply and then hands the localized names to the payment-method and wallet
 * catalogues. The queries read the stored definitions on each call and cache nothing, so they
 * follow the last copy. Definitions and plans are found by comparing code texts, and the first
 * match wins.
 */
#include "model/PmPaymentConfigEntity.h"

#include "model/PaymentSource.h"

#include <algorithm>

namespace zorv {

using PmPaymentDefinition = PmPaymentConfigEntity::PmPaymentDefinition;
using PmJpoDefinition = PmPaymentDefinition::PmJpoDefinition;
using PmDetailPaymentMethodCode = PmPaymentDefinition::PmDetailPaymentMethodCode;
using PmPaymentMethodCode = PmPaymentConfigEntity::PmPaymentMethodCode;

ZORV_DEFINE_ENTITY(PmJpoDefinition, "PmPaymentConfigEntity.PmPaymentDefinition.PmJpoDefinition",
                   Z_TEXT(methodCode), Z_INTS(installmentsTimes), Z_INTS(bonusTimes))

ZORV_DEFINE_ENTITY(PmDetailPaymentMethodCode,
                   "PmPaymentConfigEntity.PmPaymentDefinition.PmDetailPaymentMethodCode",
                   Z_TEXT(methodCode))

ZORV_DEFINE_ENTITY(PmPaymentDefinition, "PmPaymentConfigEntity.PmPaymentDefinition",
                   Z_TEXT(paymentMethodCode), Z_TEXTS(supportedPaymentMethodCode),
                   Z_LIST(jpoDefinition), Z_LIST(detailPaymentMethodCode))

ZORV_DEFINE_ENTITY(PmPaymentMethodCode, "PmPaymentConfigEntity.PmPaymentMethodCode",
                   Z_TEXTS(paymentMethodCode))

ZORV_DEFINE_ENTITY(PmPaymentConfigEntity, "PmPaymentConfigEntity", Z_TEXT(status),
                   Z_TEXT(resultCode), Z_TEXT(message), Z_TEXT(txnVersion),
                   Z_TEXT(txnTypeCapability), Z_TEXTS(availableCountryCode),
                   Z_LIST(paymentDefinition), Z_NESTED(reportDefinition), Z_NESTED(localizedText))

namespace {
// Keeps the order and the repeats of the codes, one method for each.
QList<PaymentMethod> methodsOf(const QStringList& codes) {
    QList<PaymentMethod> out;
    for (const QString& code : codes)
        out << PaymentMethod::fromCode(code);
    return out;
}

// T needs a copy() whose result converts to EntityPtr, the element type that setEntities is given
// throughout this class.
template <typename T> std::vector<EntityPtr> copiesOf(const std::vector<std::shared_ptr<T>>& from) {
    std::vector<EntityPtr> out;
    out.reserve(from.size());
    for (const auto& entry : from)
        out.push_back(entry->copy());
    return out;
}
} // namespace

// ---- PmPaymentDefinition ----

QList<PaymentPlan> PmPaymentDefinition::paymentPlans() const {
    QList<PaymentPlan> plans;
    // The result can be shorter than jpoDefinitions(), so an index into one must not be used on
    // the other.
    for (const auto& jpo : jpoDefinitions())
        if (const auto plan = PaymentPlans::fromJpoCode(jpo->methodCode))
            plans << *plan;
    return plans;
}

std::shared_ptr<PmJpoDefinition> PmPaymentDefinition::jpoDefinitionFor(PaymentPlan plan) const {
    // The code comes from the plan alone, without start month or instalment count, and has to
    // equal methodCode exactly. A plan the merchant does not allow gives null.
    const QString code = PaymentPlans::jpoCode(plan);
    for (const auto& jpo : jpoDefinitions())
        if (jpo->methodCode == code)
            return jpo;
    return nullptr;
}

std::shared_ptr<PmPaymentDefinition> PmPaymentDefinition::copy() const {
    // A plain member-wise copy would share both list objects through their shared pointers, so a
    // fresh definition is built with lists of its own.
    auto out = std::make_shared<PmPaymentDefinition>();
    out->paymentMethodCode = paymentMethodCode;
    out->supportedPaymentMethodCode = supportedPaymentMethodCode;
    out->jpoDefinition->setEntities(copiesOf(jpoDefinitions()));
    out->detailPaymentMethodCode->setEntities(copiesOf(detailPaymentMethodCodes()));
    return out;
}

// ---- PmPaymentConfigEntity ----

PmPaymentConfigEntity& PmPaymentConfigEntity::instance() {
    // Built on the first call and then changed in place by reset() and copyFrom(), so a reference
    // to it stays valid; the lists and nested objects inside are replaced.
    static PmPaymentConfigEntity configuration;
    return configuration;
}

QList<PaymentMethod> PmPaymentConfigEntity::paymentMethods() const {
    QList<PaymentMethod> out;
    for (const auto& definition : paymentDefinitions())
        out << PaymentMethod::fromCode(definition->paymentMethodCode);
    return out;
}

QList<PaymentMethod> PmPaymentConfigEntity::multiCodePaymentMethods() const {
    // The methods come from the codes this definition supports, not from its own code; without
    // such a definition the list is empty.
    const auto definition = definitionFor(PaymentMethod::multiCode());
    return definition ? methodsOf(definition->supportedPaymentMethodCode) : QList<PaymentMethod>();
}

QList<PaymentMethod> PmPaymentConfigEntity::reportPaymentMethods() const {
    return methodsOf(reportDefinition->paymentMethodCode);
}

bool PmPaymentConfigEntity::isMultiCodePaymentAvailable() const {
    return paymentMethods().contains(PaymentMethod::multiCode());
}

void PmPaymentConfigEntity::reset() {
    status.clear();
    resultCode.clear();
    message.clear();
    txnVersion.clear();
    txnTypeCapability.clear();
    // One empty string, as in the member's initializer, so isEmpty() on this list is false after a
    // reset.
    availableCountryCode = QStringList{QString()};
    // New objects are assigned instead of emptying the old ones, so a pointer taken before the
    // reset keeps its contents but no longer follows this configuration.
    paymentDefinition = std::make_shared<BmEntityList<PmPaymentDefinition>>();
    reportDefinition = std::make_shared<PmPaymentMethodCode>();
    localizedText = std::make_shared<PmLocalizedText>();
}

void PmPaymentConfigEntity::copyFrom(const PmPaymentConfigEntity& source) {
    if (&source == this) {
        // Resetting first would wipe the source; the content is already its own.
        PaymentMethod::setLocalizedNames(localizedText->methodNames());
        PaymentSource::setLocalizedNames(localizedText->sourceNames());
        return;
    }
    // Has to come before the copies below, because it replaces the very objects they fill.
    reset();
    status = source.status;
    resultCode = source.resultCode;
    message = source.message;
    txnVersion = source.txnVersion;
    txnTypeCapability = source.txnTypeCapability;
    availableCountryCode = source.availableCountryCode;
    paymentDefinition->setEntities(copiesOf(source.paymentDefinitions()));
    reportDefinition->copyFrom(*source.reportDefinition);
    localizedText->copyFrom(*source.localizedText);
    // The catalogues take this configuration's own copies, so that nothing
    // process-wide keeps an object of the reply.
    PaymentMethod::setLocalizedNames(localizedText->methodNames());
    PaymentSource::setLocalizedNames(localizedText->sourceNames());
}

std::shared_ptr<PmPaymentDefinition>
PmPaymentConfigEntity::definitionFor(const PaymentMethod& method) const {
    // Returns null when no definition carries the code, so the result must be tested before use.
    for (const auto& definition : paymentDefinitions())
        if (definition->paymentMethodCode == method.code())
            return definition;
    return nullptr;
}

std::shared_ptr<PmPaymentDefinition> PmPaymentConfigEntity::mergedCardDefinition() const {
    const auto card = definitionFor(PaymentMethod::credit());
    const auto contactless = definitionFor(PaymentMethod::contactless());
    // With only one of the two present, that definition is returned as it is, the configuration's
    // own object and not a copy; with neither the result is null.
    if (!card || !contactless)
        return card ? card : contactless;

    // Only the card's code and the joined plans are filled in; the supported codes and detail
    // codes of the merged definition stay empty.
    auto merged = std::make_shared<PmPaymentDefinition>();
    merged->paymentMethodCode = card->paymentMethodCode;
    // The card's own plans all stay; a contactless plan joins only when no
    // plan with its code is there yet. The entries are shared, not copied.
    std::vector<std::shared_ptr<PmJpoDefinition>> jpos = card->jpoDefinitions();
    // Card codes A, B and contactless codes B, C give A, B, C. The check runs against the growing
    // list, so a code repeated within the contactless plans joins once, while repeats among the
    // card's own plans remain.
    for (const auto& jpo : contactless->jpoDefinitions()) {
        const bool present = std::any_of(jpos.cbegin(), jpos.cend(), [&](const auto& existing) {
            return existing->methodCode == jpo->methodCode;
        });
        if (!present)
            jpos.push_back(jpo);
    }
    // Because the entries are shared, editing a plan through the merged definition also changes
    // the configuration; replacing the merged list does not.
    merged->jpoDefinition->setEntities(std::vector<EntityPtr>(jpos.begin(), jpos.end()));
    return merged;
}

} // namespace zorv
