/*
 * Signs gateway requests, sends them as JSON or as a multipart upload through the shared HTTP
 * session, and turns each finished exchange into a callback. The two send paths run alike:
 * signature and reader headers go into additionalHeaders, the transaction fields go into
 * parameters, the body is built, and the request is then sent or refused. Both members keep their
 * contents afterwards, so a later call starts from what the earlier one left. A refusal travels as
 * an ExchangeRecord through the same completion as a reply, so both end in decideReply and the
 * choice of callback.
 */
#include "gateway/BrCommunicator.h"

#include "gateway/APIManager.h"
#include "gateway/JsonUtility.h"
#include "gateway/LogRedaction.h"
#include "gateway/NetworkIndicator.h"
#include "gateway/PcHttpConfig.h"
#include "gateway/PcSystemConfig.h"
#include "gateway/ReaderVersionSource.h"
#include "gateway/ResultCodeContext.h"
#include "model/PcLanguageManager.h"
#include "model/PmTransactionEntity.h"
#include "model/StringExtension.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/StringTable.h"
#include "platform/foundation/UserDefaults.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QUrl>
#include <QUuid>

namespace zorv {

namespace {

// Sent as text when the configuration names no version.
const QString kDefaultTxnVersion = QStringLiteral("230");

// What a pending exchange keeps: the callbacks and the entity class, never
// the communicator, which may be gone by the time the reply arrives.
struct PendingReply {
    BrCommunicator::EntityCallback success;
    BrCommunicator::EntityCallback failure;
    BrCommunicator::ErrorCallback error;
    // Not owned: the class passed to request or upload must outlive the exchange, because deliver
    // dereferences it when the reply arrives.
    const EntityClass* entityClass;

    void fail(const GatewayError& e) const {
        if (error)
            error(e);
        if (Log::enabled(LogArea::Gateway))
            Log::write(LogArea::Gateway, LogRedaction::escapeLine(e.description));
    }

