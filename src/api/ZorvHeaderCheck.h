#pragma once

#include "api/ZorvCallSettings.h"
#include "api/ZorvHandlerAPI.h"
#include "zorv/RequestParameterError.h"
#include "zorv/ZorvParams.h"

#include <optional>
#include <utility>

namespace zorv {

// The checks of one call's header dictionary, in their fixed order; the first
// failure ends a check. What the header asks for is collected in settings()
// and written nowhere: applying it is the caller's decision.
class ZorvHeaderCheck {
public:
    ZorvHeaderCheck(ZorvRequestDictionary headerParams, ZorvHandler::API api);

    // Credentials, locale, reader type (never refused here), three-way option,
    // camera facing, then the User-Agent.
    RequestParameterError checkHeaderParams();
    // The common check, then a reader type that must be present and known.
    RequestParameterError checkPaymentHeaderParams();
    // The common check, then a reader type that may be absent but not unknown.
    RequestParameterError checkRefundCancelHeaderParams();
    // The common check, then a reader type that must be present and MP200.
    RequestParameterError checkReaderAppUpdateHeaderParams();

    const ZorvCallSettings& settings() const { return settings_; }

    // Exact, case-sensitive: "" and "ja" Japanese, "en", "zh", "vi", "in".
    static std::optional<LanguageTypeInApp> parseLocale(const QString& text);

    QString makeUserAgent() const;
    std::pair<QString, QString> appNameAndVersion() const;
    static QString sdkName();
    static QString sdkVersion();
    QString languageCode() const;

private:
    // What a variant asks of the header's reader type after the common check.
    struct ReaderTypeRule {
        bool required;
        bool mp200Only;
    };
    RequestParameterError checkReaderType(ReaderTypeRule rule);
    std::optional<QString> header(const ZorvRequestParam& key) const;

    ZorvRequestDictionary headerParams_;
    ZorvHandler::API api_;
    ZorvCallSettings settings_;
};

} // namespace zorv
