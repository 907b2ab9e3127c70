/*
 * Loads the endpoint once from built-in defaults overlaid by the bundle's property list, and keeps
 * it with the run-time values in one process-wide record. The constructor drives the work: it
 * finds the file, lets apply overwrite single fields, then has buildUrl join the final parts into
 * the base URL, so buildUrl must come last. A file that fails to load ends construction before
 * that join. The reader helpers translate between the enum and its texts through one small table.
 */
#include "gateway/PcHttpConfig.h"

#include "model/StringExtension.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"

#include <QFile>

namespace zorv {

namespace {
// The gateway host of the production deployment; "HttpConfig" overrides it.
const char* const kDefaultHost = "gateway.zorv-payments.example";

struct ReaderRow {
    CardReaderType type;
    const char* raw;
};
// The first row doubles as the fallback of rawValue, so its position matters.
constexpr ReaderRow kReaders[] = {{CardReaderType::MP200, "ctMP200"},
                                  {CardReaderType::iPos, "iPOS"}};
} // namespace

namespace CardReaderTypes {
QString rawValue(CardReaderType type) {
    for (const auto& r : kReaders)
        if (r.type == type)
            return QString::fromLatin1(r.raw);
    // Reached only for a value that has no row; it then yields "ctMP200" instead of an empty text.
    return QString::fromLatin1(kReaders[0].raw);
}

std::optional<CardReaderType> fromRawValue(const QString& raw) {
    for (const auto& r : kReaders)
        if (raw == QLatin1String(r.raw))
            return r.type;
    return std::nullopt;
}

// Both sides are upper-cased before comparing, so "ipos" and "IPOS" both give iPos, whereas
// fromRawValue accepts only "iPOS".
std::optional<CardReaderType> parseIgnoringCase(const QString& text) {
    for (const auto& r : kReaders)
        if (text.toUpper() == QString::fromLatin1(r.raw).toUpper())
            return r.type;
    return std::nullopt;
}
} // namespace CardReaderTypes

PcHttpConfig& PcHttpConfig::instance() {
    static PcHttpConfig config;
    return config;
}

// Assigns a fresh record into the existing object, so references from instance() stay valid but
// see new values. The whole record is replaced: login, passwords, user agent, camera and three-way
// settings also return to their defaults and must be set again.
void PcHttpConfig::reloadFromBundle() {
    instance() = PcHttpConfig();
}

PcHttpConfig::PcHttpConfig() : host_(QString::fromLatin1(kDefaultHost)) {
    // Only a missing file means the built-in endpoint. A file that is there
    // but cannot be read names some other gateway, which the library cannot
    // know, so it names none and sends nothing.
    const auto path =
        Bundle::current().pathForResource(QStringLiteral("HttpConfig"), QStringLiteral("plist"));
    if (path) {
        // Stays empty while all goes well; any text in it marks the load as failed and is what
        // gets logged.
        QString problem;
        QFile file(*path);
        if (!file.open(QIODevice::ReadOnly)) {
            problem = file.errorString();
        } else {
            const auto parsed = PropertyList::parse(file.readAll());
            if (!parsed.ok())
                problem = parsed.error;
            else if (parsed.value.typeId() != QMetaType::QVariantMap)
                problem = QStringLiteral("it is not a dictionary");
            else
                apply(parsed.value.toMap());
        }
        if (!problem.isEmpty()) {
            zlog(LogArea::Settings)
                << "HttpConfig cannot be read; no gateway is configured:" << problem;
            configured_ = false;
            host_.clear();
            // Leaving before buildUrl keeps urlstr_ empty, as it was initialised.
            return;
        }
    }
    buildUrl();
}

void PcHttpConfig::apply(const QVariantMap& map) {
    // Pairs each key with the member it overwrites; a key absent from the file leaves that
    // member's default in place.
    const std::pair<const char*, QString*> keys[] = {{"scheme", &scheme_},
                                                     {"host", &host_},
                                                     {"path", &path_},
                                                     {"port", &port_},
                                                     {"method", &method_},
                                                     {"httpVersion", &httpVersion_},
                                                     {"txnVersion", &txnVersion_}};
    for (const auto& [key, field] : keys) {
        const QString k = QString::fromLatin1(key);
        if (!map.contains(k))
            continue;
        const QVariant v = map.value(k);
        // The file holds texts; a number is taken as its decimal text,
        // anything else is ignored so the default stands.
        if (v.typeId() == QMetaType::QString)
            *field = v.toString();
        else if (v.typeId() == QMetaType::LongLong)
            *field = QString::number(v.toLongLong());
        else
            zlog(LogArea::Settings) << "HttpConfig" << k << "is not a text; ignored";
    }
    // Needs the exact text: "iPOS" selects iPos, while "ipos" is logged and the default MP200
    // stands.
    const QString readerKey = QStringLiteral("X-KDReader-Type");
    if (map.contains(readerKey)) {
        if (auto t = CardReaderTypes::fromRawValue(map.value(readerKey).toString()))
            cardReaderType_ = *t;
        else
            zlog(LogArea::Settings) << "HttpConfig X-KDReader-Type unknown; ignored";
    }
}

void PcHttpConfig::buildUrl() {
    // The port is left out only when it is the scheme's own. https with "443" adds nothing, while
    // https with "8443" adds ":8443". The comparison is on exact lower-case scheme text.
    const bool defaultPort = (scheme_ == QLatin1String("https") && port_ == QLatin1String("443")) ||
                             (scheme_ == QLatin1String("http") && port_ == QLatin1String("80"));
    const QString portPart = defaultPort ? QString() : QLatin1Char(':') + port_;
    // Both slashes are ensured because command paths are appended directly to this URL: "qlrt/App"
    // becomes "/qlrt/App/".
    if (StringExtension::firstCharacter(path_) != QLatin1String("/"))
        path_.prepend(QLatin1Char('/'));
    if (StringExtension::lastCharacter(path_) != QLatin1String("/"))
        path_.append(QLatin1Char('/'));
    urlstr_ = scheme_ + QStringLiteral("://") + host_ + portPart + path_;
}

// Empties only the login and the two passwords; the endpoint, user agent and reader settings
// remain.
void PcHttpConfig::clearCredentials() {
    loginId_.clear();
    password_.clear();
    merchantPassword_.clear();
}

// An absent text means the back camera; otherwise only a text that boolValue takes as true selects
// the front one.
CameraFacing PcHttpConfig::parseCameraFacing(const std::optional<QString>& text) {
    if (!text)
        return CameraFacing::Back;
    return StringExtension::boolValue(*text) ? CameraFacing::Front : CameraFacing::Back;
}

} // namespace zorv
