/*
 * Splits hexadecimal BER-TLV text into a map from tag to value and translates between tag texts
 * and TLVtags. parse() drives the rest: it takes a tag, then a length, then that many bytes, and
 * repeats on what remains. Lengths count bytes while the text holds two characters for each, hence
 * the doubling throughout.
 */
#include "reader/ipos/PcIposTlvTool.h"

namespace zorv::ipos {

namespace {
struct TagName {
    TLVtags tag;
    const char* raw;
};
// Both lookups read this one table, so a new tag needs a single row here besides its enum value.
// Texts are compared exactly, so "c0" is not found.
constexpr TagName TagNames[] = {
    {TLVtags::TagCardHolder, "5F20"},
    {TLVtags::TagAIDcard, "4F"},
    {TLVtags::TagAppExpireDate, "5F24"},
    {TLVtags::TagMerchantId, "9F16"},
    {TLVtags::TagTransactionTime, "9F21"},
    {TLVtags::TagTransactionDate, "9A"},
    {TLVtags::TagAmountAuthorised, "9F02"},
    {TLVtags::TagAmountOther, "9F03"},
    {TLVtags::TagCVMResults, "9F34"},
    {TLVtags::TagApplicationPrefferedName, "9F12"},
    {TLVtags::TagAIDterminal, "9F06"},
    {TLVtags::TagC4, "C4"},
    {TLVtags::TagC0, "C0"},
    {TLVtags::TagC2, "C2"},
    {TLVtags::TagC1, "C1"},
    {TLVtags::TagC7, "C7"},
};
} // namespace

QString rawValue(TLVtags tag) {
    for (const TagName& n : TagNames)
        if (n.tag == tag)
            return QLatin1String(n.raw);
    return {};
}

TLVtags tlvTagOf(const QString& raw) {
    for (const TagName& n : TagNames)
        if (raw == QLatin1String(n.raw))
            return n.tag;
    return TLVtags::Unknown;
}

qint64 PcIposTlvTool::hexValue(const QString& text) {
    qint64 value = 0;
    for (const QChar c : text) {
        int digit;
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digit = c.unicode() - '0';
        else if (c >= QLatin1Char('A') && c <= QLatin1Char('F'))
            digit = c.unicode() - 'A' + 10;
        else
            break;
        value = value * 16 + digit;
    }
    return value;
}

// A first byte of 81 or 82 announces one or two further length bytes: "8180" gives 128 and
// "820100" gives 256. Any other first byte is itself the length.
PcIposTlvTool::Length PcIposTlvTool::parseLength(const QString& text) {
    if (text.size() < 2)
        return {0, text, false};
    const QString first = text.left(2);
    QString rest = text.mid(2);
    int following = 0;
    if (first == QLatin1String("81"))
        following = 1;
    else if (first == QLatin1String("82"))
        following = 2;
    if (following == 0)
        return {hexValue(first), rest, true};
    if (rest.size() < following * 2)
        return {0, rest, false};
    const qint64 length = hexValue(rest.left(following * 2));
    return {length, rest.mid(following * 2), true};
}

PcIposTlvTool::Tag PcIposTlvTool::parseTag(const QString& text) {
    if (text.size() < 3)
        return {TLVtags::Unknown, text, true};
    qsizetype end = 2;
    // Five low bits all set mean the tag continues. "9A" is 154, remainder 26, and stands alone;
    // "5F" is 95, remainder 31, so "20" is taken too, and being below 80 hex it ends the tag.
    if (hexValue(text.left(2)) % 32 == 31) {
        // Subsequent bytes follow while the one just taken has its top bit set.
        for (;;) {
            if (end + 2 > text.size())
                return {TLVtags::Unknown, text, false};
            const qint64 next = hexValue(text.mid(end, 2));
            end += 2;
            if (next < 0x80)
                break;
        }
    }
    const QString tag = text.left(end);
    return {tlvTagOf(tag), tag, true};
}

QMap<QString, QString> PcIposTlvTool::parse(const QString& text) {
    QMap<QString, QString> map;
    QString rest = text;
    // For "9A03240131" the tag is "9A", the length 3 and the value "240131". Elements read before
    // a break stay in the map, so a truncated text still yields its intact beginning.
    while (rest.size() >= 3) {
        const Tag tag = parseTag(rest);
        if (!tag.complete)
            break;
        rest = rest.mid(tag.text.size());
        const Length length = parseLength(rest);
        if (!length.complete)
            break;
        rest = length.rest;
        if (rest.size() < length.length * 2)
            break;
        map.insert(tag.text, rest.left(length.length * 2));
        rest = rest.mid(length.length * 2);
    }
    return map;
}

} // namespace zorv::ipos
