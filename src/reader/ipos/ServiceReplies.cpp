/*
 * Turns raw reply bytes into text dictionaries or simple values. The replies made of several
 * fields go through Fields, which remembers a failure, so each reader can take all its fields in
 * order and test ok() once at the end.
 */
#include "reader/ipos/ServiceReplies.h"

#include "reader/ipos-device/UtilPrefix.h"
#include "reader/ipos/MPOSService.h"

namespace zorv::ipos {

namespace {
// Length-prefixed fields read in a row; `ok` falls once one runs past the data.
class Fields {
public:
    // Keeps a reference, not a copy, so the data must outlive this object.
    Fields(const QByteArray& data, qsizetype start) : data_(data), at_(start) {}
    QByteArray next() {
        if (at_ >= data_.size()) {
            ok_ = false;
            return {};
        }
        // The cast keeps lengths of 128 and above from turning negative where char is signed. A
        // length of 0 is valid and gives an empty field with ok() still true.
        const qsizetype length = quint8(data_[at_]);
        if (at_ + 1 + length > data_.size()) {
            ok_ = false;
            return {};
        }
        const QByteArray field = data_.mid(at_ + 1, length);
        at_ += 1 + length;
        return field;
    }
    bool ok() const { return ok_; }

private:
    const QByteArray& data_;
    qsizetype at_;
    bool ok_ = true;
};

// Listed in the order the fields arrive; cpuCard() pairs them by position, so reordering would
// mislabel the values.
const char* const CpuCardKeys[] = {"userCardNO",   "userCardType",     "cardAreaAndcardDiv",
                                   "randomCode",   "remainingBalance", "randomNum",
                                   "randomEncrypt"};
} // namespace

std::optional<TextDictionary> ServiceReplies::pinEntry(const QByteArray& data) {
    // Two unused bytes, then the 16-bit mode, the KSN and the PIN block.
    constexpr qsizetype FieldsStart = 4;
    if (data.size() < FieldsStart)
        return std::nullopt;
    // High byte first: 01 02 gives 258.
    const qint64 mode = qint64(quint8(data[2])) << 8 | quint8(data[3]);
    Fields fields(data, FieldsStart);
    const QByteArray ksn = fields.next();
    const QByteArray pin = fields.next();
    if (!fields.ok())
        return std::nullopt;
    return TextDictionary{{"encryptMode", QString::number(mode)},
                          {"ksn", UtilPrefix::byteArray2Hex(ksn)},
                          {"pin", UtilPrefix::byteArray2Hex(pin)}};
}

std::optional<TextDictionary> ServiceReplies::magneticTracks(const QByteArray& data) {
    if (data.isEmpty())
        return std::nullopt;
    // Byte 0 is the type, so the tracks start at 1. An absent track must still be present as a
    // zero length, or the whole reply is rejected.
    Fields fields(data, 1);
    TextDictionary tracks{{"type", QString::number(quint8(data[0]))}};
    for (const char* key : {"encTrack1", "encTrack2", "encTrack3"})
        tracks.insert(key, UtilPrefix::asciiFormatString(fields.next()));
    if (!fields.ok())
        return std::nullopt;
    return tracks;
}

std::optional<TextDictionary> ServiceReplies::cpuCard(const QByteArray& data) {
    Fields fields(data, 0);
    TextDictionary card;
    for (const char* key : CpuCardKeys)
        card.insert(key, MPOSService::subStateCode(UtilPrefix::byteArray2Hex(fields.next())));
    if (!fields.ok())
        return std::nullopt;
    return card;
}

std::optional<QString> ServiceReplies::gasInitialisation(const QByteArray& data) {
    if (data.isEmpty())
        return std::nullopt;
    // A reply of one byte gives an empty string, which differs from the missing value returned for
    // no data.
    return UtilPrefix::byteArray2Hex(data.mid(1));
}

bool ServiceReplies::amountConfirmed(const QByteArray& data) {
    // The reply must be exactly this one byte; a longer one that begins with it does not count.
    return data == QByteArray(1, char(0x0E));
}

} // namespace zorv::ipos
