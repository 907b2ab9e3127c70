#pragma once

#include "model/ReaderTypes.h"

#include <QString>
#include <optional>

namespace zorv {

// What the iPos adapter tells the card-reading scenes: one reader event or
// failure. The position is the identity; nothing outside the process keeps it.
enum class iPosReaderState {
    Mpos_ID_RESULT,
    Swipe_READ,
    Canceled,
    Terminated,
    Select_APP_FAIL,
    Card_BLOCKED_OR_NO_EMV_APP,
    Declined,
    Swipe_NOT_TRACK2,
    Not_ICC,
    Cmd_TIMEOUT,
    Card_READER_BUSY,
    Application_ERROR,
    On_REQUEST_ONLINE_PROCESS,
    On_REQUEST_BATCH_DATA,
    On_REQUEST_REVERSAL_DATA,
    Swipe_FAIL,
    On_RETURN_CUSTOM_CONFIG_RESULT,
    Icc_EXCEPTION,
    Null,
    Begin_RECEIVE,
    End_RECEIVE,
    Decode_OK,
    Decode_ERROR,
    Receive_ERROR,
    Buf_OVERFLOW,
    Timer_OUT,
    Recorder_ERROR,
    Error,
    Success,
    Start_EMV,
    Swipe_FAIL_3TIMES,
    Capk_FAIL,
    Device_ERROR,
    Card_NOT_SUPPORTED,
    Missing_MANDATORY_DATA,
    Invalid_ICC_DATA,
    Fallback,
    Cmd_NOT_AVAILABLE,
    Cashback_NOT_SUPPORTED,
    Input_OUT_OF_RANGE,
    Input_INVALID_FORMAT,
    Input_ZERO_VALUES,
    Input_INVALID,
    Crc_ERROR,
    Comm_ERROR,
    Mac_ERROR,
    Unknown,
    Wr_DATA_ERROR,
    Emv_APP_CFG_ERROR,
    Emv_CAPK_CFG_ERROR,
    Apdu_ERROR,
    Icc_ONLINE_TIMEOUT,
};

const char* iPosReaderStateName(iPosReaderState state);

// The state the adapter raises for a reader's report; none when the report
// raises nothing (an approval, the reader's own exit answer, an error code
// without meaning, a value the reader does not define).
std::optional<iPosReaderState> stateForTradeResult(qint64 tradeResult);
std::optional<iPosReaderState> stateForTransactionResult(TransactionResult result);
std::optional<iPosReaderState> stateForError(ErrorPrefix error);
// The transaction result a state stands for, whatever report raised it; none
// for the states no transaction result raises. The host's error code is read
// from it.
std::optional<TransactionResult> resultForState(iPosReaderState state);

// The link state of the reader.
enum class iPosConnectType { Disconnected, Connected };

QString rawValue(iPosConnectType type);
// Exact texts only: a text that differs in letter case is no link state.
std::optional<iPosConnectType> iPosConnectTypeFromRawValue(const QString& raw);

} // namespace zorv
