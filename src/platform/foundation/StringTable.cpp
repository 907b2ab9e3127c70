/*
 * Loads text tables from the bundle on first use and answers lookups from memory. table() merges
 * the JSON files of one folder into a hash and keeps it under the table's name until reload()
 * empties the store, which a mutex guards. lookup() and contains() work on the copy that table()
 * hands back, so they need no lock of their own.
 */
#include "platform/foundation/StringTable.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Log.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>

namespace zorv {

namespace {

struct Tables {
    QMutex mutex;
    QHash<QString, QHash<QString, QString>> byName;
};

Tables& tables() {
    static Tables t;
    return t;
}

QHash<QString, QString> table(const QString& name) {
    Tables& t = tables();
    // Held while the files load too, so two threads cannot load one table twice. The mutex is not
    // recursive: nothing called from here may come back to table() or reload().
    QMutexLocker lock(&t.mutex);
    auto it = t.byName.find(name);
    if (it != t.byName.end())
        return *it;
    QHash<QString, QString> merged;
    const QString folder = QStringLiteral("strings/") + name;
    for (const QString& path : Bundle::current().filesInFolder(folder, QStringLiteral("json"))) {
        QFile f(path);
        QString error;
        if (!f.open(QIODevice::ReadOnly))
            error = QStringLiteral("cannot open");
        else
            StringTable::parseTable(f.readAll(), merged, &error);
        if (!error.isEmpty())
            zlog(LogArea::Bundle) << "string table" << path << "skipped:" << error;
    }
    // Kept even when empty, so a folder without files is searched only once.
    return *t.byName.insert(name, merged);
}

} // namespace

bool StringTable::parseTable(const QByteArray& json, QHash<QString, QString>& into,
                             QString* error) {
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &pe);
    if (pe.error != QJsonParseError::NoError || !doc.isObject()) {
        if (error)
            *error = pe.error != QJsonParseError::NoError ? pe.errorString()
                                                          : QStringLiteral("not an object");
        return false;
    }
    const QJsonObject obj = doc.object();
    // Collected apart, so a file refused halfway adds nothing to the caller's table.
    QHash<QString, QString> parsed;
    for (auto it = obj.begin(); it != obj.end(); ++it) {
        if (!it.value().isString()) {
            if (error)
                *error = QStringLiteral("value of \"%1\" is not a text").arg(it.key());
            return false;
        }
        parsed.insert(it.key(), it.value().toString());
    }
    // A key that is already there takes the text of the later file.
    into.insert(parsed);
    return true;
}

QString StringTable::lookup(const QString& tableName, const QString& key) {
    const auto t = table(tableName);
    auto it = t.find(key);
    return it == t.end() ? key : *it;
}

bool StringTable::contains(const QString& tableName, const QString& key) {
    return table(tableName).contains(key);
}

void StringTable::reload() {
    Tables& t = tables();
    QMutexLocker lock(&t.mutex);
    t.byName.clear();
}

QString StringTable::format(QString text, const QStringList& args) {
    qsizetype from = 0;
    for (const QString& arg : args) {
        const qsizetype at = text.indexOf(QLatin1String("%@"), from);
        if (at < 0)
            break;
        text.replace(at, 2, arg);
        // Going on after the inserted text keeps a %@ inside an argument literal: %@-%@ with the
        // arguments %@ and b gives %@-b.
        from = at + arg.size();
    }
    return text;
}

} // namespace zorv
