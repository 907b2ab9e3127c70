/*
 * Turns a table of JSON texts into configuration replies picked by name. configReply parses the
 * text on each call and adds the success members; configScript holds one such reply and answers
 * each request with it, adding the request's own version.
 */
#include "sim/gateway/ConfigReplies.h"

#include <QJsonDocument>

namespace zorv::sim {

namespace {

struct NamedReply {
    const char* name;
    const char* json;
};

// The members a configuration request asks for besides the common four.
const NamedReply kReplies[] = {
    {"cardLump", R"({"paymentDefinition":[
        {"paymentMethodCode":"001","jpoDefinition":[{"methodCode":"10"}]}]})"},
    {"allServices", R"({"paymentDefinition":[
        {"paymentMethodCode":"001","jpoDefinition":[
            {"methodCode":"10"},{"methodCode":"21"},{"methodCode":"80"},
            {"methodCode":"61","installmentsTimes":[3,6,10,12]},
            {"methodCode":"23"}]},
        {"paymentMethodCode":"010","jpoDefinition":[{"methodCode":"10"}]},
        {"paymentMethodCode":"002","jpoDefinition":[{"methodCode":"10"}]},
        {"paymentMethodCode":"020"},
        {"paymentMethodCode":"A01"}]})"},
    {"mileage", R"({"paymentDefinition":[
        {"paymentMethodCode":"A01"},{"paymentMethodCode":"A02"}]})"},
    {"empty", R"({"paymentDefinition":[]})"},
    {"multiCode", R"({"paymentDefinition":[
        {"paymentMethodCode":"001","jpoDefinition":[{"methodCode":"10"}]},
        {"paymentMethodCode":"Z01","supportedPaymentMethodCode":["030"]}]})"},
};

} // namespace

QJsonObject configReply(const QString& name) {
    for (const NamedReply& reply : kReplies) {
        if (name != QLatin1String(reply.name))
            continue;
        // A text that does not parse gives an empty object, so a slip in the table shows up as a
        // reply with no paymentDefinition.
        QJsonObject object = QJsonDocument::fromJson(reply.json).object();
        object.insert(QStringLiteral("status"), QStringLiteral("success"));
        object.insert(QStringLiteral("resultCode"), QStringLiteral("000"));
        return object;
    }
    // Ends after one more call because the table has an "empty" entry; without that entry this
    // would recurse without end.
    return configReply(QStringLiteral("empty"));
}

FakeGateway::Script configScript(const QString& name) {
    const QJsonObject reply = configReply(name);
    // The reply is captured by value, so the script stays usable after configScript returns, and
    // copied per request, so no request's version stays in it.
    return [reply](const RecordedRequest& request) {
        QJsonObject answer = reply;
        answer.insert(QStringLiteral("txnVersion"),
                      request.json().value(QStringLiteral("txnVersion")));
        return ScriptedReply::json(answer);
    };
}

QStringList configReplyNames() {
    QStringList names;
    for (const NamedReply& reply : kReplies)
        names << QString::fromLatin1(reply.name);
    return names;
}

} // namespace zorv::sim
