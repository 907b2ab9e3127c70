#include "reader/ipos-device/UtilPrefix.h"

namespace zorv::ipos {

namespace {
using Dictionary = QMap<QString, QString>;

// Walks a hex text byte by byte. Once a read runs past the end, this read and
// every later one give the empty text.
class HexTextCursor {
public:
    explicit HexTextCursor(const QString& text) : text_(text) {}

    QString take(int count) {
        const qsizetype chars = qsizetype(count) * 2;
        if (ended_ || count < 0 || position_ + chars > text_.size()) {
            ended_ = true;
            return {};
        }
        const QString out = text_.mid(position_, chars);
        position_ += chars;
        return out;
    }
    // The next byte's value; none once the text has ended or the byte is not
    // two hex digits.
    std::optional<int> byte() {
        const std::optional<QByteArray> b = UtilPrefix::hexToBytesStrict(take(1));
        if (!b || b->size() != 1) {
            ended_ = true;
            return std::nullopt;
        }
        return quint8((*b)[0]);
    }
    std::optional<int> peek() const {
        HexTextCursor copy = *this;
        return copy.byte();
    }
    QString field() {
        const std::optional<int> length = byte();
        return length ? take(*length) : QString();
    }
    QString asciiField() {
        const std::optional<QByteArray> bytes = UtilPrefix::hexToBytesStrict(field());
        return bytes ? UtilPrefix::asciiFormatString(*bytes) : QString();
    }
    QString decimalByte() {
        const std::optional<int> value = byte();
        return value ? QString::number(*value) : QString();
    }
    bool atEnd() const { return ended_ || position_ >= text_.size(); }
    const QString& text() const { return text_; }

private:
    QString text_;
    qsizetype position_ = 0;
    bool ended_ = false;
};

// Reads the 2-byte length and the chip data in front of every layout.
QString readChipDataOnly(HexTextCursor& c) {
    const std::optional<int> high = c.byte();
    const std::optional<int> low = c.byte();
    return high && low ? c.take(*high << 8 | *low) : QString();
}

// The chip data, skipping the card kind and status after it.
QString readChipData(HexTextCursor& c) {
    const QString icc = readChipDataOnly(c);
    c.take(2);
    return icc;
}

// The MAC-protected block up to the cardholder name.
void readMacBlock(HexTextCursor& c, Dictionary& d) {
    const std::optional<int> t = c.peek();
    d["trackblock"] = t ? c.take(1 + *t) : c.take(-1);
    d["pinblock"] = c.take(12);
    d["psamId"] = c.take(8);
    d["posId"] = c.take(10);
    d["macblock"] = c.take(8);
    d["formatID"] = c.field();
    d["maskedPAN"] = c.asciiField();
    d["expiryDate"] = c.field();
    d["serviceCode"] = c.field();
    d["cardholderName"] = c.field();
}
} // namespace

QMap<QString, QString> UtilPrefix::anlysData(const QString& hex) {
    HexTextCursor c(hex);
    Dictionary d;
    d["iccdata"] = readChipData(c);
    readMacBlock(c, d);
    c.take(8);
    d["cardSquNo"] = c.field();
    return d;
}

QMap<QString, QString> UtilPrefix::anlysData_lp(const QString& hex) {
    HexTextCursor c(hex);
    Dictionary d;
    d["iccdata"] = readChipData(c);
    readMacBlock(c, d);
    // The sequence number closes the text: its length, then its one byte.
    d["cardSquNo"] = QString();
    if (hex.size() >= 4) {
        HexTextCursor tail(hex.right(4));
        if (tail.byte() == 1)
            d["cardSquNo"] = tail.take(1);
    }
    return d;
}

QMap<QString, QString> UtilPrefix::anlysData_hh(const QString& hex) {
    HexTextCursor c(hex);
    Dictionary d;
    d["iccdata"] = readChipData(c);
    const std::optional<int> x = c.byte();
    d["trackblock"] = c.take(x ? *x - 4 : -1);
    d["trackRandomNumber"] = c.take(4);
    d["posId"] = c.take(10);
    d["psamId"] = c.take(8);
    d["macblock"] = c.take(8);
    d["pinblock"] = c.field();
    d["formatID"] = c.field();
    d["maskedPAN"] = c.asciiField();
    d["expiryDate"] = c.field();
    d["serviceCode"] = c.field();
    d["cardholderName"] = c.field();
    d["track1Length"] = c.take(1);
    d["track2Length"] = c.take(1);
    d["track3Length"] = c.take(1);
    d["cardSquNo"] = c.field();
    return d;
}

QMap<QString, QString> UtilPrefix::anlysDataCombined(const QString& hex) {
    HexTextCursor c(hex);
    Dictionary d;
    d["iccdata"] = readChipDataOnly(c);
    // Anything after the chip data, even the kind and status alone, makes
    // the combined block.
    if (c.atEnd())
        return d;
    c.take(2);
    d["encTrack1"] = c.field();
    d["encTrack2"] = c.field();
    d["encTrack3"] = c.field();
    d["formatID"] = c.asciiField();
    d["maskedPAN"] = c.asciiField();
    d["expiryDate"] = c.field();
    d["serviceCode"] = c.field();
    d["cardholderName"] = c.field();
    d["pinblock"] = c.field();
    d["trackksn"] = c.field();
    d["pinKsn"] = c.field();
    const auto optional = [&c] {
        return c.atEnd() ? QString() : c.field();
    };
    d["trackRandomNumber"] = optional();
    d["pinRandomNumber"] = optional();
    d["psamNo"] = optional();
    const bool lengths = !c.atEnd();
    d["track1Length"] = lengths ? c.decimalByte() : QString();
    d["track2Length"] = lengths ? c.decimalByte() : QString();
    d["track3Length"] = lengths ? c.decimalByte() : QString();
    d["encPAN"] = optional();
    d["cardSquNo"] = optional();
    d["iccCardAppexpiryDate"] = optional();
    d["encTracks"] = d["encTrack2"] + d["encTrack3"];
    d["ksn"] = QString();
    d["partialTrack"] = QString();
    return d;
}

} // namespace zorv::ipos
