#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <optional>

namespace zorv {

// An ordered set of HTTP headers with one value per name. Names compare
// without regard to letter case, as HTTP does; a header keeps the place it
// was first added at.
class HTTPHeaders {
public:
    using Header = QPair<QByteArray, QByteArray>;

    // The longest header value the library sends.
    static constexpr qsizetype maxValueBytes = 8 * 1024;
    // Whether a value can go on the wire as it is: no control character (a
    // line break would start a header of its own) and not over the limit.
    static bool isSendableValue(const QByteArray& value);
    // The same for a text, in its UTF-8 form; C1 controls count as well.
    static bool isSendableValue(const QString& value);

    // Replaces the value of a header of that name, or appends the header.
    void update(const QByteArray& name, const QByteArray& value);
    void remove(const QByteArray& name);
    std::optional<QByteArray> value(const QByteArray& name) const;
    const QList<Header>& headers() const { return headers_; }
    qsizetype size() const { return headers_.size(); }

private:
    qsizetype indexOf(const QByteArray& name) const;
    QList<Header> headers_;
};

} // namespace zorv
