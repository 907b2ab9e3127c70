/*
 * Picks a name by UI language, composes receipt lines from a primary and a secondary text, and
 * copies sets of such records between objects. Payment methods and wallet sources inherit the same
 * text fields, so both follow one language choice and one receipt rule. Copying creates new
 * records, so a later change to the source does not reach the target.
 */
#include "model/PmLocalizedText.h"

namespace zorv {

ZORV_DEFINE_ENTITY(PmLocalizedText::MethodName, "PmLocalizedText.MethodName",
                   Z_TEXT(paymentMethodCode), Z_TEXT(textEn), Z_TEXT(textId), Z_TEXT(textJp),
                   Z_TEXT(textVi), Z_TEXT(textZh), Z_TEXT(receiptTextPrimary),
                   Z_TEXT(receiptTextSecondary), Z_TEXT(receiptMultiline))

ZORV_DEFINE_ENTITY(PmLocalizedText::SourceName, "PmLocalizedText.SourceName", Z_TEXT(paymentSource),
                   Z_TEXT(textEn), Z_TEXT(textId), Z_TEXT(textJp), Z_TEXT(textVi), Z_TEXT(textZh),
                   Z_TEXT(receiptTextPrimary), Z_TEXT(receiptTextSecondary),
                   Z_TEXT(receiptMultiline))

ZORV_DEFINE_ENTITY(PmLocalizedText, "PmLocalizedText", Z_LIST(paymentMethodNameList),
                   Z_LIST(paymentSourceNameList))

const QString& LocalizedNameTexts::text(LanguageTypeInApp language) const {
    switch (language) {
    case LanguageTypeInApp::CHINESE:
        return textZh;
    case LanguageTypeInApp::JAPANESE:
        return textJp;
    case LanguageTypeInApp::INDONESIA:
        return textId;
    case LanguageTypeInApp::VIETNAM:
        return textVi;
    // ENGLISH shares the return after the switch, so a value outside the enum also yields textEn.
    case LanguageTypeInApp::ENGLISH:
        break;
    }
    return textEn;
}

QStringList LocalizedNameTexts::receiptLines() const {
    const QString& primary = receiptTextPrimary;
    const QString secondary = receiptTextSecondary.isEmpty()
                                  ? QString()
                                  : QLatin1Char('(') + receiptTextSecondary + QLatin1Char(')');
    if (primary.isEmpty() && secondary.isEmpty())
        return {};
    // Primary "A" and secondary "B" give the single line "A(B)" here, and the two lines "A" and
    // "(B)" below.
    if (!isReceiptMultiline())
        return {primary + secondary};
    // The primary keeps its line even when empty, so a lone secondary "B" prints under an empty
    // line.
    QStringList lines{primary};
    if (!secondary.isEmpty())
        lines << secondary;
    return lines;
}

std::shared_ptr<PmLocalizedText::MethodName> PmLocalizedText::MethodName::copy() const {
    return std::make_shared<MethodName>(*this);
}

std::shared_ptr<PmLocalizedText::SourceName> PmLocalizedText::SourceName::copy() const {
    return std::make_shared<SourceName>(*this);
}

void PmLocalizedText::copyFrom(const PmLocalizedText& source) {
    // Each list is copied in full before it replaces the old entries, so passing this same object
    // still reads intact records.
    std::vector<EntityPtr> methods;
    for (const auto& record : source.methodNames())
        methods.push_back(record->copy());
    paymentMethodNameList->setEntities(std::move(methods));

    std::vector<EntityPtr> sources;
    for (const auto& record : source.sourceNames())
        sources.push_back(record->copy());
    paymentSourceNameList->setEntities(std::move(sources));
}

} // namespace zorv
