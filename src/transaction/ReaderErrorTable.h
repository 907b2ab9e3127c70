#pragma once

#include "reader/mp200/PcBlueToothData.h"

#include <QString>
#include <optional>

namespace zorv {

// What the transaction does with one class of reader error: the row of the
// table that matches the error class and its circumstances.
struct ReaderErrorRow {
    enum class Shown { None, SceneLine, Alert };
    // When a row applies beyond its error class.
    enum class When { Always, Contactless, NotContactless, Trigger1202, OtherTrigger };
    // Where the message text comes from.
    enum class Text {
        None,
        ClassKey,  // "CardReaderError_" and the error class
        FixedKey,  // `key`
        DetailKey, // the prefix's key for the trigger code
        Empty,     // the empty text
    };

    PcBlueToothData::BTErrorCode code;
    When when;
    Shown shown;
    Text text;
    const char* key;    // FixedKey's key
    const char* prefix; // detail-key prefix
    // The SDK code of the ending: this text, or the trigger code when null.
    const char* sdkCode;
};

class ReaderErrorTable {
public:
    // The row for an error class, or none for a text that is no class.
    static std::optional<ReaderErrorRow> rowFor(const QString& errorCode,
                                                const QString& triggerCode, bool contactless);
};

} // namespace zorv
