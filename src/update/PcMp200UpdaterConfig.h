#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace zorv {

// The setting text that the reader's updater is started with.
class PcMp200UpdaterConfigBase {
public:
    virtual ~PcMp200UpdaterConfigBase() = default;
    virtual QString makeSettingText() const { return {}; }
    // "<tag attributes>value</tag>", each part taken as given.
    static QString makeElement(const QString& tag, const QString& value,
                               const std::optional<QStringList>& attributes = std::nullopt);
};

// "<setting><appName>NAME</appName></setting>" with the name the reader
// reported, read at the call.
class PcMp200BTUpdaterConfig : public PcMp200UpdaterConfigBase {
public:
    QString makeSettingText() const override;
};

} // namespace zorv
