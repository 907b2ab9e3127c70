#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <optional>

namespace zorv {

// The failure of one gateway exchange, handed to the error callback.
struct GatewayError {
    // Transport failures first, then the checks of a reply that did arrive.
    enum class Code {
        NetworkFailure = 1, // no connection, refused TLS, reset, any other client error
        TimedOut = 2,
        InvalidURL = 3,
        ReplyTooLarge = 4,
        NotConfigured = 5, // the endpoint file is there but cannot be read
        UnsafeHeader = 6,  // a header value that cannot go on the wire; nothing was sent
        UnacceptableStatusCode = 101,
        UnacceptableContentType = 102,
        InvalidReplyBody = 103 // not JSON, or JSON whose top level is not an object
    };
    Code code = Code::NetworkFailure;
    int httpStatus = 0; // 0 when no HTTP reply arrived
    QString description;
};

// What the HTTP client knows of one finished exchange: the request as sent and
// whatever came back.
struct ExchangeRecord {
    using Header = QPair<QByteArray, QByteArray>;
    struct Request {
        QString url;
        QByteArray method;
        QList<Header> headers;
        QByteArray body;
    };
    std::optional<Request> request;
    std::optional<int> httpStatus;
    QList<Header> replyHeaders;
    QByteArray body;
    std::optional<GatewayError> error;
};

} // namespace zorv
