#pragma once

#include <QMap>
#include <QString>

namespace zorv::ipos {

// Chip-data tags the payment flow knows by name.
enum class TLVtags {
    TagCardHolder,
    TagAIDcard,
    TagAppExpireDate,
    TagMerchantId,
    TagTransactionTime,
    TagTransactionDate,
    TagAmountAuthorised,
    TagAmountOther,
    TagCVMResults,
    TagApplicationPrefferedName,
    TagAIDterminal,
    TagC4,
    TagC0,
    TagC2,
    TagC1,
    TagC7,
    Unknown,
};

// The tag's text ("5F20"); empty for Unknown.
QString rawValue(TLVtags tag);
// The tag of a text; Unknown for any text that names none.
TLVtags tlvTagOf(const QString& raw);

// Reads chip data written as hexadecimal BER-TLV text. Values of constructed
// tags are kept whole; the parser does not descend into them.
class PcIposTlvTool {
public:
    struct Length {
        qint64 length = 0;
        QString rest;
        // False when the end of the text cut the length field short.
        bool complete = true;
    };
    struct Tag {
        TLVtags tag = TLVtags::Unknown;
        QString text;
        // False when the end of the text cut the tag short.
        bool complete = true;
    };

    // Upper-case hex digits only; the first other character ends the number.
    static qint64 hexValue(const QString& text);
    static Length parseLength(const QString& text);
    static Tag parseTag(const QString& text);
    // Tag text to value text; a tag met again replaces the earlier value.
    // An element the end of the text cuts short ends the parse.
    static QMap<QString, QString> parse(const QString& text);
};

} // namespace zorv::ipos
