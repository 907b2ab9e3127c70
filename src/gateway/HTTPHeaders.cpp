/*
 * Keeps the headers in a list that lookup, replacement and removal search through indexOf, and
 * tests whether a value can be sent. update does not run that test, so a value has to be checked
 * separately.
 */
#include "gateway/HTTPHeaders.h"

#include <algorithm>

namespace zorv {

bool HTTPHeaders::isSendableValue(const QByteArray& value) {
    if (value.size() > maxValueBytes)
        return false;
    return std::none_of(value.begin(), value.end(), [](char c) {
        // Plain char may be signed: without the cast, UTF-8 bytes from 0x80 up would be negative,
        // compare below 0x20 and be refused.
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
    });
}

bool HTTPHeaders::isSendableValue(const QString& value) {
    // C1 controls must be caught before encoding: U+0085 becomes the bytes C2 85, which the byte
    // check accepts.
    return std::none_of(value.begin(), value.end(),
                        [](QChar c) { return c.category() == QChar::Other_Control; }) &&
           isSendableValue(value.toUtf8());
}

qsizetype HTTPHeaders::indexOf(const QByteArray& name) const {
    for (qsizetype i = 0; i < headers_.size(); ++i)
        if (headers_[i].first.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void HTTPHeaders::update(const QByteArray& name, const QByteArray& value) {
    const qsizetype i = indexOf(name);
    if (i < 0)
        headers_.append({name, value});
    else
        headers_[i] = {name, value};
}

void HTTPHeaders::remove(const QByteArray& name) {
    const qsizetype i = indexOf(name);
    if (i >= 0)
        headers_.removeAt(i);
}

std::optional<QByteArray> HTTPHeaders::value(const QByteArray& name) const {
    const qsizetype i = indexOf(name);
    return i < 0 ? std::nullopt : std::optional<QByteArray>(headers_[i].second);
}

} // namespace zorv
