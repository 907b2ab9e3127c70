#pragma once

#include "reader/mp200/EnumText.h"

#include <QString>
#include <memory>
#include <optional>

namespace zorv {

// One message from the MP200: its kind and the fields the kind carries.
// Filled from the legacy text form here, or from a JSON object by the
// subclass PcBluetoothJSONMP200Data. Card data, KSN and PIN block are opaque
// and passed on as received; none of them is ever logged.
class PcBlueToothData {
public:
    enum class BTConnectionKind {
        Error,
        TransactionCancel,
        MP200DataRequest,
        NoServerResponse,
        PracticeInit,
        TransactionInit,
        EMVAuthorize,
        ChangeReadyWait,
        AppManualUpdateStart,
        UnionPayRefund,
        TransactionInitForMileage,
        AppBTUpdateStart,
        AppBTUpdateFileDownloading,
        AppBTUpdateLaunchUpdater,
        SendFile,
        MP200Data,
        MSRCardInfo,
        InputPIN,
        SelectICAppStart,
        SelectICAppEnd,
        EMVCardInfo,
        EMVAdviceRequest,
        EMVContactless,
        RetryEMVContactless,
        ContactlessAOSA,
        InputPINData,
        AppManualUpdateEnd,
        MSRCardInfoForMileage,
        AppBTUpdateInitComplete,
        AppBTUpdateEnd,
        ReceivedFile
    };

    enum class BTErrorCode {
        EMVResultDecline,
        MSRTrackError,
        InsertNotICC,
        InsertNotCreditCard,
        PINBlock,
        OfflineDecline,
        EMVCLError,
        EMVError,
        KMSError,
        MSRError,
        AppUpdateError,
        UnionPayRefundUnsupportedCard,
        PaymentMethodUnsupportedCard,
        JPOUnsupportedCard
    };

    enum class BTCancelCode { UNKNOWN, MP200_HARD_KEY, ZORV2_APP, UNION_PAY_REFUND, APP_BT_UPDATE };

    // Positions of the legacy fields after the kind.
    enum class DataIndexError { errorCode, errorTriggerCode };
    enum class DataIndexMSR { deviceSN, cardInfo, ksn };
    enum class DataIndexEMV { deviceSN, cardInfo, ksn, aosa, pinBlock, signFlag };
    enum class DataIndexEMVCL { deviceSN, cardInfo, ksn, txnOnline, aosa, pinBlock, signFlag };
    enum class DataIndexEMVCL_AOSA { aosa };
    enum class DataIndexMP200Data { appMyName, appVersion };

    using Text = std::optional<QString>;

    virtual ~PcBlueToothData() = default;

    Text debugString;
    Text connectionKind;
    Text errorCode;
    Text errorTriggerCode;
    Text cancelCode;
    Text deviceSN;
    Text CardInfo;
    Text topDigitNumber;
    Text KSN;
    Text _isTxnOnline;
    Text AOSA;
    Text PINBlock;
    Text signFlag;
    Text msrTrack1Data;
    Text _isJIS2;
    Text status;
    qint64 processingFileNo = 0;
    qint64 processingSplitDataNo = 0;
    Text cardRederAppName;
    Text cardReaderAppVersion;

    bool isSignFlag() const { return signFlag == QStringLiteral("1"); }
    bool isTxnOnline() const { return _isTxnOnline == QStringLiteral("1"); }
    bool isJIS2() const { return _isJIS2 == QStringLiteral("1"); }

    // The kind as a case, when it is one.
    std::optional<BTConnectionKind> kind() const;
    bool isKind(BTConnectionKind k) const { return kind() == k; }

    // Fills this message from one legacy payload: the kind, then ";"-separated
    // fields at fixed positions. Missing positions read as empty text; a text
    // that is no kind leaves only debugString and connectionKind.
    void analyzeBlueToothData(const QString& text);

    // The reason of a TransactionCancel for the user: the text of the reader's
    // own cancel codes, else `defaultText` (the text of "Dialog_C_1" when none).
    static QString cancelMessage(const QString& cancelCode,
                                 const std::optional<QString>& defaultText = std::nullopt);
};

using PcBlueToothDataPtr = std::shared_ptr<PcBlueToothData>;

template <> struct EnumText<PcBlueToothData::BTConnectionKind> {
    static constexpr std::array names{"Error",
                                      "TransactionCancel",
                                      "MP200DataRequest",
                                      "NoServerResponse",
                                      "PracticeInit",
                                      "TransactionInit",
                                      "EMVAuthorize",
                                      "ChangeReadyWait",
                                      "AppManualUpdateStart",
                                      "UnionPayRefund",
                                      "TransactionInitForMileage",
                                      "AppBTUpdateStart",
                                      "AppBTUpdateFileDownloading",
                                      "AppBTUpdateLaunchUpdater",
                                      "SendFile",
                                      "MP200Data",
                                      "MSRCardInfo",
                                      "InputPIN",
                                      "SelectICAppStart",
                                      "SelectICAppEnd",
                                      "EMVCardInfo",
                                      "EMVAdviceRequest",
                                      "EMVContactless",
                                      "RetryEMVContactless",
                                      "ContactlessAOSA",
                                      "InputPINData",
                                      "AppManualUpdateEnd",
                                      "MSRCardInfoForMileage",
                                      "AppBTUpdateInitComplete",
                                      "AppBTUpdateEnd",
                                      "ReceivedFile"};
};

template <> struct EnumText<PcBlueToothData::BTErrorCode> {
    static constexpr std::array names{"EMVResultDecline",
                                      "MSRTrackError",
                                      "InsertNotICC",
                                      "InsertNotCreditCard",
                                      "PINBlock",
                                      "OfflineDecline",
                                      "EMVCLError",
                                      "EMVError",
                                      "KMSError",
                                      "MSRError",
                                      "AppUpdateError",
                                      "UnionPayRefundUnsupportedCard",
                                      "PaymentMethodUnsupportedCard",
                                      "JPOUnsupportedCard"};
};

template <> struct EnumText<PcBlueToothData::BTCancelCode> {
    static constexpr std::array names{"", "MP200HardKey", "Zorv2App", "UnionPayRefund",
                                      "AppBTUpdate"};
};

} // namespace zorv
