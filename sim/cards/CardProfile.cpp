/*
 * Reads a card's behaviour from JSON and plays it against a simulated reader and a fake gateway.
 * Parsing refuses the whole profile at the first bad step, command or answer. The player sets up
 * both sides when built; from then on received() picks the steps for each host message and run()
 * sends them, parking what follows a pause in pending_ until release(). Gateway answers run apart
 * from this, from one queue per command. dialogueEnded_ and cardForgotten_ decide whether a host
 * message is answered at all.
 */
#include "sim/cards/CardProfile.h"

#include "sim/gateway/CommandReplies.h"
#include "sim/mp200/Mp200Simulator.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

namespace zorv::sim {

namespace {
const QString kResourceFolder = QStringLiteral(":/zorv-sim/profiles");
const QByteArray kNoise("NOISE\x10", 6);

// Callers may pass no error pointer; the empty optional they get back is then the only sign of
// failure.
void fail(QString* error, const QString& text) {
    if (error)
        *error = text;
}

std::optional<ScriptedReply> answerFrom(const QJsonObject& o, QString* error) {
    const QString kind = o.value(QStringLiteral("answer")).toString();
    if (kind == u"success") {
        QJsonObject body = o.value(QStringLiteral("members")).toObject();
        // Set after the members are copied, so a profile cannot change the status of a success.
        // Its resultCode, however, is kept when given.
        body.insert(QStringLiteral("status"), QStringLiteral("success"));
        if (!body.contains(QStringLiteral("resultCode")))
            body.insert(QStringLiteral("resultCode"), QStringLiteral("000"));
        ScriptedReply r = ScriptedReply::json(body);
        // Marks a success whose order members come from the fake's own answer.
        r.contentType = "application/json; merge";
        return r;
    }
    if (kind == u"refusal") {
        QJsonObject body = o.value(QStringLiteral("members")).toObject();
        // The entry's own status, resultCode and message overwrite members of the same name. With
        // resultCode "104" and no message, the text becomes "Refused: 104".
        body.insert(QStringLiteral("status"),
                    o.value(QStringLiteral("status")).toString(QStringLiteral("failure")));
        body.insert(QStringLiteral("resultCode"), o.value(QStringLiteral("resultCode")));
        body.insert(QStringLiteral("message"),
                    o.value(QStringLiteral("message"))
                        .toString(QStringLiteral("Refused: ") +
                                  o.value(QStringLiteral("resultCode")).toString()));
        return ScriptedReply::json(body);
    }
    if (kind == u"http500")
        return ScriptedReply::json({{QStringLiteral("status"), QStringLiteral("failure")}}, 500);
    if (kind == u"drop")
        return ScriptedReply::endWith(ScriptedReply::Ending::Close);
    fail(error, QStringLiteral("unknown gateway answer \"%1\"").arg(kind));
    return std::nullopt;
}

// Commands are named by their URL path ("FastPayment", "Capture" ...).
std::optional<TransactionCommandType> commandNamed(const QString& name) {
    for (TransactionCommandType c : TransactionCommandTypes::all())
        if (TransactionCommandTypes::urlPath(c) == name)
            return c;
    return std::nullopt;
}

// The reader's own ending of a card dialogue.
bool endsDialogue(const QJsonObject& step) {
    const QString kind = step.value(QStringLiteral("ConnectionKind")).toString();
    return kind == u"TransactionCancel" || kind == u"Error";
}

// The steps that hand the host a card. run() uses this to see that a new reading has got a card of
// its own.
bool isCardWord(const QJsonObject& step) {
    static const QStringList kinds{QStringLiteral("MSRCardInfo"), QStringLiteral("EMVCardInfo"),
                                   QStringLiteral("EMVContactless")};
    return kinds.contains(step.value(QStringLiteral("ConnectionKind")).toString());
}

// run() sends whatever is not a known action as a message, so a misspelt action without a
// ConnectionKind has to be caught here.
bool isStep(const QJsonObject& o) {
    static const QStringList actions{QStringLiteral("disconnect"), QStringLiteral("garbage"),
                                     QStringLiteral("pause")};
    return o.value(QStringLiteral("ConnectionKind")).isString() ||
           actions.contains(o.value(QStringLiteral("action")).toString());
}
} // namespace

std::optional<CardProfile> CardProfile::fromJson(const QByteArray& json, const QString& name,
                                                 QString* error) {
    QJsonParseError parse{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parse);
    if (parse.error != QJsonParseError::NoError || !doc.isObject()) {
        fail(error, QStringLiteral("profile %1 is not a JSON object").arg(name));
        return std::nullopt;
    }
    const QJsonObject root = doc.object();
    CardProfile p;
    p.name = name;
    p.description = root.value(QStringLiteral("description")).toString();
    p.reader = root.value(QStringLiteral("reader")).toObject().toVariantMap();
    // take() removes the two player settings from the map, which leaves only the reader's facts
    // for Mp200SimConfig. A missing key gives 0 or false.
    p.splitWrites = p.reader.take(QStringLiteral("splitWrites")).toInt();
    p.silentAfterEnding = p.reader.take(QStringLiteral("silentAfterEnding")).toBool();

    const QJsonObject steps = root.value(QStringLiteral("steps")).toObject();
    for (auto it = steps.begin(); it != steps.end(); ++it) {
        QList<QJsonObject> list;
        for (const QJsonValue& v : it.value().toArray()) {
            if (!v.isObject() || !isStep(v.toObject())) {
                fail(error, QStringLiteral("profile %1: a step of \"%2\" is neither a message "
                                           "nor an action")
                                .arg(name, it.key()));
                return std::nullopt;
            }
            list.append(v.toObject());
        }
        // An empty list is stored as well and silences its key: an empty "Error;104" keeps that
        // error from falling back to the steps of "Error".
        p.steps.insert(it.key(), list);
    }

    const QJsonObject gateway = root.value(QStringLiteral("gateway")).toObject();
    for (auto it = gateway.begin(); it != gateway.end(); ++it) {
        const std::optional<TransactionCommandType> command = commandNamed(it.key());
        if (!command) {
            fail(error, QStringLiteral("profile %1: no command \"%2\"").arg(name, it.key()));
            return std::nullopt;
        }
        QList<ScriptedReply> replies;
        for (const QJsonValue& v : it.value().toArray()) {
            // An entry that is no object turns into an empty one here, has no answer kind, and so
            // fails the profile.
            const std::optional<ScriptedReply> r = answerFrom(v.toObject(), error);
            if (!r)
                return std::nullopt;
            replies.append(*r);
        }
        p.answers[*command] = replies;
    }
    return p;
}

std::optional<CardProfile> CardProfile::named(const QString& name, QString* error) {
    // The name must match a listed profile before it becomes part of a path. This also keeps an
    // unknown name apart from a file that cannot be read.
    if (!names().contains(name)) {
        fail(error, QStringLiteral("no card profile \"%1\"").arg(name));
        return std::nullopt;
    }
    QFile file(kResourceFolder + QLatin1Char('/') + name + QStringLiteral(".json"));
    if (!file.open(QIODevice::ReadOnly)) {
        fail(error, QStringLiteral("card profile \"%1\" cannot be read").arg(name));
        return std::nullopt;
    }
    return fromJson(file.readAll(), name, error);
}

QStringList CardProfile::names() {
    QStringList out;
    // Sorted by name; chopped(5) cuts ".json", so "abc.json" is listed as "abc".
    for (const QString& file :
         QDir(kResourceFolder).entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name))
        out.append(file.chopped(5));
    return out;
}

