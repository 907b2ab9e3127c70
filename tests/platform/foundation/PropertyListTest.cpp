/*
 * Feeds XML property lists to the parser and checks the QVariant tree or the error that comes
 * back. One document covers the value kinds, a table of broken inputs must each fail, and a very
 * deep one must end in an error.
 */
#include "platform/foundation/PropertyList.h"

#include <QDateTime>
#include <gtest/gtest.h>

using zorv::PropertyList;

namespace {
// Wraps a body in the XML declaration and the plist root element, so a test spells out only the
// value.
QByteArray plist(const char* body) {
    return QByteArray(R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0">)") + body +
           "</plist>";
}
} // namespace

TEST(PropertyList, ReadsEveryValueKind) {
    const auto r = PropertyList::parse(plist(R"(<dict>
        <key>s</key><string>text</string>
        <key>i</key><integer>-42</integer>
        <key>r</key><real>1.5</real>
        <key>t</key><true/>
        <key>f</key><false/>
        <key>d</key><date>2024-01-02T03:04:05Z</date>
        <key>b</key><data>AQID</data>
        <key>a</key><array><string>x</string><integer>1</integer></array>
        <key>n</key><dict/>
    </dict>)"));
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    const QVariantMap m = r.value.toMap();
    EXPECT_EQ(m.value("s").toString(), "text");
    EXPECT_EQ(m.value("i").toLongLong(), -42);
    EXPECT_DOUBLE_EQ(m.value("r").toDouble(), 1.5);
    // Checks the stored type as well, because toBool() would also convert a number or a text.
    EXPECT_EQ(m.value("t").typeId(), QMetaType::Bool);
    EXPECT_TRUE(m.value("t").toBool());
    EXPECT_FALSE(m.value("f").toBool());
    // The trailing Z marks UTC, so the expected time is built in UTC and the result does not
    // depend on the machine's time zone.
    EXPECT_EQ(m.value("d").toDateTime(), QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5), Qt::UTC));
    // AQID is base64 for the three bytes 1, 2 and 3.
    EXPECT_EQ(m.value("b").toByteArray(), QByteArray("\x01\x02\x03"));
    EXPECT_EQ(m.value("a").toList().size(), 2);
    EXPECT_TRUE(m.value("n").toMap().isEmpty());
}

TEST(PropertyList, RejectsMalformedInput) {
    // Among these are a key without a value, a value without a key, and a number with a letter
    // after its digits, which must fail as a whole instead of being read as 12.
    const char* cases[] = {
        "",
        "<notplist/>",
        "<plist><dict><key>a</key></dict></plist>",
        "<plist><dict><string>no key</string></dict></plist>",
        "<plist><integer>12x</integer></plist>",
        "<plist><unknown/></plist>",
        "<plist><data>!!!</data></plist>",
        "<plist><dict><key>a</key><string>unclosed</dict></plist>",
        "<plist><true>x</true></plist>",
    };
    for (const char* c : cases) {
        const auto r = PropertyList::parse(QByteArray(c));
        EXPECT_FALSE(r.ok()) << c;
    }
}

TEST(PropertyList, DeepNestingIsAnErrorNotACrash) {
    QByteArray deep = "<plist>";
    // Ten thousand levels would strain the stack of a parser that calls itself once per level
    // without a limit; parse() has to return and report an error.
    for (int i = 0; i < 10000; ++i)
        deep += "<array>";
    const auto r = PropertyList::parse(deep);
    EXPECT_FALSE(r.ok());
}
