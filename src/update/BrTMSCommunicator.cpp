/*
 * Builds the addresses of three terminal-management commands, sends them and hands the reply text
 * back for parsing. A request object's url() joins the configured base, the command number and its
 * values with commas; send() passes that through sendRequest to sendText, which checks the address
 * before any traffic. A reply is rearranged by makeParser before the entity is built from it, and
 * the entity then picks the success or failure callback. Requests share the process-wide update
 * configuration, timing limits and API session.
 */
#include "update/BrTMSCommunicator.h"

#include "gateway/APIManager.h"
#include "gateway/NetworkIndicator.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "update/PcMP200UpdateConfig.h"
#include "update/UpdateTiming.h"

#include <QHostAddress>
#include <QNetworkRequest>
#include <QUrl>

namespace zorv {

namespace {
struct CommandRow {
    TMSTransactionCommandType type;
    const char* raw;
};
// Both conversions read this one table, which keeps them inverse to each other. A command added to
// the enum needs a row here, or its raw value is empty and its address names no command.
constexpr CommandRow kCommands[] = {{TMSTransactionCommandType::ConfirmUpdateTarget, "100"},
                                    {TMSTransactionCommandType::TargetData, "2"},
                                    {TMSTransactionCommandType::SendUpdate, "3"}};

const QLatin1String kSizeOpen("<response_size>");
const QLatin1String kSizeClose("</response_size>");

// The reply for the log, with a file's contents shown as their size.
QString loggable(const QString& reply) {
    const int open = reply.indexOf(QLatin1String("<contents>"));
    if (open < 0)
        return reply;
    // 10 is the length of the opening contents tag. With that tag at 20 and an end tag at 5030,
    // from is 30 and the log shows "(5000 characters)" between the two tags.
    const int from = open + 10;
    const int close = reply.indexOf(QLatin1String("</contents>"), from);
    // A reply cut off before its end tag is treated as contents up to its end, so a partial file
    // stays out of the log too.
    const int end = close < 0 ? reply.size() : close;
    return reply.left(from) + QStringLiteral("(%1 characters)").arg(end - from) + reply.mid(end);
}
} // namespace

namespace TMSTransactionCommandTypes {
QString rawValue(TMSTransactionCommandType type) {
    for (const auto& r : kCommands)
        if (r.type == type)
            return QString::fromLatin1(r.raw);
    return {};
}

std::optional<TMSTransactionCommandType> fromRawValue(const QString& raw) {
    for (const auto& r : kCommands)
        if (raw == QLatin1String(r.raw))
            return r.type;
    return std::nullopt;
}
} // namespace TMSTransactionCommandTypes

// Relies on the configured base ending in a slash: the number is appended directly, and the
// callers add the comma-separated values.
QString BrTMSCommunicator::makeURL(TMSTransactionCommandType command) {
    return PcMP200UpdateConfig::instance().urlstr() + TMSTransactionCommandTypes::rawValue(command);
}

namespace {
// Where the line that starts at `from` ends: at any line terminator (the
// ones a regular expression's dot stops at), else at the end of the text.
qsizetype lineEndFrom(const QString& text, qsizetype from) {
    for (qsizetype i = from; i < text.size(); ++i) {
        switch (text[i].unicode()) {
        case u'\n':
        case u'\v':
        case u'\f':
        case u'\r':
        case u'\u0085':
        case u'\u2028':
        case u'\u2029':
            return i;
        default:
            break;
        }
    }
    return text.size();
}
} // namespace

// Finds, on one line, the stretch from the first "<response_size>" that has
// an end tag after it to the last end tag of that line, by a linear scan.
QByteArray BrTMSCommunicator::makeParser(const QString& reply) {
    qsizetype lineStart = 0;
    // Equality lets an empty last line through. The loop still ends, because a line that reaches
    // the end of the text moves lineStart to size + 1.
    while (lineStart <= reply.size()) {
        const qsizetype lineEnd = lineEndFrom(reply, lineStart);
        const QStringView line = QStringView(reply).mid(lineStart, lineEnd - lineStart);
        const qsizetype open = line.indexOf(kSizeOpen);
        if (open >= 0) {
            // Testing the first start tag against the last end tag is enough: if that end tag does
            // not follow the first start tag, it follows no later one either. A missing end tag
            // gives -1 and fails the same test.
            const qsizetype close = line.lastIndexOf(kSizeClose);
            if (close >= open + kSizeOpen.size()) {
                const qsizetype from = lineStart + open;
                // The stretch includes both tags. For a start tag at 0 and the value "12", the end
                // tag is at 17 and is 16 long, so length is 33.
                const qsizetype length = close + kSizeClose.size() - open;
                const QString moved = reply.mid(from, length);
                zlog(LogArea::Update) << "response_size moved:" << moved;
                QString rest = reply;
                rest.remove(from, length);
                // Searched after the removal, so the position is valid in the shortened text. The
                // closing bracket in the pattern keeps it from matching the start of a
                // response_size tag; 10 is the pattern's length.
                const qsizetype root = rest.indexOf(QLatin1String("<response>"));
                if (root >= 0)
                    rest.insert(root + 10, QLatin1Char('\n') + moved);
                return rest.toUtf8();
            }
        }
        lineStart = lineEnd + 1;
    }
    return reply.toUtf8();
}

bool BrTMSCommunicator::isAllowedAddress(const QString& url) {
    // Strict mode makes a malformed address invalid instead of repairing it, so what is checked
    // here is not a guessed correction.
    const QUrl u(url, QUrl::StrictMode);
    if (!u.isValid() || u.host().isEmpty())
        return false;
    if (u.scheme() == QLatin1String("https"))
        return true;
    if (u.scheme() != QLatin1String("http"))
        return false;
    // A host name does not parse as an IP address and leaves this null, which is why "localhost"
    // is compared by name. Plain http is thus limited to that name and loopback literals, while
    // https is accepted for any host.
    const QHostAddress address(u.host());
    return u.host() == QLatin1String("localhost") || (!address.isNull() && address.isLoopback());
}

void BrTMSCommunicator::sendText(const QString& url, bool showIndicator, Handler handler) {
    // Every path answers after this call has returned, on the main thread.
    auto finish = [showIndicator, handler = std::move(handler)](std::optional<QString> reply) {
        if (showIndicator)
            NetworkIndicator::closeWhenShown(
                [handler, reply = std::move(reply)] { handler(reply); });
        else
            handler(reply);
    };
    if (showIndicator)
        NetworkIndicator::show();
    APIManager& session = APIManager::sharedSession();
    const UpdateTiming& timing = UpdateTiming::shared();
    if (!isAllowedAddress(url)) {
        zlog(LogArea::Update) << "not contacted, not a verified address:" << url;
        // Posted rather than called directly, so a refused address does not run the handler inside
        // the caller's own call.
        mainAsync([finish] { finish(std::nullopt); });
        return;
    }
    // The braces matter: with parentheses this line would declare a function instead of a request.
    QNetworkRequest request{QUrl(url)};
    session.sendAcceptingAnyReply(
        request, PcMP200UpdateConfig::instance().method(), timing.tmsRequestTimeoutMs,
        timing.maxReplyBytes, [url, finish](const ExchangeRecord& record) {
            // Only a transport error ends without text. An HTTP error status is logged and its
            // body still goes to the parser.
            if (record.error) {
                zlog(LogArea::Update) << "terminal-management request" << url
                                      << "failed:" << record.error->description;
                finish(std::nullopt);
                return;
            }
            const QString text = QString::fromUtf8(record.body);
            zlog(LogArea::Update) << "terminal-management request" << url << "status"
                                  << record.httpStatus.value_or(0) << "reply:" << loggable(text);
            finish(text);
        });
}

int TmsRequestBase::fileNumberValue() const {
    // A missing or non-numeric value yields 0, so callers cannot tell an unset number from a real
    // 0.
    bool ok = false;
    const int n = myparameters_.value(QStringLiteral("n")).toInt(&ok);
    return ok ? n : 0;
}

QString TmsRequestBase::encoded(const QString& value) {
    // Commas and slashes in a value are escaped too, so it cannot shift the comma-separated
    // fields: "2,0" becomes "2%2C0". The result is pure ASCII, which makes the Latin-1 conversion
    // lossless.
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

QString PrConfirmUpdateTargetInfo::url() const {
    // The values are told apart by position alone: command, serial number, version. An unset value
    // leaves an empty field but keeps its comma.
    return makeURL(TMSTransactionCommandType::ConfirmUpdateTarget) + QLatin1Char(',') +
           encoded(readerSerialNumber()) + QLatin1Char(',') + encoded(fileVersion());
}

void PrConfirmUpdateTargetInfo::send(Success<PmConfirmUpdateTargetInfo> success,
                                     Failure<PmConfirmUpdateTargetInfo> failure,
                                     bool showIndicator) const {
    sendRequest<PmConfirmUpdateTargetInfo>(url(), showIndicator, std::move(success),
                                           std::move(failure));
}

QString PrTargetData::url() const {
    // The number goes in unescaped because its digits, and a possible minus sign, need no
    // encoding.
    return makeURL(TMSTransactionCommandType::TargetData) + QLatin1Char(',') +
           encoded(readerSerialNumber()) + QLatin1Char(',') + QString::number(fileNumber());
}

void PrTargetData::send(Success<PmTargetDataInfo> success, Failure<PmTargetDataInfo> failure,
                        bool showIndicator) const {
    sendRequest<PmTargetDataInfo>(url(), showIndicator, std::move(success), std::move(failure));
}

QString PrSendUpdate::url() const {
    // Here the file number stands between serial number and version, so serial "A1", number 4 and
    // version "7" end the address with "3,A1,4,7".
    return makeURL(TMSTransactionCommandType::SendUpdate) + QLatin1Char(',') +
           encoded(readerSerialNumber()) + QLatin1Char(',') + QString::number(fileNumber()) +
           QLatin1Char(',') + encoded(fileVersion());
}

void PrSendUpdate::send(Success<PmSendUpdateInfo> success, Failure<PmSendUpdateInfo> failure,
                        bool showIndicator) const {
    sendRequest<PmSendUpdateInfo>(url(), showIndicator, std::move(success), std::move(failure));
}

} // namespace zorv
