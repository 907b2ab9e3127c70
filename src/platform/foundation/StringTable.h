#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

namespace zorv {

// The library's string tables: one table per language, named by the table
// name ("languageOptionEn" ...). A table is the union of the JSON files
// (objects of key to text) in the bundle folder "strings/<table>/", so each
// subsystem keeps its texts in a file of its own. A broken file is logged and
// skipped; its keys then read as missing.
class StringTable {
public:
    // The text for `key` in `table`; the key itself when the table lacks it.
    static QString lookup(const QString& table, const QString& key);
    // True when `table` holds `key`.
    static bool contains(const QString& table, const QString& key);
    // Drops every loaded table (after a change of the bundle overlay).
    static void reload();

    // Replaces each "%@" in `text`, in order, with the next argument, taken
    // literally. Missing arguments leave the rest of the "%@" as they are.
    static QString format(QString text, const QStringList& args);

    // Parses one table file; false (with `error`) when it is not an object of texts.
    static bool parseTable(const QByteArray& json, QHash<QString, QString>& into,
                           QString* error);
};

} // namespace zorv
