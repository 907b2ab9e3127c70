// Repairs arbitrary reply text as the terminal-management client does, checks
// the repair against the regular expression it stands for, then reads the
// repaired text into the reply entity the first input byte chooses.
#include "platform/foundation/Log.h"
#include "update/BrTMSCommunicator.h"
#include "update/TmsReplies.h"

#include <QRegularExpression>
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

    switch (data[0] % 4) {
    case 0: {
        const PmConfirmUpdateTargetInfo info(parser, reply);
        if (info.responseXML() != reply)
            std::abort(); // the reader gets the list as received
        if (info.isSuccess() != (info.code() == QLatin1String("0")))
            std::abort();
        (void)info.app_num();
        (void)info.responseSize();
        break;
    }
    case 1: {
        const PmTargetDataInfo info(parser, reply);
        (void)info.version();
        (void)info.displayFileName();
        (void)info.fileType();
        (void)info.file_name();
        (void)info.contents();
        break;
    }
    case 2: {
        const PmSendUpdateInfo info(parser, reply);
        (void)info.code();
        break;
    }
    default:
        checkContents(reply);
        break;
    }
    return 0;
}
