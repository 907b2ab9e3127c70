// The request and reply log of BrCommunicator.
#include "gateway/BrCommunicator.h"
#include "gateway/LogRedaction.h"
#include "platform/foundation/Log.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>
#include <algorithm>

namespace zorv {

namespace {

using Header = ExchangeRecord::Header;

// The bytes as UTF-8 text; empty when they are not valid UTF-8.
QString utf8Text(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    return decoder.hasError() ? QString() : text;
}

// The body as the log may show it: JSON with its secrets masked, otherwise
// the text itself.
QString loggableBody(const QByteArray& bytes, QJsonObject* members) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        return utf8Text(bytes);
    if (doc.isObject()) {
        const QJsonObject redacted = LogRedaction::redactDocument(doc.object()).toObject();
        if (members)
            *members = redacted;
        // Written again only when something had to be masked, so the line
        // otherwise shows the body exactly as it went.
        return redacted == doc.object()
                   ? utf8Text(bytes)
                   : QString::fromUtf8(QJsonDocument(redacted).toJson(QJsonDocument::Compact));
    }
    const QJsonArray redacted = LogRedaction::redactDocument(doc.array()).toArray();
    return redacted == doc.array()
               ? utf8Text(bytes)
               : QString::fromUtf8(QJsonDocument(redacted).toJson(QJsonDocument::Compact));
}

// The longest body text the log shows; a longer one is cut and its length
// in bytes is noted.
constexpr qsizetype kLoggedBodyChars = 64 * 1024;

QString cutLongBody(QString text, qsizetype byteLength) {
    if (text.size() <= kLoggedBodyChars)
        return text;
    qsizetype keep = kLoggedBodyChars;
    // Never half a surrogate pair.
    if (text.at(keep - 1).isHighSurrogate())
        --keep;
    text.truncate(keep);
    return text + QStringLiteral("... (cut; %1 bytes in all)").arg(byteLength);
}

QList<Header> sortedHeaders(QList<Header> headers) {
    std::stable_sort(headers.begin(), headers.end(),
                     [](const Header& a, const Header& b) { return a.first < b.first; });
    return headers;
}

class Block {
public:
    void line(const QString& text) { Log::write(LogArea::Gateway, text); }
    void item(const QString& label, const QString& value) {
        line(label + LogRedaction::escapeLine(value));
    }
    void entry(const QString& key, const QString& value) {
        line(QStringLiteral("- ") + LogRedaction::escapeLine(key) + QStringLiteral(": ") +
             LogRedaction::escapeLine(value));
    }
    void headers(const QList<Header>& headers) {
        line(QStringLiteral("headers:"));
        for (const auto& [name, value] : sortedHeaders(headers))
            entry(QString::fromLatin1(name), LogRedaction::isSecretHeader(name)
                                                 ? LogRedaction::mask
                                                 : QString::fromLatin1(value));
    }
};

} // namespace

void BrCommunicator::printLog(const ExchangeRecord& record) {
    // Masking and formatting cost more than the exchange around them: none
    // of it runs for a log nobody reads.
    if (!Log::enabled(LogArea::Gateway))
        return;
    const QString frame = QStringLiteral("-------- BrCommunicator %1 --------");
    Block block;

    block.line(frame.arg(QStringLiteral("request")));
    const auto& request = record.request;
    block.item(QStringLiteral("url: "), request ? request->url : QString());
    block.item(QStringLiteral("method: "),
               request ? QString::fromLatin1(request->method) : QString());
    block.headers(request ? request->headers : QList<Header>());
    QJsonObject params;
    block.item(QStringLiteral("params(raw): "),
               request && !request->body.isEmpty()
                   ? cutLongBody(loggableBody(request->body, &params), request->body.size())
                   : QString());
    block.line(QStringLiteral("params(formatted):"));
    // Object members come sorted by key.
    for (auto it = params.begin(); it != params.end(); ++it)
        block.entry(it.key(), LogRedaction::describe(it.value()));

    block.line(frame.arg(QStringLiteral("response")));
    block.item(QStringLiteral("http status: "),
               record.httpStatus ? QString::number(*record.httpStatus) : QString());
    block.headers(record.replyHeaders);
    // Replies are handed over as raw bytes, so the formatted form would only
    // repeat the raw text: the body is written once.
    const QString body = cutLongBody(loggableBody(record.body, nullptr), record.body.size());
    block.item(QStringLiteral("body(raw): "), body);
    block.item(QStringLiteral("body(formatted): "),
               body.isEmpty() ? QString() : QStringLiteral("(as raw)"));
    if (record.error) {
        block.line(QStringLiteral("error:"));
        block.line(LogRedaction::escapeLine(record.error->description));
    }
    block.line(frame.arg(QStringLiteral("end")));
}

} // namespace zorv
