// Repairs arbitrary reply text as the terminal-management client does, checks
// the repair against the regular expression it stands for, then reads the
// repaired text into the reply entity the first input byte chooses. The same
// bytes also write a well-formed reply of the elements, texts and order they
// choose; what each entity must read from it is worked out here from the
// reply format: each field the text of its last element, a number as
// written, the contents in the format read before them.
#include "platform/foundation/Log.h"
#include "update/BrTMSCommunicator.h"
#include "update/TmsReplies.h"

#include <QRegularExpression>
#include <QXmlStreamWriter>
#include <cstdlib>

using namespace zorv;

namespace {

// The repair by its definition: the first match of the pattern, whose dot
// stops at any line terminator, moved behind the first "<response>".
QByteArray repairedByPattern(const QString& reply) {
    static const QRegularExpression pattern(
        QStringLiteral("(*ANY)<response_size>.*</response_size>"));
    const QRegularExpressionMatch m = pattern.match(reply);
    if (!m.hasMatch())
        return reply.toUtf8();
    QString rest = reply;
    rest.remove(m.capturedStart(), m.capturedLength());
    const qsizetype root = rest.indexOf(QLatin1String("<response>"));
    if (root >= 0)
        rest.insert(root + 10, QLatin1Char('\n') + m.captured());
    return rest.toUtf8();
}

// What a strict decoder may have accepted: the alphabet, padding only at the
// end, whole quanta.
bool isStrictBase64(const QString& text) {
    QString packed;
    for (const QChar c : text)
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t') && c != QLatin1Char('\r') &&
            c != QLatin1Char('\n'))
            packed += c;
    if (packed.size() % 4 != 0)
        return false;
    const qsizetype firstPad = packed.indexOf(QLatin1Char('='));
    if (firstPad >= 0 && firstPad < packed.size() - 2)
        return false;
    for (qsizetype i = 0; i < packed.size(); ++i) {
        const char16_t c = packed[i].unicode();
        const bool alphabet = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                              (c >= '0' && c <= '9') || c == '+' || c == '/';
        if (!alphabet && !(c == '=' && i >= firstPad && firstPad >= 0))
            return false;
    }
    return true;
}

void checkContents(const QString& text) {
    const std::optional<QByteArray> decoded = decodeBase64Content(text);
    if (!decoded)
        return;
    if (!isStrictBase64(text))
        std::abort(); // accepted text a strict decoder refuses
    const std::optional<QByteArray> again =
        decodeBase64Content(QString::fromLatin1(decoded->toBase64()));
    if (again != decoded)
        std::abort(); // decoding is not the inverse of encoding
}

// A reply written from the input, and what a sound reader takes from it.
struct WrittenReply {
    QByteArray xml;
    QString code;
    qint64 responseSize = 0;
    qint64 appNum = 0;
    QString version;
    QString type;
    QString fileName;
    QString format;
    std::optional<QByteArray> contents;
};

// Text an XML document carries as it stands: a carriage return would come
// back as a line feed.
QString xmlText(const QByteArray& bytes) {
    QString text;
    for (const QChar c : QString::fromUtf8(bytes)) {
        const char16_t u = c.unicode();
        if ((u < 0x20 && u != '\t' && u != '\n') || u == 0xFFFE || u == 0xFFFF)
            continue;
        text += c;
    }
    return text;
}

