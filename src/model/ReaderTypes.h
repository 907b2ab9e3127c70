#pragma once

#include <QtGlobal>

// Types of the reader subsystems that the payment session holds. The two iPos
// value sets are defined here, once, with the raw values the reader library
// reports; the library and the session share them. This header stands alone,
// so the reader libraries include it without linking the model.

namespace zorv {

class PcMP200Transaction; // the MP200 transaction driver, defined by its subsystem

// Outcome of a chip transaction, as the iPos reader library reports it.
enum class TransactionResult : qint64 {
    Approved = 0,
    Terminated = 1,
    Declined = 2,
    Cancelled = 3,
    CapkFail = 4,
    NotIcc = 5,
    SelectAppFail = 6,
    DeviceError = 7,
    CardNotSupported = 8,
    MissingMandatoryData = 9,
    CardBlockedOrNoEmvApps = 10,
    InvalidIccData = 11,
    Fallback = 12,
    Unknown48 = 13, // a reply with command ID 0x48, which carries no further meaning
};

// Kind of error the iPos reader library reports.
enum class ErrorPrefix : qint64 {
    Timeout = 0,
    Mac = 1,
    CmdNotAvailable = 2,
    ExitReply = 3,
    Unknown = 4,
    DeviceBusy = 5,
    InputOutOfRange = 6,
    InputInvalidFormat = 7,
    InputZeroValues = 8,
    InputInvalid = 9,
    NoMeaning = 10,
    Crc = 11,
    Communication = 12,
    CmdTimeout = 13,
    WriteData = 14,
    EmvAppConfig = 15,
    EmvCapkConfig = 16,
    Apdu = 17,
    IccOnlineTimeout = 18,
};

} // namespace zorv
