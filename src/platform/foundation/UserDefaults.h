#pragma once

#include <QString>
#include <QVariant>
#include <memory>

class QSettings;

namespace zorv {

// The standard user defaults, shared with the host application: one settings
// file. ZORV_USER_DEFAULTS_DIR (or setStorageFolder) chooses its folder, so
// tests keep their own.
class UserDefaults {
public:
    static UserDefaults& standard();
    ~UserDefaults();

    QVariant object(const QString& key) const;
    void setObject(const QString& key, const QVariant& value);
    void removeObject(const QString& key);
    QString string(const QString& key) const; // empty when absent or not a text
    void synchronize();

    // Moves the store to another folder (the old one is left as it was).
    void setStorageFolder(const QString& folder);

private:
    UserDefaults();
    std::unique_ptr<QSettings> settings_;
};

} // namespace zorv
