/*
 * Tests how a card's chip data, held as hex text, is split into tags, lengths and values, and how
 * the card record uses the result. The small readers for numbers, lengths and tags come first,
 * then the parser that yields a map from tag to value, and last the card info that picks its
 * fields from such data. Much of the input is cut short on purpose, because whatever was read
 * before the cut has to survive.
 */
#include "reader/ipos/PcIposCardInfo.h"
#include "reader/ipos/PcIposTlvTool.h"

#include <gtest/gtest.h>

using namespace zorv::ipos;

TEST(TlvTool, HexValue) {
    struct Case {
        const char* text;
        qint64 value;
    };
    // Reading stops at the first character that is not a digit or an upper-case A to F, so "9f"
    // gives 9 and "1G2" gives 1.
    const Case cases[] = {{"", 0}, {"9F", 159}, {"9f", 9}, {"0100", 256}, {"1G2", 1}};
    for (const Case& c : cases)
        EXPECT_EQ(PcIposTlvTool::hexValue(c.text), c.value) << c.text;
}

TEST(TlvTool, Lengths) {
    struct Case {
        const char* text;
        qint64 length;
        const char* rest;
        bool complete;
    };
    // 81 and 82 announce one or two length bytes: 8181 is 129 and 820100 is 256. If those bytes
    // are missing the length is 0 and incomplete. A lone 83 is taken as the plain value 131.
    const Case cases[] = {
        {"05AA", 5, "AA", true}, {"8181AA", 129, "AA", true}, {"820100", 256, "", true},
        {"83", 131, "", true},   {"81", 0, "", false},        {"8201", 0, "01", false},
        {"8", 0, "8", false},
    };
    for (const Case& c : cases) {
        const PcIposTlvTool::Length l = PcIposTlvTool::parseLength(c.text);
        EXPECT_EQ(l.length, c.length) << c.text;
        EXPECT_EQ(l.rest, c.rest) << c.text;
        EXPECT_EQ(l.complete, c.complete) << c.text;
    }
}

TEST(TlvTool, Tags) {
    struct Case {
        const char* text;
        TLVtags tag;
        const char* tagText;
        bool complete;
    };
    // After DF, the second byte 8F has its top bit set, so a third byte belongs to the tag. A tag
    // missing from the enum still returns its text.
    const Case cases[] = {
        {"9F0206", TLVtags::TagAmountAuthorised, "9F02", true},
        {"5F2003", TLVtags::TagCardHolder, "5F20", true},
        {"C00A", TLVtags::TagC0, "C0", true},
        {"9f0206", TLVtags::Unknown, "9f", true},
        {"DF8F0102", TLVtags::Unknown, "DF8F01", true},
        {"DF8F", TLVtags::Unknown, "DF8F", false},
        {"9F", TLVtags::Unknown, "9F", true},
    };
    for (const Case& c : cases) {
        const PcIposTlvTool::Tag t = PcIposTlvTool::parseTag(c.text);
        EXPECT_EQ(t.tag, c.tag) << c.text;
        EXPECT_EQ(t.text, c.tagText) << c.text;
        EXPECT_EQ(t.complete, c.complete) << c.text;
    }
    EXPECT_EQ(rawValue(TLVtags::TagAIDterminal), "9F06");
    EXPECT_EQ(rawValue(TLVtags::Unknown), "");
}

TEST(TlvTool, Parse) {
    struct Case {
        const char* name;
        const char* text;
        QMap<QString, QString> want;
    };
    // An element that is cut short is dropped while those before it stay: C005 promises ten digits
    // and only five follow. For a repeated tag the last value wins.
    const Case cases[] = {
        {"C0 and C2",
         "C00A00112233445566778899C2021234",
         {{"C0", "00112233445566778899"}, {"C2", "1234"}}},
        {"two-byte tag", "9F0206000000001000", {{"9F02", "000000001000"}}},
        {"value cut short", "9A03241224C00501020", {{"9A", "241224"}}},
        {"length cut short", "9A0324122457", {{"9A", "241224"}}},
        {"long length cut short", "9A03241224C081", {{"9A", "241224"}}},
        {"tag cut short", "9A032412249F", {{"9A", "241224"}}},
        {"repeated tag", "C001AAC001BB", {{"C0", "BB"}}},
        {"constructed kept whole", "70049F0101AA", {{"70", "9F0101AA"}}},
        {"empty", "", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PcIposTlvTool::parse(c.text), c.want) << c.name;
}

TEST(CardInfo, ChipDataSetsKsnAndEncryptedData) {
    PcIposCardInfo info;
    info.setTlv("C00A00112233445566778899C2021234");
    EXPECT_EQ(info.ksn, "00112233445566778899");
    EXPECT_EQ(info.encrypedData, "1234");
    info.setTlv("9A03241224");
    EXPECT_EQ(info.ksn, "00112233445566778899") << "no C0: the last one stays";
    // The stored text is replaced by the new data even though the fields taken from the old data
    // remain.
    EXPECT_EQ(info.tlv(), "9A03241224");
}

TEST(CardInfo, ClearKeepsTracksAndMaskedNumber) {
    PcIposCardInfo info;
    info.cardReaderId = "A1";
    info.jpo = "10";
    info.encTrack1 = "E1";
    info.encTrack2 = "E2";
    info.encTrack3 = "E3";
    info.maskedPAN = "4111********1111";
    // Still false after clear, so clearing does not turn the signature request back on.
    info.needSignature = false;
    // Fills the KSN from C0 and the encrypted data from C2, so that clear has something to empty.
    info.setTlv("C001AAC202BBCC");
    info.clear();
    EXPECT_EQ(info.cardReaderId, "");
    EXPECT_EQ(info.jpo, "");
    EXPECT_EQ(info.ksn, "");
    EXPECT_EQ(info.encrypedData, "");
    EXPECT_EQ(info.tlv(), "");
    EXPECT_EQ(info.encTrack1 + info.encTrack2 + info.encTrack3, "E1E2E3");
    EXPECT_EQ(info.maskedPAN, "4111********1111");
    EXPECT_FALSE(info.needSignature);
}
