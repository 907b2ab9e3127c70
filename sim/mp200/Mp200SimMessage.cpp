/*
 * Builds the tables that tell the simulated reader which messages to send back for each kind it
 * receives, from JSON or from a built-in update script.
 */
#include "sim/mp200/Mp200SimMessage.h"

#include <QJsonArray>

namespace zorv::sim {

Mp200SimScript Mp200SimScript::fromJson(const QJsonObject& object) {
    Mp200SimScript script;
    for (auto it = object.begin(); it != object.end(); ++it) {
        QList<QJsonObject> messages;
        // Entries that are not objects with a string ConnectionKind are dropped without an error.
        // A value that is not an array leaves its kind with an empty list, so nothing is sent
        // back.
        for (const QJsonValue& v : it.value().toArray())
            if (v.isObject() && v.toObject().value(QStringLiteral("ConnectionKind")).isString())
                messages.append(v.toObject());
        script.replies.insert(it.key(), messages);
    }
    return script;
}

Mp200SimScript Mp200SimScript::updateAnswers() {
    return fromJson({{QStringLiteral("AppBTUpdateStart"),
                      QJsonArray{QJsonObject{{QStringLiteral("ConnectionKind"),
                                              QStringLiteral("AppBTUpdateInitComplete")}}}},
                     {QStringLiteral("AppBTUpdateLaunchUpdater"),
                      QJsonArray{QJsonObject{
                          {QStringLiteral("ConnectionKind"), QStringLiteral("AppBTUpdateEnd")}}}}});
}

} // namespace zorv::sim
