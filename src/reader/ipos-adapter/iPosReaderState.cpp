#include "reader/ipos-adapter/iPosReaderState.h"

#include <iterator>

namespace zorv {

namespace {
using S = iPosReaderState;

const char* const Names[] = {
    "Mpos_ID_RESULT",
    "Swipe_READ",
    "Canceled",
    "Terminated",
    "Select_APP_FAIL",
    "Card_BLOCKED_OR_NO_EMV_APP",
    "Declined",
    "Swipe_NOT_TRACK2",
    "Not_ICC",
    "Cmd_TIMEOUT",
    "Card_READER_BUSY",
    "Application_ERROR",
    "On_REQUEST_ONLINE_PROCESS",
    "On_REQUEST_BATCH_DATA",
    "On_REQUEST_REVERSAL_DATA",
    "Swipe_FAIL",
    "On_RETURN_CUSTOM_CONFIG_RESULT",
    "Icc_EXCEPTION",
    "Null",
    "Begin_RECEIVE",
    "End_RECEIVE",
    "Decode_OK",
    "Decode_ERROR",
    "Receive_ERROR",
    "Buf_OVERFLOW",
    "Timer_OUT",
    "Recorder_ERROR",
    "Error",
    "Success",
    "Start_EMV",
    "Swipe_FAIL_3TIMES",
    "Capk_FAIL",
    "Device_ERROR",
    "Card_NOT_SUPPORTED",
    "Missing_MANDATORY_DATA",
    "Invalid_ICC_DATA",
    "Fallback",
    "Cmd_NOT_AVAILABLE",
    "Cashback_NOT_SUPPORTED",
    "Input_OUT_OF_RANGE",
    "Input_INVALID_FORMAT",
    "Input_ZERO_VALUES",
    "Input_INVALID",
    "Crc_ERROR",
    "Comm_ERROR",
    "Mac_ERROR",
    "Unknown",
    "Wr_DATA_ERROR",
    "Emv_APP_CFG_ERROR",
    "Emv_CAPK_CFG_ERROR",
    "Apdu_ERROR",
    "Icc_ONLINE_TIMEOUT",
};
static_assert(std::size(Names) == std::size_t(S::Icc_ONLINE_TIMEOUT) + 1);

// Trade results 0 to 9; 1 (a swiped card) is decoded instead. After 6 and
// after 7 to 9 (the data of a card of a kind this payment does not take) the
// reader's trade is over, and the scene would wait for a card forever: they
// end the reading, the card ones as a card that cannot be used here.
const std::optional<S> ByTradeResult[] = {
    S::Swipe_FAIL_3TIMES,  std::nullopt,          S::Start_EMV,
    S::Swipe_FAIL,         S::Swipe_FAIL,         S::Not_ICC,
    S::Swipe_NOT_TRACK2,   S::Card_NOT_SUPPORTED, S::Card_NOT_SUPPORTED,
    S::Card_NOT_SUPPORTED,
};

// Transaction results 0 to 13; 13 is an end without meaning, so it ends the
// reading as a termination would.
const std::optional<S> ByTransactionResult[] = {
    std::nullopt,
    S::Terminated,
    S::Declined,
    S::Canceled,
    S::Capk_FAIL,
    S::Not_ICC,
    S::Select_APP_FAIL,
    S::Device_ERROR,
    S::Card_NOT_SUPPORTED,
    S::Missing_MANDATORY_DATA,
    S::Card_BLOCKED_OR_NO_EMV_APP,
    S::Invalid_ICC_DATA,
    S::Fallback,
    S::Terminated,
};

// Error codes 0 to 18.
const std::optional<S> ByError[] = {
    S::Timer_OUT,
    S::Mac_ERROR,
    S::Cmd_NOT_AVAILABLE,
    std::nullopt,
    S::Unknown,
    S::Card_READER_BUSY,
    S::Input_OUT_OF_RANGE,
    S::Input_INVALID_FORMAT,
    S::Input_ZERO_VALUES,
    S::Input_INVALID,
    std::nullopt,
    S::Crc_ERROR,
    S::Comm_ERROR,
    S::Cmd_TIMEOUT,
    S::Wr_DATA_ERROR,
    S::Emv_APP_CFG_ERROR,
    S::Emv_CAPK_CFG_ERROR,
    S::Apdu_ERROR,
    S::Icc_ONLINE_TIMEOUT,
};

template <std::size_t N> std::optional<S> lookUp(const std::optional<S> (&table)[N], qint64 value) {
    if (value < 0 || value >= qint64(N))
        return std::nullopt;
    return table[value];
}
} // namespace

const char* iPosReaderStateName(iPosReaderState state) {
    const auto index = std::size_t(state);
    return index < std::size(Names) ? Names[index] : "?";
}

std::optional<iPosReaderState> stateForTradeResult(qint64 tradeResult) {
    return lookUp(ByTradeResult, tradeResult);
}

std::optional<iPosReaderState> stateForTransactionResult(TransactionResult result) {
    return lookUp(ByTransactionResult, qint64(result));
}

std::optional<iPosReaderState> stateForError(ErrorPrefix error) {
    return lookUp(ByError, qint64(error));
}

std::optional<TransactionResult> resultForState(iPosReaderState state) {
    // The first result of the state: 13 stands for nothing of its own.
    for (qint64 value = 1; value < qint64(std::size(ByTransactionResult)); ++value)
        if (ByTransactionResult[value] == state)
            return TransactionResult(value);
    return std::nullopt;
}

QString rawValue(iPosConnectType type) {
    return type == iPosConnectType::Connected ? QStringLiteral("Connected")
                                              : QStringLiteral("Disconnected");
}

std::optional<iPosConnectType> iPosConnectTypeFromRawValue(const QString& raw) {
    if (raw == QLatin1String("Connected"))
        return iPosConnectType::Connected;
    if (raw == QLatin1String("Disconnected"))
        return iPosConnectType::Disconnected;
    return std::nullopt;
}

} // namespace zorv
