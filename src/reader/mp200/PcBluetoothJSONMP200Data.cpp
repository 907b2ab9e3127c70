/*
 * Fills a message from a received JSON object. The ConnectionKind member selects a row in a table,
 * and the row lists which keys go to which text and number members of the base class. The lookups
 * read debugData, which therefore has to hold the object before anything else is read. The result
 * uses the same members as the legacy form, so readers of a message need not know how it arrived.
 */
#include "reader/mp200/PcBluetoothJSONMP200Data.h"

#include <QJsonValue>
#include <cmath>
#include <vector>

namespace zorv {

namespace {
using K = PcBlueToothData::BTConnectionKind;
using J = PcBluetoothJSONMP200Data::BTJSONDataKey;
using D = PcBlueToothData;

// One row of the table: a kind with the keys it carries, texts and numbers kept apart because they
// are read by different lookups and stored in members of different types.
struct JsonLayout {
    K kind;
    std::vector<std::pair<J, PcBlueToothData::Text PcBlueToothData::*>> texts;
    std::vector<std::pair<J, qint64 PcBlueToothData::*>> numbers;
};

// Which keys each received kind carries, in reading order.
const std::vector<JsonLayout>& jsonLayouts() {
    // Created on first use and shared afterwards. A kind without a row here keeps its
    // connectionKind, but its other keys are reachable only through debugData.
    static const std::vector<JsonLayout> layouts{
        {K::Error,
         {{J::ErrorCode, &D::errorCode}, {J::ErrorTriggerCode, &D::errorTriggerCode}},
         {}},
        {K::TransactionCancel, {{J::CancelCode, &D::cancelCode}}, {}},
        {K::MSRCardInfo,
         {{J::DeviceSN, &D::deviceSN},
          {J::CardInfo, &D::CardInfo},
          {J::TopDigitNumber, &D::topDigitNumber},
          {J::KSN, &D::KSN}},
         {}},
        {K::EMVCardInfo,
         {{J::DeviceSN, &D::deviceSN},
          {J::CardInfo, &D::CardInfo},
          {J::KSN, &D::KSN},
          {J::AOSA, &D::AOSA},
          {J::PINBlock, &D::PINBlock}},
         {}},
        {K::EMVAdviceRequest,
         {{J::DeviceSN, &D::deviceSN},
          {J::CardInfo, &D::CardInfo},
          {J::KSN, &D::KSN},
          {J::AOSA, &D::AOSA},
          {J::PINBlock, &D::PINBlock},
          {J::SignFlag, &D::signFlag}},
         {}},
        {K::EMVContactless,
         {{J::DeviceSN, &D::deviceSN},
          {J::CardInfo, &D::CardInfo},
          {J::KSN, &D::KSN},
          {J::TxnOnline, &D::_isTxnOnline},
          {J::AOSA, &D::AOSA},
          {J::PINBlock, &D::PINBlock},
          {J::SignFlag, &D::signFlag}},
         {}},
        {K::ContactlessAOSA, {{J::AOSA, &D::AOSA}}, {}},
        {K::MP200Data,
         {{J::CardReaderAppName, &D::cardRederAppName},
          {J::CardReaderAppVersion, &D::cardReaderAppVersion},
          {J::DeviceSN, &D::deviceSN}},
         {}},
        {K::InputPINData, {{J::PINBlock, &D::PINBlock}, {J::KSN, &D::KSN}}, {}},
        {K::MSRCardInfoForMileage,
         {{J::DeviceSN, &D::deviceSN},
          {J::MSRTrack1Data, &D::msrTrack1Data},
          {J::KSN, &D::KSN},
          {J::IsJIS2, &D::_isJIS2}},
         {}},
        {K::ReceivedFile,
         {{J::Status, &D::status}},
         {{J::ProcessingFileNo, &D::processingFileNo},
          {J::ProcessingSplitDataNo, &D::processingSplitDataNo}}},
    };
    return layouts;
}
} // namespace

PcBlueToothData::Text PcBluetoothJSONMP200Data::stringForKey(BTJSONDataKey key) const {
    const auto it = debugData.constFind(rawValue(key));
    // The two failures stay distinguishable: an absent key gives an engaged empty text, while a
    // JSON null or number gives nullopt.
    if (it == debugData.constEnd())
        return QString();
    if (!it->isString())
        return std::nullopt;
    return it->toString();
}

qint64 PcBluetoothJSONMP200Data::intForKey(BTJSONDataKey key) const {
    const auto it = debugData.constFind(rawValue(key));
    if (it == debugData.constEnd() || !it->isDouble())
        return 0;
    // The limit of 9.2e18 lies just under 2^63 (about 9.223e18), so the cast below cannot
    // overflow. For example, 3.0 reads as 3, while 2.5 and 1e19 read as 0.
    const double d = it->toDouble();
    // Only whole numbers that a 64-bit integer holds; anything else reads as 0.
    if (d != std::floor(d) || d < -9.2e18 || d > 9.2e18)
        return 0;
    return static_cast<qint64>(d);
}

void PcBluetoothJSONMP200Data::analyzeBlueToothJsonData(const QJsonObject& object) {
    debugData = object;
    connectionKind = stringForKey(BTJSONDataKey::ConnectionKind);
    const auto k = kind();
    // Reached when ConnectionKind is absent, not a string or an unknown name; the object remains
    // available in debugData.
    if (!k)
        return;
    for (const JsonLayout& layout : jsonLayouts()) {
        if (layout.kind != *k)
            continue;
        // Each listed member is assigned even if its key is absent; members outside the row keep
        // their previous value.
        for (const auto& [key, field] : layout.texts)
            this->*field = stringForKey(key);
        for (const auto& [key, field] : layout.numbers)
            this->*field = intForKey(key);
        return;
    }
}

} // namespace zorv
