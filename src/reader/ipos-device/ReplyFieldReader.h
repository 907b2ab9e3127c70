#pragma once

#include "reader/ipos-device/CommandUplink.h"

#include <QString>

namespace zorv::ipos {

// Reads a reply's data as a run of fields, each a length byte and that many
// bytes, every field starting where the previous one ended. Reads past the
// reply give zero bytes, as the reply accessors do.
class ReplyFieldReader {
public:
    explicit ReplyFieldReader(const CommandUplink& reply) : reply_(reply) {}

    QByteArray field();
    QString hexField();
    QString asciiField();
    // "false" when the field's hex text is "00", otherwise "true".
    QString flagField();
    // Optional fields are present only while the position is inside the data.
    bool hasMore() const { return position_ < reply_.length(); }
    int position() const { return position_; }

private:
    const CommandUplink& reply_;
    int position_ = 0;
};

} // namespace zorv::ipos
