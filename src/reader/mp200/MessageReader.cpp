/*
 * Turns a frame payload into a message object by trying JSON first and falling back to the
 * separated text form, and names a message's kind for logs.
 */
#include "reader/mp200/MessageReader.h"

#include "reader/mp200/PcBluetoothJSONMP200Data.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace zorv {

PcBlueToothDataPtr readMessagePayload(const QByteArray& payload) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(payload, &error);
    if (error.error == QJsonParseError::NoError && document.isObject()) {
        auto message = std::make_shared<PcBluetoothJSONMP200Data>();
        message->analyzeBlueToothJsonData(document.object());
        return message;
    }
    // Malformed JSON is not rejected: its text up to the first separator becomes connectionKind,
    // and kind() then finds no case.
    auto message = std::make_shared<PcBlueToothData>();
    message->analyzeBlueToothData(QString::fromUtf8(payload));
    return message;
}

QString loggableKind(const PcBlueToothData& message) {
    const auto k = message.kind();
    return k ? rawValue(*k) : QStringLiteral("<unknown kind>");
}

} // namespace zorv
