#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

namespace zorv {

// Reader of XML property lists. Values become QVariant: dict → QVariantMap,
// array → QVariantList, string → QString, integer → qint64, real → double,
// true/false → bool, date → QDateTime (UTC), data → QByteArray.
class PropertyList {
public:
    struct Result {
        QVariant value;
        QString error; // empty on success
        bool ok() const { return error.isEmpty(); }
    };
    static Result parse(const QByteArray& xml);
    static Result parseFile(const QString& path);
};

} // namespace zorv
