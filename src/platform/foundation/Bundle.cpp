/*
 * Finds and reads resource files, looking in an optional overlay folder before the resources
 * compiled into the library. Lookups by name go through pathForResource(), which dataForResource()
 * uses to read the bytes and infoDictionary() in turn uses to parse Info.plist. The parsed
 * dictionary is cached until the overlay folder changes. MainBundle stands apart: it answers from
 * a map its host sets, with the Qt application's values as fallback.
 */
#include "platform/foundation/Bundle.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace zorv {

namespace {
const QString kBuiltIn = QStringLiteral(":/zorv");

QString fileName(const QString& name, const QString& type) {
    return type.isEmpty() ? name : name + QLatin1Char('.') + type;
}
} // namespace

Bundle& Bundle::current() {
    static Bundle bundle;
    return bundle;
}

Bundle::Bundle() : overlay_(qEnvironmentVariable("ZORV_BUNDLE_OVERLAY")) {}

void Bundle::setOverlayFolder(const QString& folder) {
    overlay_ = folder;
    // The cached dictionary may have come from the old folder, so the next infoDictionary() call
    // has to read it again.
    info_.reset();
}

std::optional<QString> Bundle::pathForResource(const QString& name, const QString& type,
                                               const QString& subdir) const {
    if (name.isEmpty() || name.contains(QLatin1String("..")))
        return std::nullopt;
    // Name "logo", type "png" and subdir "img" give "img/logo.png"; with an empty type there is no
    // dot.
    const QString rel =
        subdir.isEmpty() ? fileName(name, type) : subdir + QLatin1Char('/') + fileName(name, type);
    if (!overlay_.isEmpty()) {
        const QString p = QDir(overlay_).filePath(rel);
        // Only a regular file counts, so a folder of that name in the overlay does not hide the
        // built-in resource.
        if (QFileInfo(p).isFile())
            return p;
    }
    const QString p = kBuiltIn + QLatin1Char('/') + rel;
    if (QFileInfo(p).isFile())
        return p;
    return std::nullopt;
}

std::optional<QByteArray> Bundle::dataForResource(const QString& name, const QString& type,
                                                  const QString& subdir) const {
    const auto path = pathForResource(name, type, subdir);
    if (!path)
        return std::nullopt;
    QFile f(*path);
    if (!f.open(QIODevice::ReadOnly)) {
        zlog(LogArea::Bundle) << "cannot read resource" << *path;
        return std::nullopt;
    }
    // An empty file gives an empty array, which callers can tell from the nullopt of a missing or
    // unopenable one.
    return f.readAll();
}

QString Bundle::contentKey(const QString& path) {
    if (path.startsWith(kBuiltIn))
        return path;
    const QFileInfo info(path);
    return QStringLiteral("%1|%2|%3")
        .arg(path)
        .arg(info.lastModified().toMSecsSinceEpoch())
        .arg(info.size());
}

QStringList Bundle::filesInFolder(const QString& subdir, const QString& type) const {
    QMap<QString, QString> byName;
    const QStringList filters{QStringLiteral("*.") + type};
    // The order matters: insert() replaces an existing key, so the overlay has to come second to
    // win. Built-in a and b with overlay b and c give a from the built-in folder, b and c from the
    // overlay. QMap keeps its keys sorted, which gives the result its order.
    for (const QString& root : {kBuiltIn, overlay_}) {
        if (root.isEmpty())
            continue;
        QDir dir(root + QLatin1Char('/') + subdir);
        for (const QFileInfo& fi : dir.entryInfoList(filters, QDir::Files, QDir::Name))
            byName.insert(fi.fileName(), fi.filePath());
    }
    return byName.values();
}

QVariantMap Bundle::infoDictionary() const {
    if (!info_) {
        // Stored before the read, so a missing or unreadable Info.plist is remembered as an empty
        // dictionary and not tried again on each call.
        info_ = QVariantMap{};
        if (const auto data = dataForResource(QStringLiteral("Info"), QStringLiteral("plist"))) {
            const auto parsed = PropertyList::parse(*data);
            if (parsed.ok() && parsed.value.typeId() == QMetaType::QVariantMap)
                info_ = parsed.value.toMap();
            else
                zlog(LogArea::Bundle) << "Info.plist unreadable:" << parsed.error;
        }
    }
    return *info_;
}

QVariant Bundle::objectForInfoDictionaryKey(const QString& key) const {
    return infoDictionary().value(key);
}

MainBundle& MainBundle::instance() {
    static MainBundle bundle;
    return bundle;
}

QString MainBundle::applicationName() const {
    const QString n = info_.value(QStringLiteral("CFBundleName")).toString();
    return n.isEmpty() ? QCoreApplication::applicationName() : n;
}

QString MainBundle::applicationVersion() const {
    const QString v = info_.value(QStringLiteral("CFBundleShortVersionString")).toString();
    return v.isEmpty() ? QCoreApplication::applicationVersion() : v;
}

} // namespace zorv