// Each element: a byte choosing its name (and, by its top bit, an element
// around it), a byte giving its length, then its bytes.
WrittenReply writeReply(const uint8_t* data, size_t size) {
    static const char* const names[] = {"code", "response_size", "app_num", "version",
                                        "type", "file_name",     "format",  "contents"};
    WrittenReply r;
    QXmlStreamWriter writer(&r.xml);
    writer.writeStartDocument();
    writer.writeStartElement(QStringLiteral("response"));
    for (size_t at = 0; at + 1 < size;) {
        const QString name = QLatin1String(names[data[at] % 8]);
        const bool nested = data[at] & 0x80;
        const size_t n = std::min<size_t>(data[at + 1] % 32, size - at - 2);
        const QByteArray bytes(reinterpret_cast<const char*>(data + at + 2), qsizetype(n));
        at += n + 2;
        QString text;
        if (name == u"response_size" || name == u"app_num") {
            qint64 number = 0;
            for (const char b : bytes.left(7))
                number = number * 251 + quint8(b);
            text = QString::number(n % 2 ? -number : number);
        } else if (name == u"contents" && r.format == u"0") {
            text = QString::fromLatin1(bytes.toBase64());
            // Line breaks and blanks may stand between the characters.
            if (n % 3 == 1)
                text.replace(QLatin1Char('A'), QStringLiteral("A\n "));
        } else {
            text = xmlText(bytes);
        }
        if (nested)
            writer.writeStartElement(QStringLiteral("item"));
        writer.writeTextElement(name, text);
        if (nested)
            writer.writeEndElement();
        // An empty element carries no text: its field stays as it was.
        if (text.isEmpty())
            continue;
        if (name == u"code")
            r.code = text;
        else if (name == u"response_size")
            r.responseSize = text.toLongLong();
        else if (name == u"app_num")
            r.appNum = text.toLongLong();
        else if (name == u"version")
            r.version = text;
        else if (name == u"type")
            r.type = text;
        else if (name == u"file_name")
            r.fileName = text;
        else if (name == u"format")
            r.format = text;
        else
            r.contents = r.format == u"0" ? bytes : text.toUtf8();
    }
    writer.writeEndElement();
    writer.writeEndDocument();
    return r;
}

void checkBase(const BmTMSEntity& e, const WrittenReply& r) {
    if (!e.isReadWhole() || e.code() != r.code || e.isSuccess() != (r.code == u"0") ||
        e.responseSize() != r.responseSize)
        std::abort();
}

void checkWritten(int kind, const WrittenReply& r) {
    const QString received = QString::fromUtf8(r.xml);
    switch (kind) {
    case 0: {
        const PmConfirmUpdateTargetInfo info(r.xml, received);
        checkBase(info, r);
        if (info.app_num() != r.appNum || info.responseXML() != received)
            std::abort();
        break;
    }
    case 1: {
        const PmTargetDataInfo info(r.xml, received);
        checkBase(info, r);
        using Type = PmTargetDataInfo::FileType;
        const Type type = r.type == u"0"   ? Type::CAP
                          : r.type == u"1" ? Type::DATA
                          : r.type == u"2" ? Type::MCI
                                           : Type::UNKNOWN;
        if (info.version() != r.version || info.fileType() != type ||
            info.file_name() != r.fileName || info.isFormatBase64() != (r.format == u"0") ||
            info.contents() != r.contents ||
            info.displayFileName() != r.fileName + (type == Type::CAP ? ".CAP" : ""))
            std::abort();
        break;
    }
    default: {
        const PmSendUpdateInfo info(r.xml, received);
        checkBase(info, r);
        break;
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Log::setSink([](LogArea, const QString&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const QString reply =
        QString::fromUtf8(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    const QByteArray parser = BrTMSCommunicator::makeParser(reply);
    if (parser != repairedByPattern(reply))
        std::abort(); // the repair differs from its pattern

    const int kind = data[0] % 4;
    switch (kind) {
    case 0:
        if (PmConfirmUpdateTargetInfo(parser, reply).responseXML() != reply)
            std::abort(); // the reader gets the list as received
        break;
    case 1:
        (void)PmTargetDataInfo(parser, reply).displayFileName();
        break;
    case 2:
        (void)PmSendUpdateInfo(parser, reply);
        break;
    default:
        checkContents(reply);
        return 0;
    }
    checkWritten(kind, writeReply(data + 1, size - 1));
    return 0;
}
