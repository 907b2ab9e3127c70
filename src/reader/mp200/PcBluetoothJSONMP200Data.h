#pragma once

#include "reader/mp200/PcBlueToothData.h"

#include <QJsonObject>

namespace zorv {

// A message from a reader that speaks the JSON form: one JSON object per frame.
class PcBluetoothJSONMP200Data : public PcBlueToothData {
public:
    enum class BTJSONDataKey {
        ConnectionKind,
        ErrorCode,
        ErrorTriggerCode,
        CancelCode,
        DeviceSN,
        CardInfo,
        TopDigitNumber,
        KSN,
        AOSA,
        PINBlock,
        SignFlag,
        TxnOnline,
        CardReaderAppName,
        CardReaderAppVersion,
        MP200AppUpdateFileName,
        MP200AppUpdateXMLData,
        TotalFileNum,
        ProcessingFileNo,
        Status,
        FileName,
        TotalSplitDataNum,
        ProcessingSplitDataNo,
        SplitDataSize,
        Amount,
        SettlementType,
        ExpirationDate,
        PaymentType,
        IsWaitingFor3,
        EMVData,
        EMVDataLength,
        MSRTrack1Data,
        IsJIS2,
        IsPractice,
        CardReadType
    };

    // The whole received object.
    QJsonObject debugData;

    // Missing key: empty text. A value that is not a JSON string: none.
    Text stringForKey(BTJSONDataKey key) const;
    // Missing key or a value that is not an integral JSON number: 0.
    qint64 intForKey(BTJSONDataKey key) const;

    // Fills this message from the object: the kind, then the keys that kind
    // carries. Keys of other kinds are ignored.
    void analyzeBlueToothJsonData(const QJsonObject& object);
};

template <> struct EnumText<PcBluetoothJSONMP200Data::BTJSONDataKey> {
    static constexpr std::array names{"ConnectionKind",
                                      "ErrorCode",
                                      "ErrorTriggerCode",
                                      "CancelCode",
                                      "DeviceSN",
                                      "CardInfo",
                                      "TopDigitNumber",
                                      "KSN",
                                      "AOSA",
                                      "PINBlock",
                                      "SignFlag",
                                      "TxnOnline",
                                      "CardReaderAppName",
                                      "CardReaderAppVersion",
                                      "MP200AppUpdateFileName",
                                      "MP200AppUpdateXMLData",
                                      "TotalFileNum",
                                      "ProcessingFileNo",
                                      "Status",
                                      "FileName",
                                      "TotalSplitDataNum",
                                      "ProcessingSplitDataNo",
                                      "SplitDataSize",
                                      "Amount",
                                      "SettlementType",
                                      "ExpirationDate",
                                      "PaymentType",
                                      "IsWaitingFor3",
                                      "EMVData",
                                      "EMVDataLength",
                                      "MSRTrack1Data",
                                      "IsJIS2",
                                      "IsPractice",
                                      "CardReadType"};
};

} // namespace zorv
