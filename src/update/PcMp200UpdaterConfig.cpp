/*
 * Builds the small XML text of updater settings by nesting calls to one element helper. The helper
 * joins its parts unescaped, so callers escape outside text first.
 */
#include "update/PcMp200UpdaterConfig.h"

#include "reader/mp200/PcCardReaderMP200Controller.h"

namespace zorv {

QString PcMp200UpdaterConfigBase::makeElement(const QString& tag, const QString& value,
                                              const std::optional<QStringList>& attributes) {
    QString attributePart;
    if (attributes) {
        // The leading space separates the tag from its attributes; an attribute list that is
        // present but empty still leaves this one space.
        attributePart = QStringLiteral(" ");
        for (const QString& a : *attributes)
            attributePart += a + QLatin1Char(' ');
    }
    return QLatin1Char('<') + tag + attributePart + QLatin1Char('>') + value +
           QStringLiteral("</") + tag + QLatin1Char('>');
}

QString PcMp200BTUpdaterConfig::makeSettingText() const {
    // The name comes from the reader; escaped, it cannot add elements.
    const QString name =
        PcCardReaderMP200Controller::instance().mp200Data().mp200AppMyName().toHtmlEscaped();
    // The inner element is passed as the outer one's value, which works because makeElement does
    // not escape it.
    return makeElement(QStringLiteral("setting"), makeElement(QStringLiteral("appName"), name));
}

} // namespace zorv
