/*
 * Turns reader recordings into text and messages into sound files for the modem command. The first
 * word picks the direction: decode parses a WAV file and prints the lines decodeRecording()
 * returns, while encode checks the hex text and saves its waveform as WAV. The exit code is 0 when
 * done, 1 when the work fails and 2 for a wrong command line.
 */
#include "ModemTool.h"

#include "sim/ipos/ModemRecording.h"

#include <QFile>
#include <cstdio>

namespace zorv::sim {

namespace {
int fail(const QString& why) {
    std::fprintf(stderr, "zorv-sim modem: %s\n", qPrintable(why));
    return 1;
}

// Wrong words on the command line exit 2, as every zorv-sim command does.
int usageError() {
    std::fprintf(stderr, "usage: zorv-sim modem decode FILE.wav [-v] | "
                         "zorv-sim modem encode HEX FILE.wav\n");
    return 2;
}
} // namespace

int runModemTool(const QStringList& arguments) {
    const QString verb = arguments.value(0);
    if (verb == QLatin1String("decode") && (arguments.size() == 2 || arguments.size() == 3)) {
        const bool verbose = arguments.size() == 3;
        if (verbose && arguments.at(2) != QLatin1String("-v"))
            return usageError();
        QFile file(arguments.at(1));
        if (!file.open(QIODevice::ReadOnly))
            return fail(QStringLiteral("cannot read %1").arg(arguments.at(1)));
        const WavRead wav = readPcmWav(file.readAll());
        if (!wav.pcm)
            return fail(wav.error);
        for (const QString& line : decodeRecording(*wav.pcm, verbose))
            std::printf("%s\n", qPrintable(line));
        return 0;
    }
    if (verb == QLatin1String("encode") && arguments.size() == 3) {
        const QByteArray hex = arguments.at(1).toLatin1();
        const QByteArray message = QByteArray::fromHex(hex);
        // fromHex() skips characters that are not hex digits instead of failing, so the bytes are
        // turned back into text and compared. "4x1" decodes to the byte 41, which differs from the
        // input and is refused; capitals are accepted.
        if (message.toHex() != hex.toLower())
            return fail(QStringLiteral("the message is not hexadecimal"));
        const QByteArray wave = encodeMessage(message);
        if (wave.isEmpty())
            return fail(QStringLiteral("the message is over 1024 bytes"));
        QFile file(arguments.at(2));
        if (!file.open(QIODevice::WriteOnly) || file.write(writePcmWav(wave)) < 0)
            return fail(QStringLiteral("cannot write %1").arg(arguments.at(2)));
        return 0;
    }
    return usageError();
}

} // namespace zorv::sim
