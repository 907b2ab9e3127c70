/*
 * Decides how a reader error is handled by looking it up in a constant table. The error text is
 * first turned into an error class, then the rows are scanned in order, and the first one whose
 * class and condition both hold is returned as a copy. The caller gets no row when the text names
 * no class or when the class has no matching row. There is no mutable state, so lookups do not
 * depend on one another.
 */
#include "transaction/ReaderErrorTable.h"

#include <array>

namespace zorv {

namespace {
using E = PcBlueToothData::BTErrorCode;
using R = ReaderErrorRow;
using W = R::When;
using S = R::Shown;
using T = R::Text;

// The array size must match the number of rows: a spare element would be zeroed and so read as an
// Always row for the class with value 0. A class listed twice needs conditions that exclude each
// other, since the first match wins. An OfflineDecline gives "5004" when contactless and "9005"
// otherwise.
constexpr std::array<ReaderErrorRow, 16> kRows{{
    {E::EMVResultDecline, W::Always, S::Alert, T::ClassKey, "", "", "9004"},
    {E::MSRTrackError, W::Always, S::None, T::None, "", "", nullptr},
    {E::InsertNotICC, W::Always, S::None, T::None, "", "", nullptr},
    {E::InsertNotCreditCard, W::Always, S::None, T::None, "", "", nullptr},
    {E::PINBlock, W::Always, S::Alert, T::ClassKey, "", "", "9006"},
    {E::OfflineDecline, W::Contactless, S::Alert, T::FixedKey, "EMVCL_0x0003", "", "5004"},
    {E::OfflineDecline, W::NotContactless, S::Alert, T::FixedKey, "TR_DECLINED", "", "9005"},
    {E::EMVCLError, W::Always, S::Alert, T::DetailKey, "", "EMVCL_", nullptr},
    {E::EMVError, W::Always, S::Alert, T::DetailKey, "", "EMV_L2_APP_", nullptr},
    {E::KMSError, W::Always, S::Alert, T::DetailKey, "", "KMS_", nullptr},
    {E::MSRError, W::Trigger1202, S::SceneLine, T::FixedKey, "MSR_1202", "MSR_", nullptr},
    {E::MSRError, W::OtherTrigger, S::Alert, T::DetailKey, "", "MSR_", nullptr},
    {E::AppUpdateError, W::Always, S::None, T::None, "", "", nullptr},
    {E::UnionPayRefundUnsupportedCard, W::Always, S::None, T::None, "", "", nullptr},
    {E::PaymentMethodUnsupportedCard, W::Always, S::SceneLine, T::Empty, "", "", nullptr},
    {E::JPOUnsupportedCard, W::Always, S::SceneLine, T::FixedKey, "Zorv_error_a2", "", nullptr},
}};

bool applies(W when, const QString& triggerCode, bool contactless) {
    switch (when) {
    case W::Always:
        return true;
    case W::Contactless:
        return contactless;
    case W::NotContactless:
        return !contactless;
    case W::Trigger1202:
        return triggerCode == QLatin1String("1202");
    // The exact complement of Trigger1202, so an MSRError finds a row for every trigger code, an
    // empty one included.
    case W::OtherTrigger:
        return triggerCode != QLatin1String("1202");
    }
    // Reached only by a value outside the enumerators; such a row never applies.
    return false;
}
} // namespace

std::optional<ReaderErrorRow>
ReaderErrorTable::rowFor(const QString& errorCode, const QString& triggerCode, bool contactless) {
    const std::optional<E> code = fromRawValue<E>(errorCode);
    if (!code)
        return std::nullopt;
    for (const ReaderErrorRow& row : kRows)
        if (row.code == *code && applies(row.when, triggerCode, contactless))
            return row;
    return std::nullopt;
}

} // namespace zorv
