#include "reader/mp200/PcDELProtocol.h"

#include "reader/mp200/DleFrameCutter.h"

namespace zorv {

QString Send_DLE(const QString& text) {
    QString framed;
    framed.reserve(text.size() + 4);
    for (char c : PcDELProtocol::DLE_STX)
        framed.append(QChar(c));
    framed.append(text);
    for (char c : PcDELProtocol::DLE_ETX)
        framed.append(QChar(c));
    return framed;
}

std::optional<QStringList> Recv_DLE_WithData(const QString& text) {
    if (text.size() < 3)
        return std::nullopt;
    const QChar dle(PcDELProtocol::DLE);
    if (text[0] != dle || text[1] != QChar(PcDELProtocol::STX) || text[text.size() - 2] != dle ||
        text[text.size() - 1] != QChar(PcDELProtocol::ETX))
        return std::nullopt;
    // UTF-8 encodes every character above 0x7F in bytes of 0x80 and more, so the
    // control bytes of the frame stand for themselves in the encoded text.
    DleFrameCutter cutter(std::numeric_limits<qsizetype>::max());
    QStringList payloads;
    for (const QByteArray& payload : cutter.feed(text.toUtf8()))
        payloads.append(QString::fromUtf8(payload));
    return payloads;
}

} // namespace zorv