// Assigning config() replaces the reader's whole configuration. On the gateway only the commands
// named in the profile get a script. Both objects are held by QPointer, since either may be
// destroyed before the player.
CardProfilePlayer::CardProfilePlayer(CardProfile profile, Mp200Simulator& reader,
                                     FakeGateway& gateway, QObject* parent)
    : QObject(parent), profile_(std::move(profile)), reader_(&reader), gateway_(&gateway) {
    Mp200SimConfig facts = Mp200SimConfig::fromVariantMap(profile_.reader);
    facts.script = {}; // the steps answer instead
    reader.config() = facts;
    reader.setSplitWrites(profile_.splitWrites);
    connect(&reader, &Mp200Simulator::messageReceived, this, &CardProfilePlayer::received);

    for (const auto& [command, replies] : profile_.answers) {
        // The script shares this queue by pointer, so copies of the function use up the same
        // answers, and the lists in profile_ stay whole for the destructor to walk. With a refusal
        // and a success listed, the first request is refused, the second succeeds, and the third
        // gets the fake's own reply.
        auto queue = std::make_shared<QList<ScriptedReply>>(replies);
        gateway.setCommandScript(command, [queue, command](const RecordedRequest& request) {
            const QJsonObject own = defaultReply(command, request.json());
            if (queue->isEmpty())
                return ScriptedReply::json(own);
            ScriptedReply next = queue->takeFirst();
            // The profile's members win over the fake's own, and those it does not name stay.
            // Building a new reply also leaves the merge marker behind.
            if (next.contentType.endsWith("; merge")) {
                QJsonObject body = own;
                const QJsonObject given = QJsonDocument::fromJson(next.body).object();
                for (auto it = given.begin(); it != given.end(); ++it)
                    body.insert(it.key(), it.value());
                next = ScriptedReply::json(body);
            }
            return next;
        });
    }
}

