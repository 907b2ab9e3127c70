/*
 * Checks, without a network, how the text of a reply becomes an entity.
 * BrTMSCommunicator::makeParser first turns the text into the bytes to parse, putting the
 * response_size element inside the root, and the entity is then built from those bytes together
 * with the original text. The tables cover the result code, the update target, the file contents
 * and the bytes that makeParser returns.
 */
#include "update/TmsReplies.h"
#include "update/BrTMSCommunicator.h"

#include <gtest/gtest.h>

using namespace zorv;

namespace {
// Passes the reply twice: once prepared for parsing and once untouched, which is the text that
// responseXML gives back.
template <class Entity> Entity parsed(const QString& reply) {
    return Entity(BrTMSCommunicator::makeParser(reply), reply);
}
} // namespace

TEST(TmsReplies, CodeIsTakenUnchangedAndTheLastOneWins) {
    const struct {
        const char* xml;
        const char* code;
        bool success;
        bool whole;
    } cases[] = {
        {"<response><code>0</code></response>", "0", true, true},
        {"<response><code>00</code></response>", "00", false, true},
        {"<response><code> 0 </code></response>", " 0 ", false, true},
        {"<response><code>7</code><code>0</code></response>", "0", true, true},
        {"<response><code>0</code><code>E1</code></response>", "E1", false, true},
        {"not xml at all", "", false, false},
        {"<response><code>0</code><broken></response>", "0", true, false},
        {"<response><code>0</code><app_num>", "0", true, false},
        {"<!DOCTYPE response [<!ENTITY x \"0\">]><response><code>&x;</code></response>", "", false,
         false},
        {"<response><Code>0</Code></response>", "", false, true},
    };
    // What was read before an XML error still counts. With the unclosed "broken" element the code
    // is already "0", so the reply is a success although isReadWhole is false; a caller that needs
    // the complete reply has to ask for both. An entity declared in a DOCTYPE is not expanded,
    // which leaves the code empty, and element names are case-sensitive, so "Code" is not the
    // code.
    for (const auto& c : cases) {
        const auto e = parsed<PmSendUpdateInfo>(QString::fromUtf8(c.xml));
        EXPECT_EQ(e.code(), QString::fromUtf8(c.code)) << c.xml;
        EXPECT_EQ(e.isSuccess(), c.success) << c.xml;
        EXPECT_EQ(e.isReadWhole(), c.whole) << c.xml;
    }
}

TEST(TmsReplies, UpdateTargetKeepsTheReplyAsReceived) {
    const QString reply = QStringLiteral("<?xml version=\"1.0\"?>\n<response>\n<code>0</code>\n"
                                         "<app_num>3</app_num>\n<file>x</file>\n</response>\n"
                                         "<response_size>120</response_size>\n");
    // The size stands behind the closing root tag, where XML allows no further element. It is read
    // as 120 because makeParser moves it inside the root, while responseXML still shows it in its
    // old place.
    const auto e = parsed<PmConfirmUpdateTargetInfo>(reply);
    EXPECT_TRUE(e.isSuccess());
    EXPECT_EQ(e.app_num(), 3);
    EXPECT_EQ(e.responseSize(), 120);
    EXPECT_EQ(e.responseXML(), reply);
    // A count that is not a number gives -1, which keeps it apart from a real count of 0.
    EXPECT_EQ(
        parsed<PmConfirmUpdateTargetInfo>("<response><app_num>x3</app_num></response>").app_num(),
        -1);
}

