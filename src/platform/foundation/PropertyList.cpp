/*
 * Turns the bytes of an XML property list into nested QVariant values in one forward pass. value()
 * picks a branch by element name, and dict() and array() call it again for their members. Each of
 * them begins on its start element and, when all goes well, leaves the reader on the matching end
 * element, which is what lets the loops find the next sibling. The first error is kept in error_
 * and ends the loops; the caller then gets that text with an empty value, not a partly filled one.
 */
#include "platform/foundation/PropertyList.h"

#include <QDateTime>
#include <QFile>
#include <QXmlStreamReader>

namespace zorv {

namespace {

// Nesting deeper than this is not a configuration file; stop before the stack does.
constexpr int kMaxDepth = 64;

class Reader {
public:
    explicit Reader(const QByteArray& xml) : xml_(xml) {}

    PropertyList::Result run() {
        if (!nextStart())
            return fail(QStringLiteral("no root element"));
        if (xml_.name() != QLatin1String("plist"))
            return fail(QStringLiteral("root element is <%1>, not <plist>").arg(xml_.name()));
        // The end of an empty plist also makes nextStart() return false, so it is reported and not
        // taken for a null value.
        if (!nextStart())
            return fail(QStringLiteral("empty <plist>"));
        QVariant v = value(0);
        if (!error_.isEmpty())
            return {{}, error_};
        return {v, {}};
    }

private:
    PropertyList::Result fail(const QString& why) { return {{}, why}; }

    // Keeps the first error only, since those raised while the calls unwind follow from it.
    void setError(const QString& why) {
        if (error_.isEmpty())
            error_ = why + QStringLiteral(" (line %1)").arg(xml_.lineNumber());
    }

    // Moves to the next child's start element, passing over text and comments. False means that
    // the enclosing element ended or that no more could be read; a parser failure also sets
    // error_.
    bool nextStart() {
        while (!xml_.atEnd()) {
            const auto t = xml_.readNext();
            if (t == QXmlStreamReader::StartElement)
                return true;
            if (t == QXmlStreamReader::EndElement)
                return false;
        }
        if (xml_.hasError())
            setError(xml_.errorString());
        return false;
    }

    QString text() {
        const QString t = xml_.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
        if (xml_.hasError())
            setError(xml_.errorString());
        return t;
    }

    // Reads the value whose start element is current.
    QVariant value(int depth) {
        // The root value has depth 0, so depth 64 is still read and 65 is refused.
        if (depth > kMaxDepth) {
            setError(QStringLiteral("nesting too deep"));
            return {};
        }
        const QStringView name = xml_.name();
        if (name == QLatin1String("dict"))
            return dict(depth);
        if (name == QLatin1String("array"))
            return array(depth);
        if (name == QLatin1String("string"))
            return text();
        if (name == QLatin1String("integer")) {
            bool ok = false;
            // Base 10 in signed 64 bits: an empty text, 1.5 or a number past that range leaves ok
            // false.
            const qint64 n = text().trimmed().toLongLong(&ok);
            if (!ok)
                setError(QStringLiteral("bad <integer>"));
            return n;
        }
        if (name == QLatin1String("real")) {
            bool ok = false;
            const double d = text().trimmed().toDouble(&ok);
            if (!ok)
                setError(QStringLiteral("bad <real>"));
            return d;
        }
        if (name == QLatin1String("true") || name == QLatin1String("false")) {
            // Must be worked out before text() moves the reader on, as name is only a view of the
            // reader's current element name.
            const bool b = name == QLatin1String("true");
            if (!text().isEmpty())
                setError(QStringLiteral("<true/> or <false/> with content"));
            return b;
        }
        if (name == QLatin1String("date")) {
            const QDateTime d = QDateTime::fromString(text().trimmed(), Qt::ISODate);
            if (!d.isValid())
                setError(QStringLiteral("bad <date>"));
            // A time of 03:04:05+02:00 becomes 01:04:05 UTC; one without an offset is taken as
            // local time first.
            return d.toUTC();
        }
        if (name == QLatin1String("data")) {
            const QByteArray raw = text().toLatin1();
            // Wrapped data is joined first, because the strict decoder stops at a character
            // outside the Base64 alphabet.
            auto decoded = QByteArray::fromBase64Encoding(
                QByteArray(raw).replace('\n', "").replace(' ', "").replace('\t', ""),
                QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded)
                setError(QStringLiteral("bad <data>"));
            return *decoded;
        }
        setError(QStringLiteral("unknown element <%1>").arg(name));
        return {};
    }

    QVariant dict(int depth) {
        QVariantMap map;
        while (error_.isEmpty() && nextStart()) {
            if (xml_.name() != QLatin1String("key")) {
                setError(QStringLiteral("<dict> entry without <key>"));
                break;
            }
            const QString key = text();
            if (!nextStart()) {
                setError(QStringLiteral("<key>%1</key> without a value").arg(key));
                break;
            }
            // A repeated key overwrites the earlier value.
            map.insert(key, value(depth + 1));
        }
        return map;
    }

    QVariant array(int depth) {
        QVariantList list;
        while (error_.isEmpty() && nextStart())
            list.append(value(depth + 1));
        return list;
    }

    QXmlStreamReader xml_;
    QString error_;
};

} // namespace

PropertyList::Result PropertyList::parse(const QByteArray& xml) {
    return Reader(xml).run();
}

PropertyList::Result PropertyList::parseFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {{}, QStringLiteral("cannot open %1").arg(path)};
    return parse(f.readAll());
}

} // namespace zorv
