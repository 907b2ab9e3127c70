#pragma once

// Byte helpers the simulated reader's parts share.
#include <QByteArray>

namespace zorv::sim {

// Where a command's data begins in a frame from the phone.
constexpr int CommandDataOffset = 9;

// The byte at `at`, or 0 past either end: a short command reads as zeros
// instead of out of bounds.
inline quint8 byteAt(const QByteArray& bytes, qsizetype at) {
    return at >= 0 && at < bytes.size() ? quint8(bytes[at]) : 0;
}

// A length-prefixed field of a reader answer: one byte of length, then at
// most 255 bytes.
inline QByteArray field(const QByteArray& bytes) {
    return QByteArray(1, char(bytes.size() & 0xFF)) + bytes.left(255);
}

} // namespace zorv::sim
