#pragma once

#include "gateway/TransactionCommandType.h"
#include "sim/gateway/FakeGateway.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>
#include <map>
#include <optional>

namespace zorv::sim {

class Mp200Simulator;
struct Mp200SimMessage;

// One card played from data (sim/mp200/profiles/<name>.json):
//
//   {"description": "...",
//    "reader": {"appVersion": "11", "messageForm": "json", "splitWrites": 0, ...},
//    "steps": {"TransactionInit": [{"ConnectionKind": "MSRCardInfo", ...}],
//              "Error;104": [{"action": "disconnect"}]},
//    "gateway": {"FastPayment": [{"answer": "refusal", "resultCode": "104"},
//                            {"answer": "success", "members": {...}}]}}
//
// "reader" holds the simulator's facts (Mp200SimConfig's keys),
// "splitWrites" and "silentAfterEnding". "steps" answers each message the library sends, by its
// kind
// ("Error;<code>" for an error with its code, before the bare "Error";
// "<key>#<n>" for the n-th message of that key only, before the key): a
// message by its JSON keys, or an action: "disconnect", "garbage" (noise and a
// frame of no kind) or "pause" (the rest waits for release()). "gateway"
// answers each command, named by its URL path, in order, then with the fake's own answers:
// "success" (with "members" added), "refusal" ("failure" with "resultCode" and "message"),
// "http500" or "drop" (the connection closes unanswered).
struct CardProfile {
    QString name;
    QString description;
    QVariantMap reader;
    int splitWrites = 0;
    // The reader ends its dialogue with its own TransactionCancel or Error, as
    // a real one does: it answers nothing more (an EMVAuthorize it is handed,
    // say) until the host starts a new reading. Off: the steps answer on.
    bool silentAfterEnding = false;
    // A start in the middle of a card's dialogue opens a new transaction, as
    // some readers take it: the card before is forgotten, and what the host
    // says about it (its authorisation's result, say) goes unanswered until
    // the new reading has a card of its own. Off: the steps answer on.
    bool newReadingForgetsCard = false;
    QHash<QString, QList<QJsonObject>> steps;
    std::map<TransactionCommandType, QList<ScriptedReply>> answers;

    static std::optional<CardProfile> fromJson(const QByteArray& json, const QString& name,
                                               QString* error = nullptr);
    // A profile built into the simulators, by its file name without ".json".
    static std::optional<CardProfile> named(const QString& name, QString* error = nullptr);
    static QStringList names();
};

// Plays a profile: sets up the reader and the gateway, then answers the
// library's messages as the steps say while it lives.
class CardProfilePlayer : public QObject {
    Q_OBJECT
public:
    CardProfilePlayer(CardProfile profile, Mp200Simulator& reader, FakeGateway& gateway,
                      QObject* parent = nullptr);
    ~CardProfilePlayer() override;

    const CardProfile& profile() const { return profile_; }
    // Steps that wait behind a "pause".
    bool paused() const { return !pending_.isEmpty(); }
    void release();

private:
    void received(const Mp200SimMessage& message);
    void run(QList<QJsonObject> steps);

    CardProfile profile_;
    QPointer<Mp200Simulator> reader_;
    QPointer<FakeGateway> gateway_;
    QList<QJsonObject> pending_;
    QHash<QString, int> seen_; // messages received, by step key
    // The reader ended its dialogue (silentAfterEnding).
    bool dialogueEnded_ = false;
    int readings_ = 0;
    // A new reading forgot the card before it, and has none of its own yet.
    bool cardForgotten_ = false;
};

} // namespace zorv::sim
