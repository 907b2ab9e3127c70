#pragma once

#include <QString>

namespace zorv {

enum class CardReaderType;

// Settings that concern the host application rather than the gateway.
class PcSystemConfig {
public:
    static PcSystemConfig& instance();

    QString urlHelp;
    QString urlForgetPassword;
    QString applicationType = QStringLiteral("01");
    QString osType = QStringLiteral("2");
    bool showPrinterButton = true;
    bool useEnglishToPrint = false;
    bool hidePrinterSetting = false;

    // The configured reader family, read afresh from the endpoint configuration.
    static CardReaderType cardReaderType();

    // Builds a record as the process's first use would (reads the host's info).
    static PcSystemConfig makeForTesting() { return PcSystemConfig(); }

private:
    PcSystemConfig();
};

// Whether the configured reader family is the MP200.
bool usesMP200();

} // namespace zorv
