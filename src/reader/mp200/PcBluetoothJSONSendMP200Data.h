#pragma once

#include "reader/mp200/PcBluetoothMP200CardReadType.h"

#include <QByteArray>
#include <QString>
#include <QVariantMap>
#include <memory>
#include <optional>

namespace zorv {

// Builds every message the library sends to the MP200. Most builders write the
// form the reader answered its MP200Data in (JSON, or the legacy ";" text until
// then); SendFile and makeJSONMessage always write JSON.
class PcBluetoothJSONSendMP200Data {
public:
    PcBluetoothJSONSendMP200Data() = delete;

    static constexpr qint64 kSectionSize = 2048;

    // The transfer of one file in sections; kept by the sender between sections.
    struct SendFileData {
        QString sendStr; // header of the current section
        qint64 totalSplitDataNum = 0;
        qint64 processingSplitDataNo = 0;
        qint64 availableDataSize = 0;
        std::optional<bool> isCalculated = false;
        QString fileName;
        std::optional<QByteArray> fileData;
        std::optional<QByteArray> sendFileDataSection;

        bool isLastSection() const { return processingSplitDataNo == totalSplitDataNum; }
    };

    // Always JSON: ConnectionKind, then every entry of `members` (an entry named
    // ConnectionKind replaces the kind).
    static QString makeJSONMessage(const QString& kind, const QVariantMap& members = {});
    static QString makeKindMessage(const QString& kind);
    static QString makeAppManualUpdateStartMessage(const QString& fileName, const QString& xmlData);
    static QString makeErrorMessage(const QString& errorCode);
    // The legacy form carries no cancel code.
    static QString makeTransactionCancelMessage(const QString& cancelCode);
    static QString makeTransactionInitMessage(bool practice, const QString& amount,
                                              const QString& settlementType,
                                              const QString& expirationDate,
                                              const QString& paymentType, bool isWaitingFor3,
                                              std::optional<PcBluetoothMP200CardReadType> readType);
    static QString makeEMVAuthorizeMessage(const QString& emvData, const QString& emvDataLength);

    // Prepares the next section of a file: without `state` a new transfer of
    // `fileData` starts at section 1; with it, the state's own file advances by
    // one section. The header is in `sendStr`, the bytes in `sendFileDataSection`.
    static std::shared_ptr<SendFileData>
    makeSendFileMessage(const QString& status, const QString& fileName,
                        const std::optional<QByteArray>& fileData = std::nullopt,
                        std::shared_ptr<SendFileData> state = nullptr);
};

} // namespace zorv
