/*
 * Assembles the update server's settings and base address. The constructor starts from built-in
 * defaults, lets a property list in the bundle override them one by one, and then joins scheme,
 * host, port and path into the address that the getters expose. One shared instance is created at
 * first use and can be rebuilt in place.
 */
#include "update/PcMP200UpdateConfig.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"

#include <QFile>

namespace zorv {

namespace {
const char* const kGatewayHost = "gateway.zorv-payments.example";
const char* const kUpdaterHost = "updater.zorv-payments.example";
} // namespace

PcMP200UpdateConfig& PcMP200UpdateConfig::instance() {
    static PcMP200UpdateConfig config;
    return config;
}

void PcMP200UpdateConfig::reloadFromBundle() {
    // Assigns into the existing object, so references obtained from instance() stay valid and see
    // the new values.
    instance() = PcMP200UpdateConfig();
}

PcMP200UpdateConfig::PcMP200UpdateConfig()
    : wifiURL_(QString::fromLatin1(kUpdaterHost)), host_(QString::fromLatin1(kGatewayHost)) {
    const auto file = Bundle::current().pathForResource(QStringLiteral("MP200UpdateConfig"),
                                                        QStringLiteral("plist"));
    // Without a list, or when it cannot be opened, the defaults simply stay in place.
    if (file) {
        QFile f(*file);
        if (f.open(QIODevice::ReadOnly)) {
            const auto parsed = PropertyList::parse(f.readAll());
            // Both tests are needed: a list can parse well and still have something other than a
            // dictionary at its root.
            if (parsed.ok() && parsed.value.typeId() == QMetaType::QVariantMap)
                apply(parsed.value.toMap());
            else
                zlog(LogArea::Update) << "MP200UpdateConfig cannot be read; defaults apply";
        }
    }
    // Has to follow apply(), because it reads the overridden fields; it also runs when no list was
    // found.
    buildUrl();
}

void PcMP200UpdateConfig::apply(const QVariantMap& map) {
    // Pairs each key with the address of the member it replaces, so a new setting needs just one
    // more entry.
    const std::pair<const char*, QString*> keys[] = {{"mp200UpdateWifiNetMode", &wifiNetMode_},
                                                     {"mp200UpdateWifiSSL", &wifiSSL_},
                                                     {"mp200UpdateWifiURL", &wifiURL_},
                                                     {"mp200UpdateWifiPath", &wifiPath_},
                                                     {"mp200UpdateWifiPort", &wifiPort_},
                                                     {"scheme", &scheme_},
                                                     {"host", &host_},
                                                     {"path", &path_},
                                                     {"port", &port_},
                                                     {"method", &method_},
                                                     {"httpVersion", &httpVersion_}};
    for (const auto& [key, field] : keys) {
        const auto it = map.find(QString::fromLatin1(key));
        // Values of another type are ignored: a port written as the integer 8443 leaves "443" in
        // force, while the string "8443" replaces it.
        if (it != map.end() && it->typeId() == QMetaType::QString)
            *field = it->toString();
    }
}

void PcMP200UpdateConfig::buildUrl() {
    // The port is left out when it is the scheme's standard one: https with "443" adds nothing
    // after the host, https with "8443" adds ":8443".
    const bool defaultPort = (scheme_ == QLatin1String("https") && port_ == QLatin1String("443")) ||
                             (scheme_ == QLatin1String("http") && port_ == QLatin1String("80"));
    urlstr_ = scheme_ + QStringLiteral("://") + host_ +
              (defaultPort ? QString() : QStringLiteral(":") + port_);
    // Normalises path_ itself, so path() returns the adjusted form too. "App" becomes "/App/", and
    // an empty path becomes a single "/" because the second test then already holds. Command
    // numbers are appended straight after the final slash.
    if (!path_.startsWith(QLatin1Char('/')))
        path_.prepend(QLatin1Char('/'));
    if (!path_.endsWith(QLatin1Char('/')))
        path_.append(QLatin1Char('/'));
    urlstr_ += path_;
}

} // namespace zorv
