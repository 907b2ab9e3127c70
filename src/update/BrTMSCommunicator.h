#pragma once

#include "update/TmsReplies.h"

#include <QMap>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace zorv {

enum class TMSTransactionCommandType { ConfirmUpdateTarget, TargetData, SendUpdate };

namespace TMSTransactionCommandTypes {
QString rawValue(TMSTransactionCommandType type);
std::optional<TMSTransactionCommandType> fromRawValue(const QString& raw);
} // namespace TMSTransactionCommandTypes

// Sends one terminal-management command and turns its XML reply into a reply
// entity. Any HTTP status is read; the entity's "code" alone decides.
class BrTMSCommunicator {
public:
    template <class Entity> using Success = std::function<void(std::shared_ptr<Entity>)>;
    // With the entity when the server answered with a failure; with nothing
    // when no usable reply arrived.
    template <class Entity> using Failure = std::function<void(std::shared_ptr<Entity>)>;

    static QString makeURL(TMSTransactionCommandType command);
    // The reply with a "response_size" element moved behind the root's start
    // tag, as UTF-8 bytes for the parser.
    static QByteArray makeParser(const QString& reply);
    // Whether files may be fetched from `url`: verified TLS, or loopback.
    static bool isAllowedAddress(const QString& url);

    template <class Entity>
    static void sendRequest(const QString& url, bool showIndicator, Success<Entity> success,
                            Failure<Entity> failure);

private:
    using Handler = std::function<void(const std::optional<QString>& reply)>;
    static void sendText(const QString& url, bool showIndicator, Handler handler);
};

template <class Entity>
void BrTMSCommunicator::sendRequest(const QString& url, bool showIndicator, Success<Entity> success,
                                    Failure<Entity> failure) {
    sendText(url, showIndicator,
             [success = std::move(success),
              failure = std::move(failure)](const std::optional<QString>& reply) {
                 if (!reply) {
                     failure(nullptr);
                     return;
                 }
                 auto entity = std::make_shared<Entity>(makeParser(*reply), *reply);
                 if (entity->isSuccess())
                     success(std::move(entity));
                 else
                     failure(std::move(entity));
             });
}

// Holds a command's values as text, the way the address carries them.
class TmsRequestBase : public BrTMSCommunicator {
public:
    QString readerSerialNumber() const { return myparameters_.value(QStringLiteral("c")); }
    void setReaderSerialNumber(const QString& v) { myparameters_[QStringLiteral("c")] = v; }

protected:
    int fileNumberValue() const;
    void setFileNumberValue(int n) { myparameters_[QStringLiteral("n")] = QString::number(n); }
    QString fileVersionValue() const { return myparameters_.value(QStringLiteral("v")); }
    void setFileVersionValue(const QString& v) { myparameters_[QStringLiteral("v")] = v; }
    static QString encoded(const QString& value);

    QMap<QString, QString> myparameters_;
};

class PrConfirmUpdateTargetInfo : public TmsRequestBase {
public:
    QString fileVersion() const { return fileVersionValue(); }
    void setFileVersion(const QString& v) { setFileVersionValue(v); }
    QString url() const;
    void send(Success<PmConfirmUpdateTargetInfo> success,
              Failure<PmConfirmUpdateTargetInfo> failure, bool showIndicator) const;
};

class PrTargetData : public TmsRequestBase {
public:
    int fileNumber() const { return fileNumberValue(); }
    void setFileNumber(int n) { setFileNumberValue(n); }
    QString url() const;
    void send(Success<PmTargetDataInfo> success, Failure<PmTargetDataInfo> failure,
              bool showIndicator) const;
};

class PrSendUpdate : public TmsRequestBase {
public:
    int fileNumber() const { return fileNumberValue(); }
    void setFileNumber(int n) { setFileNumberValue(n); }
    QString fileVersion() const { return fileVersionValue(); }
    void setFileVersion(const QString& v) { setFileVersionValue(v); }
    QString url() const;
    void send(Success<PmSendUpdateInfo> success, Failure<PmSendUpdateInfo> failure,
              bool showIndicator) const;
};

} // namespace zorv
