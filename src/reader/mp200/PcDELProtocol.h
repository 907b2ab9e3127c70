#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <optional>

namespace zorv {

// The frame around every MP200 message: DLE STX, the payload, DLE ETX. No
// length, no check byte and no escaping: a payload ends at its first DLE ETX.
class PcDELProtocol {
public:
    PcDELProtocol() = delete;
    static constexpr char DLE = 0x10;
    static constexpr char STX = 0x02;
    static constexpr char ETX = 0x03;
    static constexpr std::array<char, 2> DLE_STX{DLE, STX};
    static constexpr std::array<char, 2> DLE_ETX{DLE, ETX};
    // Separates the fields of a legacy message.
    static inline const QString BT_SEPARATOR = QStringLiteral(";");
};

// `text` inside one frame.
QString Send_DLE(const QString& text);

// The payloads of a text holding whole frames, in order; none when the text is
// shorter than three characters or does not both begin with DLE STX and end
// with DLE ETX. Characters outside frames are dropped; a DLE STX inside a frame
// is payload.
std::optional<QStringList> Recv_DLE_WithData(const QString& text);

} // namespace zorv