    // Reports one finished exchange through exactly one callback.
    void deliver(const ExchangeRecord& record) const {
        using Kind = BrCommunicator::ReplyOutcome::Kind;
        BrCommunicator::ReplyOutcome outcome = BrCommunicator::decideReply(record, *entityClass);
        if (outcome.kind == Kind::Error) {
            fail(outcome.error);
            return;
        }
        // A failure carries a decoded entity just as a success does. A callback left empty drops
        // its outcome without a fallback to another one.
        const BrCommunicator::EntityCallback& callback =
            outcome.kind == Kind::Success ? success : failure;
        if (callback)
            callback(std::move(outcome.entity));
    }
};

std::optional<QUrl> formedUrl(const QString& text) {
    // Strict mode rejects malformed text instead of repairing it. Validity alone is not enough,
    // since a relative text such as "pay/start" parses as valid; it has no scheme or host and so
    // gives none.
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        return std::nullopt;
    return url;
}

// Why a request cannot be sent as it stands; none when it can. Nothing of a
// refused request reaches the network.
std::optional<GatewayError> refusal(const QString& urlString, const std::optional<QUrl>& url,
                                    const HTTPHeaders& headers) {
    // Tested before the URL, so a missing configuration is reported as such even when the URL is
    // malformed too.
    if (!PcHttpConfig::instance().isConfigured())
        return GatewayError{GatewayError::Code::NotConfigured, 0,
                            QStringLiteral("No gateway is configured: the endpoint file "
                                           "cannot be read.")};
    if (!url)
        return GatewayError{GatewayError::Code::InvalidURL, 0,
                            QStringLiteral("URL is not valid: %1").arg(urlString)};
    // The first unsendable value decides. The message names the header and leaves out the value,
    // so control characters do not get into it from there.
    for (const auto& [name, value] : headers.headers())
        if (!HTTPHeaders::isSendableValue(value))
            return GatewayError{
                GatewayError::Code::UnsafeHeader, 0,
                QStringLiteral("The value of header %1 holds a control character or is longer "
                               "than %2 bytes.")
                    .arg(QString::fromLatin1(name))
                    .arg(HTTPHeaders::maxValueBytes)};
    return std::nullopt;
}

// The headers of a refused request as the log may show them.
QList<ExchangeRecord::Header> describeRefused(const QNetworkRequest& request) {
    QList<ExchangeRecord::Header> headers;
    for (const QByteArray& name : request.rawHeaderList()) {
        const QByteArray value = request.rawHeader(name);
        // The name is kept so that the log shows which header caused the refusal.
        headers.append(
            {name, HTTPHeaders::isSendableValue(value) ? value : QByteArray("<not sendable>")});
    }
    return headers;
}

// The reader application's version header: a value that cannot go on the
// wire is as good as none reported.
QByteArray readerVersionValue(CardReaderType reader) {
    // Empty but not null: the header is still sent for other readers, with no value.
    if (reader != CardReaderType::MP200)
        return QByteArray("");
    const QString version = ReaderVersionSource::mp200AppVersion();
    return (HTTPHeaders::isSendableValue(version) ? version : ReaderVersionSource::unknownVersion)
        .toUtf8();
}

void setHeaders(QNetworkRequest& request, const HTTPHeaders& headers) {
    for (const auto& [name, value] : headers.headers())
        // A null value would drop the header; an empty one must still be sent.
        request.setRawHeader(name, value.isNull() ? QByteArray("") : value);
}

// Upload parameters travel as texts.
QMap<QString, QString> textParameters(const QJsonObject& parameters) {
    // Nulls are left out, and arrays and objects become compact JSON text. For example, {"a":
    // true, "b": null, "c": [1, 2]} gives a = "1" and c = "[1,2]", with no entry for b.
    QMap<QString, QString> out;
    for (auto it = parameters.begin(); it != parameters.end(); ++it) {
        const QJsonValue v = it.value();
        if (v.isString())
            out.insert(it.key(), v.toString());
        else if (v.isBool())
            out.insert(it.key(), v.toBool() ? QStringLiteral("1") : QStringLiteral("0"));
        else if (v.isDouble())
            out.insert(it.key(), v.toVariant().toString());
        else if (!v.isNull())
            out.insert(
                it.key(),
                QString::fromUtf8(
                    QJsonDocument::fromVariant(v.toVariant()).toJson(QJsonDocument::Compact)));
    }
    return out;
}

} // namespace

QString BrCommunicator::loginId() const {
    return PcHttpConfig::instance().loginId();
}

QString BrCommunicator::password() const {
    return PcHttpConfig::instance().password();
}

QString BrCommunicator::merchantPassword() const {
    return PcHttpConfig::instance().merchantPassword();
}

QString BrCommunicator::vendorIdentifier() {
    // The same stable installation identifier the device stand-in keeps.
    static const QString key = QStringLiteral("ZorvIdentifierForVendor");
    QString id = UserDefaults::standard().string(key);
    if (id.isEmpty()) {
        // Made on first use and stored, so later calls return the same text. The form is 36
        // characters without a space, which keeps it a single field in the space-separated
        // signature header.
        id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        UserDefaults::standard().setObject(key, id);
    }
    return id;
}

QString BrCommunicator::makeTimeStamp() {
    // Written field by field: a format string is parsed again on every call.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QDate d = now.date();
    const QTime t = now.time();
    // Zero padding gives a fixed width of 4 + 5 × 2 + 3 = 17 digits, the width canSendLoginId
    // reserves; 42 milliseconds are written as 042.
    return QString::asprintf("%04d%02d%02d%02d%02d%02d%03d", d.year(), d.month(), d.day(), t.hour(),
                             t.minute(), t.second(), t.msec());
}

bool BrCommunicator::canSendLoginId(const QString& loginId) {
    // The header value around the login: identifier, digest (the longer
    // kind) and time stamp.
    const QString shape = QStringList{vendorIdentifier(), loginId, QString(64, QLatin1Char('0')),
                                      QString(17, QLatin1Char('0'))}
                              .join(QLatin1Char(' '));
    // With a 36-character identifier, the fixed part is 36 + 64 + 17 plus three spaces, or 120
    // bytes. A 20-letter ASCII login therefore makes a value of 140 bytes. The same check runs on
    // the real headers in refusal, so a login that passes here is not refused later for this
    // value's length.
    return HTTPHeaders::isSendableValue(shape);
}

QString BrCommunicator::makeContentHmac(TransactionCommandType command, bool useMerchantPassword) {
    // A side effect on the shared headers: every request signed this way also carries the no-store
    // directive.
    additionalHeaders.update("Cache-Control", "no-store");
    return contentHmacValue(vendorIdentifier(), loginId(),
                            useMerchantPassword ? merchantPassword() : password(), command,
                            makeTimeStamp(), useMerchantPassword);
}

QString BrCommunicator::contentHmacValue(const QString& vendor, const QString& login,
                                         const QString& secret, TransactionCommandType command,
                                         const QString& timeStamp, bool useMerchantPassword) {
    // The order of the fields is part of the signature. The secret and the command enter only the
    // digest, while the identifier, login and time stamp are also repeated in clear in the result.
    const QStringList input = {vendor, login, secret, TransactionCommandTypes::rawValue(command),
                               timeStamp};
    // The flag picks both hash and separator: "v;l;s;c;t" goes through SHA-256, "v|l|s|c|t"
    // through SHA-1. Either way the result reads "v l digest t".
    const QString digest = useMerchantPassword
                               ? StringExtension::sha256(input.join(QLatin1Char(';')))
                               : StringExtension::sha1(input.join(QLatin1Char('|')));
    return QStringList{vendor, login, digest, timeStamp}.join(QLatin1Char(' '));
}

void BrCommunicator::setupHeaders(TransactionCommandType command) {
    // The shared session carries no stock headers of its own: what the client
    // adds by itself (Accept-Language, Accept-Encoding, Content-Length ...)
    // it adds to every request.
    if (merchantPassword().isEmpty()) {
        additionalHeaders.update("content-hmac", makeContentHmac(command, false).toUtf8());
        // The headers persist between calls, so the other signature must be removed. Otherwise one
        // left from a call made under a different merchant password setting would go out beside
        // the new one.
        additionalHeaders.remove("content-mhmac");
    } else {
        additionalHeaders.update("content-mhmac", makeContentHmac(command, true).toUtf8());
        additionalHeaders.remove("content-hmac");
    }
    additionalHeaders.update("User-Agent", PcHttpConfig::instance().userAgent().toUtf8());
    // Read once, so the type and version headers describe the same reader.
    const CardReaderType reader = PcSystemConfig::cardReaderType();
    additionalHeaders.update("X-KDReader-Type", CardReaderTypes::rawValue(reader).toUtf8());
    additionalHeaders.update("X-KDReader-Version", readerVersionValue(reader));
}

QString BrCommunicator::makeURLString(TransactionCommandType command) const {
    // Plain joining: no slash is added, so the base and the path must supply it between them.
    return PcHttpConfig::instance().urlstr() + TransactionCommandTypes::urlPath(command);
}

void BrCommunicator::addTxnParameters(TransactionCommandType command) {
    // Replaces any value the caller put under these two keys.
    parameters.insert(QStringLiteral("txnType"), TransactionCommandTypes::rawValue(command));
    const QString configured = PcHttpConfig::instance().txnVersion();
    parameters.insert(QStringLiteral("txnVersion"),
                      configured.isEmpty() ? kDefaultTxnVersion : configured);
}

QByteArray BrCommunicator::jsonBody(const QJsonObject& parameters) {
    return QJsonDocument(parameters).toJson(QJsonDocument::Compact);
}

void BrCommunicator::request(TransactionCommandType command,
                             const std::optional<QJsonObject>& newParameters, bool showIndicator,
                             EntityCallback success, EntityCallback failure, ErrorCallback error,
                             const EntityClass& entityClass) {
    const QString urlString = makeURLString(command);
    const QByteArray method = PcHttpConfig::instance().httpMethod();
    setupHeaders(command);
    // Without new parameters, the ones already held by the communicator are sent again.
    if (newParameters)
        parameters = *newParameters;
    // Must follow the replacement above, which would otherwise discard the transaction fields.
    addTxnParameters(command);
    // Shown before the refusal check, because the completion closes the indicator for refused
    // requests as well.
    if (showIndicator)
        NetworkIndicator::show();

    const QByteArray body = jsonBody(parameters);
    const PendingReply pending{std::move(success), std::move(failure), std::move(error),
                               &entityClass};
    auto handle = [pending, showIndicator](const ExchangeRecord& record) {
        // The record is captured by value: closeWhenShown may run the report after this handler
        // has returned, when the reference would no longer be valid.
        auto report = [pending, record] {
            printLog(record);
            pending.deliver(record);
        };
        if (showIndicator)
            NetworkIndicator::closeWhenShown(report);
        else
            report();
    };

    QNetworkRequest request;
    setHeaders(request, additionalHeaders);
    // Set after the additional headers so that the JSON type wins over an entry of the same name
    // there.
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    const std::optional<QUrl> url = formedUrl(urlString);
    if (const auto refused = refusal(urlString, url, additionalHeaders)) {
        ExchangeRecord record;
        record.request = ExchangeRecord::Request{urlString, method, describeRefused(request), body};
        record.error = refused;
        // Handed to mainAsync instead of being called here, so a refusal reaches the caller
        // asynchronously, as a reply does.
        mainAsync([handle, record] { handle(record); });
        return;
    }
    request.setUrl(*url);
    APIManager& session = APIManager::sharedSession();
    session.send(request, method, body, session.timing.requestTimeoutMs, true, handle);
}

BrCommunicator::ReplyOutcome BrCommunicator::decideReply(const ExchangeRecord& record,
                                                         const EntityClass& entityClass) {
    // The early returns below fill in the error alone and rely on Error being the default kind.
    ReplyOutcome outcome;
    if (record.error) {
        outcome.error = *record.error;
        return outcome;
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(record.body, &parseError);
    // Valid JSON is not sufficient: an array such as [1] is rejected as well.
    if (parseError.error != QJsonParseError::NoError || !doc.isObject()) {
        outcome.error = {GatewayError::Code::InvalidReplyBody, record.httpStatus.value_or(0),
                         QStringLiteral("The reply body is not a JSON object.")};
        return outcome;
    }
    const QJsonObject object = doc.object();
    // Decoded before the status is examined, since both remaining outcomes hand over the entity.
    outcome.entity = JsonUtility::decodeEntity(object, entityClass);
    const QJsonValue status = object.value(QStringLiteral("status"));
    // The match is exact: "Success", a boolean true or a missing status all count as Failure.
    outcome.kind = status.isString() && status.toString() == QLatin1String("success")
                       ? ReplyOutcome::Kind::Success
                       : ReplyOutcome::Kind::Failure;
    return outcome;
}

QString BrCommunicator::errorMessage(const std::optional<QString>& resultCode) {
    if (!resultCode || resultCode->isEmpty())
        return localizedString(QStringLiteral("connection_error"));
    // The gateway's own wording for "A03" is English only.
    if (*resultCode == QLatin1String("A03"))
        return localizedStringEn(QStringLiteral("result_code_A03_sdk"));
    // In three-way read mode, code 107 becomes "107_3" and is looked up as "result_code_107_3";
    // other codes keep their plain key.
    QString keyCode = *resultCode;
    if ((keyCode == QLatin1String("107") || keyCode == QLatin1String("108")) &&
        ResultCodeContext::isThreeWayReadMode())
        keyCode += QLatin1String("_3");
    const QString key = QStringLiteral("result_code_") + keyCode;
    const QString text = localizedString(key);
    // A lookup that returns the key itself means there is no text for the code. The general
    // message then shows keyCode, including a "_3" suffix if one was added.
    if (text == key)
        return StringTable::format(localizedString(QStringLiteral("result_code_undefined")),
                                   {keyCode});
    // This text has a placeholder for the name of the current payment method.
    if (*resultCode == QLatin1String("905"))
        return StringTable::format(text, {PmTransactionEntity::instance().paymentMethod.name()});
    return text;
}

std::optional<QNetworkRequest> BrCommunicator::MyRequest::asURLRequest() const {
    const std::optional<QUrl> url = formedUrl(urlString);
    if (!url)
        return std::nullopt;
    QNetworkRequest request(*url);
    // The boundary must equal the one written into the body; makeMultipartBody takes both from
    // multipartBoundary.
    request.setRawHeader("Content-Type", "multipart/form-data;boundary=" + boundaryStr.toUtf8());
    setHeaders(request, additionalHeaders);
    return request;
}

std::pair<BrCommunicator::MyRequest, QByteArray>
BrCommunicator::makeMultipartBody(const QString& url, const QMap<QString, QString>& params,
                                  const QByteArray& signature) const {
    // Takes the headers as they stand now, so setupHeaders must have run before.
    MyRequest description(url, additionalHeaders, multipartBoundary);

    QJsonObject json;
    for (auto it = params.begin(); it != params.end(); ++it)
        json.insert(it.key(), it.value());
    QByteArray jsonText = QJsonDocument(json).toJson(QJsonDocument::Indented);
    // The writer ends its indented form with a line feed; the part ends at the brace.
    if (jsonText.endsWith('\n'))
        jsonText.chop(1);

    const QByteArray crlf = "\r\n";
    const QByteArray delimiter = "--" + multipartBoundary.toUtf8();
    QByteArray body;
    // The 256 bytes are an allowance for delimiters and part headers. It is a size hint, not a
    // limit.
    body.reserve(jsonText.size() + signature.size() + 256);
    body += crlf + delimiter + crlf;
    body += "Content-Disposition: form-data; name=\"jsonData\"" + crlf + crlf;
    body += jsonText;
    // The line break before a delimiter belongs to the delimiter, so the JSON part still ends at
    // its brace.
    body += crlf + delimiter + crlf;
    body += "Content-Disposition: form-data; name=\"signature\"; filename=\"sign.png\"" + crlf;
    body += "Content-Type: image/png" + crlf + crlf;
    // Raw image bytes, with no text encoding applied.
    body += signature;
    // The two trailing hyphens mark the end of the last part.
    body += crlf + delimiter + "--" + crlf;
    return {description, body};
}

void BrCommunicator::upload(TransactionCommandType command, const QByteArray& signature,
                            const std::optional<QJsonObject>& newParameters, EntityCallback success,
                            EntityCallback failure, ErrorCallback error,
                            const EntityClass& entityClass) {
    const QString urlString = makeURLString(command);
    setupHeaders(command);
    if (newParameters)
        parameters = *newParameters;
    addTxnParameters(command);
    auto [description, body] = makeMultipartBody(urlString, textParameters(parameters), signature);

    // Opened before the refusal check; the handler below closes it on either path.
    auto setProgress = NetworkIndicator::showProgressBar();
    const PendingReply pending{std::move(success), std::move(failure), std::move(error),
                               &entityClass};
    // Uploads are not logged: the body holds the signature image.
    auto handle = [pending](const ExchangeRecord& record) {
        NetworkIndicator::close();
        pending.deliver(record);
    };

    if (const auto refused = refusal(urlString, formedUrl(urlString), additionalHeaders)) {
        ExchangeRecord record;
        // The request is left out of the record, in keeping with uploads not being logged.
        record.error = refused;
        mainAsync([handle, record] { handle(record); });
        return;
    }
    // Dereferenced below without a test: refusal has already accepted this same text through
    // formedUrl, which asURLRequest applies again.
    const std::optional<QNetworkRequest> request = description.asURLRequest();
    APIManager& session = APIManager::sharedSession();
    // Unlike request, this fixes the method to POST, uses the upload time limit and does not
    // require a JSON content type. The body must still parse as a JSON object in decideReply.
    session.send(*request, "POST", body, session.timing.uploadTimeoutMs, false, handle,
                 [setProgress](qint64 sent, qint64 total) {
                     // Skips reports whose total is zero or unknown, which would give no usable
                     // fraction; 512 of 2048 bytes sets the bar to 0.25.
                     if (total > 0)
                         setProgress(double(sent) / double(total));
                 });
}

} // namespace zorv