TEST(TmsReplies, FileNameTypeAndContents) {
    const struct {
        const char* body;
        PmTargetDataInfo::FileType type;
        const char* display;
        std::optional<QByteArray> contents;
    } cases[] = {
        {"<type>0</type><file_name>APPLI</file_name><format>0</format><contents>QUJD</contents>",
         PmTargetDataInfo::FileType::CAP, "APPLI.CAP", QByteArray("ABC")},
        {"<type>1</type><file_name>APPLI</file_name><format>1</format><contents>abc</contents>",
         PmTargetDataInfo::FileType::DATA, "APPLI", QByteArray("abc")},
        {"<type>2</type><file_name>M</file_name><format>0</format>"
         "<contents>\n  QUJD\r\nREVG\n</contents>",
         PmTargetDataInfo::FileType::MCI, "M", QByteArray("ABCDEF")},
        {"<type>x</type><file_name>APPLI</file_name>", PmTargetDataInfo::FileType::UNKNOWN, "APPLI",
         std::nullopt},
        // The contents are taken as the format read before them says.
        {"<contents>QUJD</contents><format>0</format>", PmTargetDataInfo::FileType::UNKNOWN, "",
         QByteArray("QUJD")},
        {"<contents>QUJD</contents><format>0</format><contents>REVG</contents>",
         PmTargetDataInfo::FileType::UNKNOWN, "", QByteArray("DEF")},
        {"<contents>QUJD</contents>", PmTargetDataInfo::FileType::UNKNOWN, "", QByteArray("QUJD")},
        // Not base64: no contents, never empty bytes.
        {"<format>0</format><contents>QU*D</contents>", PmTargetDataInfo::FileType::UNKNOWN, "",
         std::nullopt},
        {"<format>0</format><contents>QUJ</contents>", PmTargetDataInfo::FileType::UNKNOWN, "",
         std::nullopt},
        {"<format>0</format><contents>QU=D</contents>", PmTargetDataInfo::FileType::UNKNOWN, "",
         std::nullopt},
        {"<format>1</format><contents>&#x65E5;&amp;</contents>",
         PmTargetDataInfo::FileType::UNKNOWN, "", QByteArray("\xE6\x97\xA5&")},
    };
    // Format 0 means base64, so QUJD becomes ABC, and line breaks around or inside it are skipped.
    // Other contents are taken as text in UTF-8, so the character reference 65E5 becomes the bytes
    // E6 97 A5. When contents come twice the later ones win: QUJD is read before any format, then
    // REVG is decoded under format 0 and leaves DEF.
    for (const auto& c : cases) {
        const QString xml =
            QStringLiteral("<response><code>0</code><version>V1</version>%1</response>")
                .arg(QString::fromUtf8(c.body));
        const auto e = parsed<PmTargetDataInfo>(xml);
        EXPECT_EQ(e.fileType(), c.type) << c.body;
        // Only type 0 adds the ending, so APPLI becomes APPLI.CAP there and stays APPLI for type 1
        // or an unknown type.
        EXPECT_EQ(e.displayFileName(), QString::fromUtf8(c.display)) << c.body;
        // Compares optionals, so missing contents and empty contents are different results. Base64
        // is strict: a foreign character (QU*D), missing padding (QUJ) and padding in the middle
        // (QU=D) each give no contents.
        EXPECT_EQ(e.contents(), c.contents) << c.body;
        // The version stands before the body of the case, so it is read even when the contents are
        // rejected.
        EXPECT_EQ(e.version(), "V1");
    }
}

// The match runs from the first opening tag to the last closing tag on the same line, is cut out
// and goes behind the root start tag after a line feed. In the third case that is everything from
// size 1 to size 2 with the "x" between them, and the line feed that stood before it ends up
// behind it. An element broken over two lines is left where it is. Without a response root the
// element is cut out and put nowhere, so only the "other" element remains.
TEST(TmsReplies, ResponseSizeIsMovedBehindTheRootStartTag) {
    const struct {
        const char* reply;
        const char* parsed;
    } cases[] = {
        {"<response><code>0</code></response><response_size>9</response_size>",
         "<response>\n<response_size>9</response_size><code>0</code></response>"},
        {"<response_size>9</response_size>\n<response><code>0</code></response>",
         "\n<response>\n<response_size>9</response_size><code>0</code></response>"},
        {"<response>\n<response_size>1</response_size>x<response_size>2</response_size></response>",
         "<response>\n<response_size>1</response_size>x<response_size>2</response_size>\n</"
         "response>"},
        {"<response><response_size>\n1</response_size></response>",
         "<response><response_size>\n1</response_size></response>"},
        // Every line terminator ends a line, not only the line feed.
        {"<response><response_size>\r1</response_size></response>",
         "<response><response_size>\r1</response_size></response>"},
        {"<response><response_size>1</response_size>\r\n<x></response_size></response>",
         "<response>\n<response_size>1</response_size>\r\n<x></response_size></response>"},
        {"<response><response_size>\u20281</response_size></response>",
         "<response><response_size>\u20281</response_size></response>"},
        {"<response_size>4</response_size><other/>", "<other/>"},
        {"<response>no size</response>", "<response>no size</response>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BrTMSCommunicator::makeParser(QString::fromUtf8(c.reply)), QByteArray(c.parsed))
            << c.reply;
}
