/*
 * Checks how the hex text of a card reading is split into named fields. The texts share a head
 * with the chip data, followed by a block whose layout depends on the parser; DoEmvApp picks the
 * parser from the mode set last, and the other tests call UtilPrefix directly. Many fields carry
 * their own length, so one wrong length shifts what follows. A field that is missing or cut short
 * is expected as an empty text.
 */
#include "FakeFacade.h"

#include "reader/ipos-device/DoEmvApp.h"
#include "reader/ipos-device/UtilPrefix.h"

#include <gtest/gtest.h>

using namespace zorv::ipos;

namespace {
QString ascii(const char* text) {
    return QString::fromLatin1(QByteArray(text).toHex().toUpper());
}
// Puts the length in bytes before the field: 2901 becomes 022901. An odd number of digits would be
// rounded down.
QString hexField(const QString& hexText) {
    return QStringLiteral("%1").arg(hexText.size() / 2, 2, 16, QLatin1Char('0')).toUpper() +
           hexText;
}
// Chip data 9F0201 with its length, then the card kind and status.
const QString Head = "00039F0201"
                     "0000";

// The MAC-protected block up to the cardholder name.
QString macBlock() {
    // A track block with its length, four fields of fixed width (24, 16, 20 and 16 digits), then
    // five with a length byte. Position alone separates the fixed ones, so each repeats a digit of
    // its own.
    return "02AABB" + QString(24, '1') + QString(16, '2') + QString(20, '3') + QString(16, '4') +
           hexField("01") + hexField(ascii("4111********1111")) + hexField("2901") +
           hexField("0201") + hexField(ascii("HANA"));
}
} // namespace

TEST(ChipData, ModeChoosesTheLayout) {
    FakeFacade facade;
    DoEmvApp emv(&facade);
    struct Case {
        const char* name;
        qint64 mode;
        QString text;
        TextDictionary want;
    };
    // Modes 0, 16 and 38 hand the text back unparsed, even if it is not hex. In mode 5, 0003 is
    // the chip data length in bytes.
    const Case cases[] = {
        {"mode 0 keeps the text", 0, "zz-not hex", {{"tlv", "zz-not hex"}}},
        {"mode 16", 16, "0001AA", {{"tlv", "0001AA"}}},
        {"mode 38", 38, "0001AA", {{"tlv", "0001AA"}}},
        {"mode 5, chip data only", 5, "0003AABBCC", {{"iccdata", "AABBCC"}}},
    };
    for (const Case& c : cases) {
        emv.setEncMode(c.mode);
        EXPECT_EQ(emv.anlysDataCommon(c.text), c.want) << c.name;
    }
    emv.setEncMode(23);
    EXPECT_EQ(emv.anlysDataCommon(Head + macBlock() + "0107")["cardSquNo"], "07");
    // Any text after the chip data, the card kind and status alone included,
    // is the combined block.
    emv.setEncMode(5);
    for (const char* text : {"0001AA0000", "0001AA00"}) {
        const TextDictionary d = emv.anlysDataCommon(text);
        EXPECT_EQ(d.size(), 24) << text;
        EXPECT_EQ(d["iccdata"], "AA") << text;
        EXPECT_EQ(d["encTrack1"], "") << text;
    }
}

TEST(ChipData, CombinedLayout) {
    const QString base = Head + hexField("A1") + hexField("B2") + hexField("C3") +
                         hexField(ascii("01")) + hexField(ascii("6222********1234")) +
                         hexField("2812") + hexField("0201") + hexField("4E414D45") +
                         hexField("0102") + hexField("FFFF01") + hexField("FFFF02");
    // The result has its 24 keys although base stops early. encTracks joins the second and third
    // fields, B2 and C3.
    const TextDictionary bare = UtilPrefix::anlysDataCombined(base);
    EXPECT_EQ(bare.size(), 24);
    EXPECT_EQ(bare["iccdata"], "9F0201");
    EXPECT_EQ(bare["encTracks"], "B2C3");
    EXPECT_EQ(bare["formatID"], "01");
    EXPECT_EQ(bare["maskedPAN"], "6222********1234");
    EXPECT_EQ(bare["cardholderName"], "4E414D45") << "hex here, unlike the trade reply";
    for (const char* key : {"trackRandomNumber", "pinRandomNumber", "psamNo", "track1Length",
                            "encPAN", "cardSquNo", "iccCardAppexpiryDate"})
        EXPECT_EQ(bare[key], "") << key;

    // The three lengths in 254800 come out in decimal: 0x25 = 37 and 0x48 = 72.
    const TextDictionary full = UtilPrefix::anlysDataCombined(
        base + hexField("11") + hexField("22") + hexField("5053") + "254800" + hexField("E0") +
        hexField("01") + hexField("291231"));
    EXPECT_EQ(full["psamNo"], "5053");
    EXPECT_EQ(full["track1Length"], "37");
    EXPECT_EQ(full["track2Length"], "72");
    EXPECT_EQ(full["cardSquNo"], "01");
    EXPECT_EQ(full["iccCardAppexpiryDate"], "291231");
}

