#pragma once

#include "gateway/ExchangeRecord.h"
#include "gateway/HTTPHeaders.h"
#include "gateway/TransactionCommandType.h"
#include "model/BmEntity.h"

#include <QJsonObject>
#include <QMap>
#include <QNetworkRequest>
#include <functional>
#include <optional>

namespace zorv {

// Base of every gateway request: builds the URL, the headers with the
// authentication digest and the body of one command, sends it through the
// shared session, logs the exchange and reports exactly once, on the main
// thread: success or failure with the reply entity, or error without one.
class BrCommunicator {
public:
    using EntityCallback = std::function<void(EntityPtr)>;
    using ErrorCallback = std::function<void(const GatewayError&)>;

    // The upload's request description: URL, headers and boundary, turned
    // into the client's request when the upload starts.
    class MyRequest {
    public:
        MyRequest() = default;
        MyRequest(QString urlString, HTTPHeaders additionalHeaders, QString boundaryStr)
            : urlString(std::move(urlString)), additionalHeaders(std::move(additionalHeaders)),
              boundaryStr(std::move(boundaryStr)) {}
        // Empty when the URL text does not form a URL.
        std::optional<QNetworkRequest> asURLRequest() const;

        QString urlString;
        HTTPHeaders additionalHeaders;
        QString boundaryStr;
    };

    static inline const QString multipartBoundary = QStringLiteral("abcde12345");

    BrCommunicator() = default;
    virtual ~BrCommunicator() = default;

    // The credentials of the digest header: the endpoint configuration's,
    // unless a request authenticates as an account of its own.
    virtual QString loginId() const;
    virtual QString password() const;
    virtual QString merchantPassword() const;

    QJsonObject parameters;
    HTTPHeaders additionalHeaders;

    // Sets "Cache-Control" and returns the value of the digest header.
    virtual QString makeContentHmac(TransactionCommandType command, bool useMerchantPassword);
    // The digest header's value for these credentials at `timeStamp`:
    // "vendor login digest timeStamp", the digest being the SHA-256 of the
    // fields joined by ';' with the merchant password, else the SHA-1 of them
    // joined by '|' with the login password.
    static QString contentHmacValue(const QString& vendor, const QString& login,
                                    const QString& secret, TransactionCommandType command,
                                    const QString& timeStamp, bool useMerchantPassword);
    virtual void setupHeaders(TransactionCommandType command);
    virtual QString makeURLString(TransactionCommandType command) const;
    virtual void addTxnParameters(TransactionCommandType command);

    // The bytes of a JSON request's body: the parameters as one compact
    // object, each text escaped so that it stays within its own value.
    static QByteArray jsonBody(const QJsonObject& parameters);
    // Sends one JSON request; `parameters`, when given, replace the stored
    // ones. Returns at once.
    virtual void request(TransactionCommandType command,
                         const std::optional<QJsonObject>& parameters, bool showIndicator,
                         EntityCallback success, EntityCallback failure, ErrorCallback error,
                         const EntityClass& entityClass);

    // Where one finished exchange goes: the error callback for a transport
    // failure or a body that is no JSON object; otherwise the body decoded
    // into `entityClass`, to success when its "status" is "success" and to
    // failure else.
    struct ReplyOutcome {
        enum class Kind { Success, Failure, Error };
        Kind kind = Kind::Error;
        EntityPtr entity;
        GatewayError error;
    };
    static ReplyOutcome decideReply(const ExchangeRecord& record, const EntityClass& entityClass);

    // The text shown for a gateway result code, in the current UI language.
    static QString errorMessage(const std::optional<QString>& resultCode);

    // The multipart request and body carrying `params` and a PNG signature.
    std::pair<MyRequest, QByteArray> makeMultipartBody(const QString& url,
                                                       const QMap<QString, QString>& params,
                                                       const QByteArray& signature) const;
    // Sends `parameters` and the signature image as one multipart request.
    virtual void upload(TransactionCommandType command, const QByteArray& signature,
                        const std::optional<QJsonObject>& parameters, EntityCallback success,
                        EntityCallback failure, ErrorCallback error,
                        const EntityClass& entityClass);

    // Writes the block of one finished exchange to the console log, with
    // passwords, digests and card data masked.
    static void printLog(const ExchangeRecord& record);

    // Whether the digest header made with this login can be sent: no
    // control character, and the whole header value within the limit.
    static bool canSendLoginId(const QString& loginId);

    // The device's vendor identifier as sent in the digest header.
    static QString vendorIdentifier();
    // The current time as the digest's time stamp: GMT, "yyyyMMddHHmmssSSS".
    static QString makeTimeStamp();
};

} // namespace zorv
