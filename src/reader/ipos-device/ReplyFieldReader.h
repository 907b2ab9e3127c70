#pragma once

#include "reader/ipos-device/CommandUplink.h"

#include <QString>

namespace zorv::ipos {

// Reads a reply's data as a run of fields, each a length byte and that many
// bytes, every field starting where the previous one ended. Reads past the
// data give zero bytes: a short reply degrades to empty or zero fields and
// never reads beyond what the reader sent.
class ReplyFieldReader {
public:
    explicit ReplyFieldReader(const CommandUplink& reply, int start = 0)
        : data_(reply.getBytes(0, reply.length())), position_(start) {}
    explicit ReplyFieldReader(QByteArray data, int start = 0)
        : data_(std::move(data)), position_(start) {}

    QByteArray field();
    QString hexField();
    QString asciiField();
    // "false" when the field's hex text is "00", otherwise "true".
    QString flagField();
    // Optional fields are present only while the position is inside the data.
    bool hasMore() const { return position_ < data_.size(); }
    int position() const { return position_; }
    void skip(int count) { position_ += count; }
    quint8 byte(int index) const;
    // `count` bytes from `offset`, zero-padded past the data.
    QByteArray bytes(int offset, int count) const;
    // The next `count` bytes, moving past them.
    QByteArray take(int count);
    int length() const { return int(data_.size()); }

private:
    QByteArray data_;
    int position_ = 0;
};

} // namespace zorv::ipos
