/*
 * Fills a message from the reader's legacy text and picks the user's text for a cancel code. The
 * text is split at the separator, its first part names the kind, and a table of positions per kind
 * says which member receives which of the remaining parts. kind() is worked out from
 * connectionKind on each call, so it follows changes to that text.
 */
#include "reader/mp200/PcBlueToothData.h"

#include "model/PcLanguageManager.h"
#include "reader/mp200/PcDELProtocol.h"

#include <QStringList>
#include <utility>
#include <vector>

namespace zorv {

namespace {
using K = PcBlueToothData::BTConnectionKind;
using D = PcBlueToothData;
using Field = PcBlueToothData::Text PcBlueToothData::*;

// The position enums are scoped and do not convert to int by themselves, so the table needs this
// cast.
template <typename Index> constexpr int at(Index i) {
    return static_cast<int>(i);
}

struct LegacyLayout {
    K kind;
    std::vector<std::pair<int, Field>> fields; // position after the kind, field
};

// Which legacy position fills which field, per kind. Kinds not listed carry no
// fields in the legacy form.
const std::vector<LegacyLayout>& legacyLayouts() {
    using E = D::DataIndexEMV;
    using CL = D::DataIndexEMVCL;
    // Built once, on the first call, then shared by all messages. It holds member pointers, not
    // values, so it keeps no message data.
    static const std::vector<LegacyLayout> layouts{
        {K::Error,
         {{at(D::DataIndexError::errorCode), &D::errorCode},
          {at(D::DataIndexError::errorTriggerCode), &D::errorTriggerCode}}},
        {K::MSRCardInfo,
         {{at(D::DataIndexMSR::deviceSN), &D::deviceSN},
          {at(D::DataIndexMSR::cardInfo), &D::CardInfo},
          {at(D::DataIndexMSR::ksn), &D::KSN}}},
        {K::EMVCardInfo,
         {{at(E::deviceSN), &D::deviceSN},
          {at(E::cardInfo), &D::CardInfo},
          {at(E::ksn), &D::KSN},
          {at(E::aosa), &D::AOSA},
          {at(E::pinBlock), &D::PINBlock}}},
        {K::EMVAdviceRequest,
         {{at(E::deviceSN), &D::deviceSN},
          {at(E::cardInfo), &D::CardInfo},
          {at(E::ksn), &D::KSN},
          {at(E::aosa), &D::AOSA},
          {at(E::pinBlock), &D::PINBlock},
          {at(E::signFlag), &D::signFlag}}},
        {K::EMVContactless,
         {{at(CL::deviceSN), &D::deviceSN},
          {at(CL::cardInfo), &D::CardInfo},
          {at(CL::ksn), &D::KSN},
          {at(CL::txnOnline), &D::_isTxnOnline},
          {at(CL::aosa), &D::AOSA},
          {at(CL::pinBlock), &D::PINBlock},
          {at(CL::signFlag), &D::signFlag}}},
        {K::ContactlessAOSA, {{at(D::DataIndexEMVCL_AOSA::aosa), &D::AOSA}}},
        {K::MP200Data,
         {{at(D::DataIndexMP200Data::appMyName), &D::cardRederAppName},
          {at(D::DataIndexMP200Data::appVersion), &D::cardReaderAppVersion}}},
    };
    return layouts;
}
} // namespace

std::optional<PcBlueToothData::BTConnectionKind> PcBlueToothData::kind() const {
    if (!connectionKind)
        return std::nullopt;
    return fromRawValue<BTConnectionKind>(*connectionKind);
}

void PcBlueToothData::analyzeBlueToothData(const QString& text) {
    debugString = text;
    QStringList parts = text.split(PcDELProtocol::BT_SEPARATOR);
    // split() keeps empty parts and returns at least one, so takeFirst() has something to take
    // even for an empty payload. Removing the kind makes position 0 the first field.
    connectionKind = parts.takeFirst();
    const auto k = kind();
    if (!k)
        return;
    for (const LegacyLayout& layout : legacyLayouts()) {
        if (layout.kind != *k)
            continue;
        // For MSRCardInfo followed by just two values, deviceSN and CardInfo are set from them and
        // KSN becomes an engaged but empty text, not nullopt.
        for (const auto& [position, field] : layout.fields)
            this->*field = parts.value(position); // past the end: empty text
        return;
    }
}

QString PcBlueToothData::cancelMessage(const QString& cancelCode,
                                       const std::optional<QString>& defaultText) {
    const BTCancelCode code =
        fromRawValue<BTCancelCode>(cancelCode).value_or(BTCancelCode::UNKNOWN);
    QString text;
    if (code == BTCancelCode::MP200_HARD_KEY)
        text = localizedString(QStringLiteral("Dialog_C_1"));
    else if (code == BTCancelCode::UNION_PAY_REFUND)
        text = localizedString(QStringLiteral("Dialog_013_35_2"));
    // An empty localized text counts as missing and falls through to the default. A given
    // defaultText is returned even when it is empty.
    if (!text.isEmpty())
        return text;
    return defaultText ? *defaultText : localizedString(QStringLiteral("Dialog_C_1"));
}

} // namespace zorv