TEST(ChipData, MacProtectedLayouts) {
    // anlysData expects 16 more digits between the name and cardSquNo, which anlysData_lp does
    // not.
    const TextDictionary d =
        UtilPrefix::anlysData(Head + macBlock() + QString(16, '9') + hexField("03"));
    EXPECT_EQ(d.size(), 12);
    EXPECT_EQ(d["trackblock"], "02AABB");
    EXPECT_EQ(d["pinblock"], QString(24, '1'));
    EXPECT_EQ(d["posId"], QString(20, '3'));
    EXPECT_EQ(d["maskedPAN"], "4111********1111");
    EXPECT_EQ(d["cardholderName"], ascii("HANA"));
    EXPECT_EQ(d["cardSquNo"], "03");

    EXPECT_EQ(UtilPrefix::anlysData_lp(Head + macBlock() + "0107")["cardSquNo"], "07");
    EXPECT_EQ(UtilPrefix::anlysData_lp(Head + macBlock() + "0207")["cardSquNo"], "")
        << "a length running past the text gives nothing";
}

TEST(ChipData, CompactLayout) {
    // The leading 07 covers track data and random number together: the last four bytes are
    // 01020304, the three before them AABBCC.
    const QString block = "07AABBCC01020304" + QString(20, '5') + QString(16, '6') +
                          QString(16, '7') + hexField("99") + hexField("02") +
                          hexField(ascii("5555********4444")) + hexField("3001") +
                          hexField("0201") + hexField("4A") + "254800" + hexField("01");
    const TextDictionary d = UtilPrefix::anlysData_hh(Head + block);
    EXPECT_EQ(d.size(), 16);
    EXPECT_EQ(d["trackblock"], "AABBCC");
    EXPECT_EQ(d["trackRandomNumber"], "01020304");
    EXPECT_EQ(d["maskedPAN"], "5555********4444");
    EXPECT_EQ(d["track1Length"], "25") << "two hex digits as they stand";
    EXPECT_EQ(d["cardSquNo"], "01");
}

TEST(ChipData, ShortTextsGiveEmptyFieldsNeverReadsPastTheEnd) {
    const QString full = Head + macBlock() + QString(16, '9') + hexField("03");
    // Each prefix, from the empty text to the whole, goes through all four parsers, including
    // those whose layout it does not match.
    for (int cut = 0; cut <= full.size(); ++cut) {
        const QString text = full.left(cut);
        for (const auto& parse : {&UtilPrefix::anlysData, &UtilPrefix::anlysData_lp,
                                  &UtilPrefix::anlysData_hh, &UtilPrefix::anlysDataCombined}) {
            // Fields kept as hex must come from the text itself.
            const TextDictionary d = parse(text);
            // These are decoded from ASCII, turned into decimal or joined from two fields, so
            // their values need not occur in the text.
            const QStringList converted = {"maskedPAN",    "formatID",     "track1Length",
                                           "track2Length", "track3Length", "encTracks"};
            for (auto it = d.begin(); it != d.end(); ++it) {
                if (!converted.contains(it.key())) {
                    EXPECT_TRUE(text.contains(it.value()))
                        << "cut " << cut << " " << it.key().toStdString();
                }
            }
        }
    }
    // The length claims 5 bytes but 2 follow. The field is left empty rather than shortened, and
    // the chip data before it is kept.
    const TextDictionary d = UtilPrefix::anlysData(Head + "05AABB");
    EXPECT_EQ(d["trackblock"], "");
    EXPECT_EQ(d["maskedPAN"], "");
    EXPECT_EQ(d["iccdata"], "9F0201");
}
