/*
 * Turns the server's XML replies into typed fields. A reply's constructor calls parse(), which
 * gathers the text of an element and hands it to foundCharacters(); the derived versions call the
 * base one first, so the common fields are read as well. Damaged input raises no error here: it
 * shows as -1, as missing contents or as readWhole_ being false.
 */
#include "update/TmsReplies.h"

#include <QXmlStreamReader>

namespace zorv {

namespace {
// A decimal integer, or none.
std::optional<qint64> decimal(const QString& text) {
    bool ok = false;
    const qint64 v = text.toLongLong(&ok, 10);
    // toLongLong() alone would also take " 12" and "+12"; the test of the first character refuses
    // both, while "-5" passes.
    if (!ok || text.isEmpty() || !(text[0].isDigit() || text[0] == QLatin1Char('-')))
        return std::nullopt;
    return v;
}
} // namespace

void BmTMSEntity::parse(const std::optional<QByteArray>& xml) {
    if (xml) {
        QXmlStreamReader reader(*xml);
        QString workTag;
        QString text;
        bool hasText = false;
        bool stopped = false;
        // Text can arrive in several pieces, so it is handed over only at the next tag. In
        // <a>x<b>y</b>z</a> this gives x to a and y to b; z is dropped, because the end of b has
        // cleared workTag.
        auto flush = [&] {
            if (hasText && !workTag.isEmpty())
                foundCharacters(workTag, text);
            text.clear();
            hasText = false;
        };
        while (!reader.atEnd()) {
            const auto token = reader.readNext();
            // Reading ends at a document type or an unresolved entity; fields found before it stay
            // filled, but the reply does not count as read whole.
            if (token == QXmlStreamReader::DTD || token == QXmlStreamReader::EntityReference) {
                stopped = true;
                break;
            }
            if (token == QXmlStreamReader::StartElement) {
                flush();
                workTag = reader.name().toString();
            } else if (token == QXmlStreamReader::EndElement) {
                flush();
                workTag.clear();
            } else if (token == QXmlStreamReader::Characters) {
                text += reader.text();
                hasText = true;
            }
        }
        // Text read up to a parse error still belongs to its element.
        flush();
        readWhole_ = !stopped && !reader.hasError();
    }
}

void BmTMSEntity::foundCharacters(const QString& tag, const QString& text) {
    if (tag == QLatin1String("response_size"))
        responseSize_ = decimal(text).value_or(-1);
    else if (tag == QLatin1String("code"))
        code_ = text;
}

PmConfirmUpdateTargetInfo::PmConfirmUpdateTargetInfo(const std::optional<QByteArray>& xml,
                                                     const QString& received) {
    // Called in this class's own constructor, since during the base's construction a virtual call
    // would still reach the base foundCharacters().
    parse(xml);
    responseXML_ = received;
}

void PmConfirmUpdateTargetInfo::foundCharacters(const QString& tag, const QString& text) {
    BmTMSEntity::foundCharacters(tag, text);
    if (tag == QLatin1String("app_num"))
        appNum_ = decimal(text).value_or(-1);
}

PmTargetDataInfo::FileType PmTargetDataInfo::fileTypeFrom(const QString& text) {
    if (text == QLatin1String("0"))
        return FileType::CAP;
    if (text == QLatin1String("1"))
        return FileType::DATA;
    if (text == QLatin1String("2"))
        return FileType::MCI;
    return FileType::UNKNOWN;
}

PmTargetDataInfo::PmTargetDataInfo(const std::optional<QByteArray>& xml, const QString&) {
    parse(xml);
}

void PmTargetDataInfo::foundCharacters(const QString& tag, const QString& text) {
    BmTMSEntity::foundCharacters(tag, text);
    if (tag == QLatin1String("version"))
        version_ = text;
    else if (tag == QLatin1String("type"))
        fileType_ = fileTypeFrom(text);
    else if (tag == QLatin1String("file_name"))
        fileName_ = text;
    else if (tag == QLatin1String("format"))
        isFormatBase64_ = text == QLatin1String("0");
    else if (tag == QLatin1String("contents"))
        // Taken as the format read so far says: a "format" after the
        // contents comes too late for them.
        contents_ = isFormatBase64_ ? decodeBase64Content(text) : std::optional(text.toUtf8());
}

QString PmTargetDataInfo::displayFileName() const {
    return fileType_ == FileType::CAP ? fileName_ + QStringLiteral(".CAP") : fileName_;
}

PmSendUpdateInfo::PmSendUpdateInfo(const std::optional<QByteArray>& xml, const QString&) {
    parse(xml);
}

std::optional<QByteArray> decodeBase64Content(const QString& text) {
    QByteArray packed;
    packed.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r') ||
            c == QLatin1Char('\n'))
            continue;
        // The cast below keeps one byte, so without this test U+0141 would turn into 0x41, a valid
        // "A".
        if (c.unicode() > 0x7f)
            return std::nullopt;
        packed.append(char(c.unicode()));
    }
    auto result = QByteArray::fromBase64Encoding(packed, QByteArray::AbortOnBase64DecodingErrors);
    // The decoder accepts missing padding, the length test does not: "QUI=" gives "AB", but "QUI"
    // with its 3 characters is refused.
    if (!result || (packed.size() % 4) != 0)
        return std::nullopt;
    return std::move(result.decoded);
}

} // namespace zorv
