#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

namespace zorv::sim {

// One message as the simulated reader sees it: the kind and its fields. A
// JSON message keeps its object; a legacy one its ";"-separated fields.
struct Mp200SimMessage {
    QString kind;
    QJsonObject fields; // JSON form: the whole object, ConnectionKind included
    QStringList legacyFields;
    bool json = false;

    QString field(const QString& key) const { return fields.value(key).toString(); }
};

// What the reader answers to a message from the library, by the kind it
// received: the messages it sends back, in order. Card profiles are scripts.
// As JSON: {"TransactionInit": [{"ConnectionKind": "InputPIN"}, ...], ...}.
struct Mp200SimScript {
    QHash<QString, QList<QJsonObject>> replies;
    static Mp200SimScript fromJson(const QJsonObject& object);
    // A reader that takes an application update: ready at once after the
    // start, finished once the updater has been launched.
    static Mp200SimScript updateAnswers();
};

} // namespace zorv::sim