CardProfilePlayer::~CardProfilePlayer() {
    // An empty script takes back each one the constructor set. The reader needs no such step:
    // QObject drops the connection, and the configuration stays as it was set.
    if (gateway_)
        for (const auto& entry : profile_.answers)
            gateway_->setCommandScript(entry.first, {});
}

void CardProfilePlayer::received(const Mp200SimMessage& message) {
    // A new reading opens a new dialogue.
    if (message.kind.startsWith(QStringLiteral("TransactionInit"))) {
        dialogueEnded_ = false;
        // Readings are counted only while this setting is on. The first start finds 0 and forgets
        // nothing; the second finds 1, marks the card as forgotten and drops its waiting steps.
        // The start itself is still answered below, as its steps may bring the new card.
        if (profile_.newReadingForgetsCard && readings_++ > 0) {
            cardForgotten_ = true;
            pending_.clear();
        }
    } else if (cardForgotten_) {
        // Returns before seen_ is raised, so unanswered messages do not shift the "#<n>"
        // numbering.
        return;
    }
    if (dialogueEnded_)
        return;
    QString key = message.kind;
    if (message.kind == u"Error") {
        // The code is a named field in a JSON message and the first field in a legacy one.
        // "Error;104" becomes the key only when the profile has steps under exactly that name;
        // "Error;104#2" alone does not select it. Errors with such steps are counted apart from
        // the bare "Error".
        const QString code = message.json ? message.field(QStringLiteral("ErrorCode"))
                                          : message.legacyFields.value(0);
        const QString withCode = key + QLatin1Char(';') + code;
        if (profile_.steps.contains(withCode))
            key = withCode;
    }
    // "<kind>#<n>" answers the n-th message of the kind (from 1) in place of
    // the kind's own steps.
    const QString nth = key + QLatin1Char('#') + QString::number(++seen_[key]);
    // With steps for "Error" and "Error#2", the second error takes "Error#2", while the first and
    // third take "Error". A message with neither key goes unanswered.
    auto it = profile_.steps.constFind(nth);
    if (it == profile_.steps.constEnd())
        it = profile_.steps.constFind(key);
    if (it != profile_.steps.constEnd())
        run(*it);
}

// pending_ is emptied before the steps run, because a further pause among them fills it again.
void CardProfilePlayer::release() {
    run(std::exchange(pending_, {}));
}

// Takes its own copy of the list, as it removes each step before playing it.
void CardProfilePlayer::run(QList<QJsonObject> steps) {
    if (!reader_)
        return;
    while (!steps.isEmpty()) {
        const QJsonObject step = steps.takeFirst();
        const QString action = step.value(QStringLiteral("action")).toString();
        if (action == u"pause") {
            // The rest goes in front of the steps already waiting: A, pause, B sends A, and with C
            // still parked leaves B, C.
            pending_ = steps + pending_;
            return;
        }
        if (action == u"disconnect") {
            reader_->disconnectHost();
        } else if (action == u"garbage") {
            reader_->sendRaw(kNoise);
            reader_->sendRaw(Mp200Simulator::frame("??;not a message"));
            reader_->sendRaw(kNoise);
        } else {
            reader_->sendMessage(step);
            // The new reading has its card now, so host messages are answered again.
            if (isCardWord(step))
                cardForgotten_ = false;
            // Steps listed after the reader's own ending are dropped together with the parked
            // ones; only a new TransactionInit reopens the dialogue.
            if (profile_.silentAfterEnding && endsDialogue(step)) {
                dialogueEnded_ = true;
                pending_.clear();
                return;
            }
        }
    }
}

} // namespace zorv::sim
