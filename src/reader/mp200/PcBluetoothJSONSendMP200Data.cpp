/*
 * Builds the outgoing message texts for the reader. Most builders hand inReaderForm() both a JSON
 * member map and a list of legacy values, and the controller's MP200 data decides which of the two
 * is used. File transfer instead always produces a JSON header, with the section's bytes kept
 * beside it in a SendFileData. The sender passes that state back in for the next section, so its
 * counter is what moves the transfer on.
 */
#include "reader/mp200/PcBluetoothJSONSendMP200Data.h"

#include "reader/mp200/PcBluetoothJSONMP200Data.h"
#include "reader/mp200/PcCardReaderMP200Controller.h"
#include "reader/mp200/PcDELProtocol.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace zorv {

namespace {
using J = PcBluetoothJSONMP200Data::BTJSONDataKey;
using K = PcBlueToothData::BTConnectionKind;

// Takes key names from the same table the receiving side uses, so both directions spell a key
// alike.
QString key(J k) {
    return rawValue(k);
}

QString serialise(const QJsonObject& object) {
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Indented));
}

// Asked anew for each message, so a change of format in the controller applies from the next
// message built.
bool readerSpeaksJson() {
    return PcCardReaderMP200Controller::instance().mp200Data().isMP200DataFormatJSON();
}

// One message in the reader's current form: JSON members, or the kind followed
// by the legacy values.
QString inReaderForm(const QString& kind, const QVariantMap& members, const QStringList& legacy) {
    if (readerSpeaksJson())
        return PcBluetoothJSONSendMP200Data::makeJSONMessage(kind, members);
    // The values are joined in list order and carry no names, so their order is part of the
    // format. EMVAuthorize, for example, gives the kind, a separator, the data, a separator and
    // the length.
    QString text = kind;
    for (const QString& value : legacy)
        text += PcDELProtocol::BT_SEPARATOR + value;
    return text;
}
} // namespace

QString PcBluetoothJSONSendMP200Data::makeJSONMessage(const QString& kind,
                                                      const QVariantMap& members) {
    QJsonObject object{{key(J::ConnectionKind), kind}};
    // insert() overwrites an existing key, which is how an entry can replace the kind set above.
    for (auto it = members.constBegin(); it != members.constEnd(); ++it)
        object.insert(it.key(), QJsonValue::fromVariant(it.value()));
    return serialise(object);
}

QString PcBluetoothJSONSendMP200Data::makeKindMessage(const QString& kind) {
    // With no members or values, the JSON form holds ConnectionKind alone and the legacy form is
    // the bare kind.
    return inReaderForm(kind, {}, {});
}

QString PcBluetoothJSONSendMP200Data::makeAppManualUpdateStartMessage(const QString& fileName,
                                                                      const QString& xmlData) {
    return inReaderForm(
        rawValue(K::AppManualUpdateStart),
        {{key(J::MP200AppUpdateFileName), fileName}, {key(J::MP200AppUpdateXMLData), xmlData}},
        {fileName, xmlData});
}

QString PcBluetoothJSONSendMP200Data::makeErrorMessage(const QString& errorCode) {
    return inReaderForm(rawValue(K::Error), {{key(J::ErrorCode), errorCode}}, {errorCode});
}

QString PcBluetoothJSONSendMP200Data::makeTransactionCancelMessage(const QString& cancelCode) {
    return inReaderForm(rawValue(K::TransactionCancel), {{key(J::CancelCode), cancelCode}}, {});
}

QString PcBluetoothJSONSendMP200Data::makeTransactionInitMessage(
    bool practice, const QString& amount, const QString& settlementType,
    const QString& expirationDate, const QString& paymentType, bool isWaitingFor3,
    std::optional<PcBluetoothMP200CardReadType> readType) {
    // The legacy list below carries just the four texts; isWaitingFor3 and the read type reach the
    // reader in JSON form alone.
    QVariantMap members{{key(J::Amount), amount},
                        {key(J::SettlementType), settlementType},
                        {key(J::ExpirationDate), expirationDate},
                        {key(J::PaymentType), paymentType},
                        {key(J::IsWaitingFor3), isWaitingFor3}};
    // Without a read type the key is left out altogether, not sent as an empty value.
    if (readType)
        members.insert(key(J::CardReadType), readTypeCode(*readType));
    return inReaderForm(rawValue(practice ? K::PracticeInit : K::TransactionInit), members,
                        {amount, settlementType, expirationDate, paymentType});
}

QString PcBluetoothJSONSendMP200Data::makeEMVAuthorizeMessage(const QString& emvData,
                                                              const QString& emvDataLength) {
    return inReaderForm(rawValue(K::EMVAuthorize),
                        {{key(J::EMVData), emvData}, {key(J::EMVDataLength), emvDataLength}},
                        {emvData, emvDataLength});
}

std::shared_ptr<PcBluetoothJSONSendMP200Data::SendFileData>
PcBluetoothJSONSendMP200Data::makeSendFileMessage(const QString& status, const QString& fileName,
                                                  const std::optional<QByteArray>& fileData,
                                                  std::shared_ptr<SendFileData> state) {
    // fileData is used only here. When a state is passed in, its own copy of the bytes is cut and
    // the argument is ignored.
    if (!state) {
        state = std::make_shared<SendFileData>();
        state->fileName = fileName;
        state->fileData = fileData.value_or(QByteArray());
    }
    // The first call for a state fixes the section count and starts at 1; later calls only advance
    // the number. Calling again to repeat a section would therefore skip ahead.
    if (state->isCalculated.value_or(false)) {
        ++state->processingSplitDataNo;
    } else {
        // Integer division plus one gives the count: 5000 bytes make 3 sections (2048, 2048 and
        // 904), 4096 bytes also make 3 with the last one empty, and an empty file makes 1.
        state->availableDataSize = kSectionSize;
        // A file whose size is a multiple of the section size ends with an
        // empty section: the reader expects that count.
        state->totalSplitDataNum = state->fileData.value_or(QByteArray()).size() / kSectionSize + 1;
        state->processingSplitDataNo = 1;
        state->isCalculated = true;
    }
    const QByteArray file = state->fileData.value_or(QByteArray());
    QByteArray section;
    if (state->totalSplitDataNum < 2) {
        section = file;
    } else {
        // Section numbers count from 1 but offsets from 0, so section 3 starts at byte 4096. For a
        // 5000-byte file, the min() below then cuts it to the remaining 904 bytes.
        const qint64 start = kSectionSize * (state->processingSplitDataNo - 1);
        // Past the end (a call after the last section) gives an empty section,
        // never a negative length.
        if (start >= 0 && start < file.size())
            section = file.mid(start, std::min<qint64>(kSectionSize, file.size() - start));
    }
    state->sendFileDataSection = section;
    // The header describes this section only: SplitDataSize is its real length, which may be less
    // than kSectionSize or 0. Status and file name come from this call's arguments, not from the
    // state.
    state->sendStr = makeJSONMessage(rawValue(K::SendFile),
                                     {{key(J::Status), status},
                                      {key(J::FileName), fileName},
                                      {key(J::TotalSplitDataNum), state->totalSplitDataNum},
                                      {key(J::ProcessingSplitDataNo), state->processingSplitDataNo},
                                      {key(J::SplitDataSize), qint64(section.size())}});
    // A state passed in is changed in place and returned as the same object, so the previous
    // section's header and bytes are gone after the call.
    return state;
}

} // namespace zorv
