// Reads arbitrary bytes as a property list and walks the value it gives: a
// read either fails with a reason or gives a value, never both, never neither.
// The same bytes then stand as each settings file the library reads (gateway
// endpoint, update server, languages, accessory endpoints, point-card service
// account), and each reader must hold what the file says or its defaults.
#include "gateway/PcHttpConfig.h"
#include "gateway/requests/PrTCardAccount.h"
#include "model/PcLanguageManager.h"
#include "platform/accessory/Accessory.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"
#include "update/PcMP200UpdateConfig.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>

using namespace zorv;

namespace {

void walk(const QVariant& value, int depth) {
    if (depth > 80)
        std::abort(); // deeper than the reader allows
    switch (value.typeId()) {
    case QMetaType::QVariantMap:
        for (const QVariant& v : value.toMap())
            walk(v, depth + 1);
        break;
    case QMetaType::QVariantList:
        for (const QVariant& v : value.toList())
            walk(v, depth + 1);
        break;
    case QMetaType::QDateTime:
        if (value.toDateTime().timeSpec() != Qt::UTC)
            std::abort();
        break;
    default:
        (void)value.toString();
    }
}

QTemporaryDir& overlay() {
    static QTemporaryDir dir;
    return dir;
}

void writeSetting(const char* name, const QByteArray& bytes) {
    QFile file(QDir(overlay().path()).filePath(QString::fromLatin1(name) + ".plist"));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        std::abort(); // the harness itself failed
}

bool isFolderPath(const QString& path) {
    return path.startsWith(QLatin1Char('/')) && path.endsWith(QLatin1Char('/'));
}

std::optional<QString> textAt(const QVariant& value, const char* key) {
    if (value.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariant v = value.toMap().value(QString::fromLatin1(key));
    if (v.typeId() != QMetaType::QString)
        return std::nullopt;
    return v.toString();
}

void checkGatewayEndpoint(const PropertyList::Result& file) {
    const PcHttpConfig config = PcHttpConfig::makeFromBundle();
    const bool dictionary = file.ok() && file.value.typeId() == QMetaType::QVariantMap;
    if (config.isConfigured() != dictionary)
        std::abort(); // an unreadable file must name no gateway, a readable one must
    if (!dictionary) {
        if (!config.host().isEmpty())
            std::abort();
        return;
    }
    if (const auto host = textAt(file.value, "host"); host && config.host() != *host)
        std::abort();
    if (!isFolderPath(config.path()) || !config.urlstr().endsWith(config.path()) ||
        !config.urlstr().startsWith(config.scheme() + QStringLiteral("://") + config.host()))
        std::abort();
}

void checkUpdateServer(const PropertyList::Result& file) {
    const PcMP200UpdateConfig config = PcMP200UpdateConfig::makeFromBundle();
    if (!isFolderPath(config.path()) || !config.urlstr().endsWith(config.path()))
        std::abort();
    if (file.ok())
        if (const auto host = textAt(file.value, "host");
            host && !config.urlstr().contains(QStringLiteral("://") + *host))
            std::abort();
}

void checkLanguages(const PropertyList::Result& file) {
    PcLanguageManager::instance().reloadForTesting();
    const auto& supported = PcLanguageManager::instance().supportedLanguages();
    bool allTexts = file.ok() && file.value.typeId() == QMetaType::QVariantList;
    QStringList texts;
    if (allTexts)
        for (const QVariant& v : file.value.toList()) {
            allTexts = allTexts && v.typeId() == QMetaType::QString;
            texts << v.toString();
        }
    if (supported.has_value() != allTexts || (supported && *supported != texts))
        std::abort(); // a list with anything but texts must not half count
}

void checkAccessoryEndpoints(const PropertyList::Result& file) {
    if (!file.ok() || file.value.typeId() != QMetaType::QVariantList)
        return;
    for (const QVariant& entry : file.value.toList()) {
        const auto endpoint = AccessoryEndpoint::fromVariantMap(entry.toMap());
        if (!endpoint)
            continue;
        if (endpoint->address.isEmpty() || endpoint->baudRate <= 0 ||
            endpoint->baudRate > 4'000'000)
            std::abort(); // an endpoint nothing can open
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Log::setSink([](LogArea, const QString&) {});
    Bundle::current().setOverlayFolder(overlay().path());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray xml(reinterpret_cast<const char*>(data), qsizetype(size));
    const PropertyList::Result result = PropertyList::parse(xml);
    if (result.ok() && !result.value.isValid())
        std::abort(); // success without a value
    if (!result.ok() && result.value.isValid())
        std::abort(); // a failed read that still hands out a value
    walk(result.value, 0);

    for (const char* name : {"HttpConfig", "MP200UpdateConfig", "Languages", "TCardServiceAccount"})
        writeSetting(name, xml);
    checkGatewayEndpoint(result);
    checkUpdateServer(result);
    checkLanguages(result);
    checkAccessoryEndpoints(result);
    (void)PrTCardAccount().loginId();
    return 0;
}
