#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantMap>
#include <optional>

namespace zorv {

// The library's own resource bundle: Qt resources under ":/zorv/", with an
// optional overlay folder (ZORV_BUNDLE_OVERLAY) whose files win over the
// built-in ones. The overlay is how a test or the demo points the library at
// another gateway or reader without rebuilding it.
class Bundle {
public:
    static Bundle& current();

    // Path of resource `name`.`type` (type may be empty), overlay first;
    // nullopt when neither has it. `subdir` is a folder inside the bundle.
    std::optional<QString> pathForResource(const QString& name, const QString& type,
                                           const QString& subdir = {}) const;
    std::optional<QByteArray> dataForResource(const QString& name, const QString& type,
                                              const QString& subdir = {}) const;
    // What tells one content of the file at `path` (from pathForResource)
    // from another, for a cache of what was made of it: the built-in files
    // never change; an overlay file is known by its time and size as well.
    static QString contentKey(const QString& path);

    // Every file in a bundle folder, overlay files replacing built-in ones of the
    // same name; sorted by file name.
    QStringList filesInFolder(const QString& subdir, const QString& type) const;

    // The library's information dictionary (resource "Info.plist").
    QVariantMap infoDictionary() const;
    QVariant objectForInfoDictionaryKey(const QString& key) const;

    QString overlayFolder() const { return overlay_; }
    // Tests change the overlay at run time; resources read afterwards see it.
    void setOverlayFolder(const QString& folder);

private:
    Bundle();
    QString overlay_;
    mutable std::optional<QVariantMap> info_;
};

// The host application's information dictionary. The library only reads
// "ZorvApplicationType" from it; a host (or a test) sets the entries.
class MainBundle {
public:
    static MainBundle& instance();
    QVariantMap infoDictionary() const { return info_; }
    void setInfoDictionary(const QVariantMap& info) { info_ = info; }
    QString applicationName() const;
    QString applicationVersion() const;

private:
    QVariantMap info_;
};

} // namespace zorv
