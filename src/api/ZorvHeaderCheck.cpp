/*
 * Judges a call's header dictionary and, along the way, fills the settings that the call will run
 * with. Each public check goes through the common one, which starts from fresh settings and stops
 * at the first error; the variants then apply a stricter rule to the reader type. An error can
 * leave the settings half filled, so they are to be taken only after a check that returned no
 * error. The User-Agent is put together last, from the header's texts and the device's data.
 */
#include "api/ZorvHeaderCheck.h"

#include "gateway/BrCommunicator.h"
#include "model/UIDevice.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/Device.h"

namespace zorv {

namespace {

// The error keeps the key's address, so the key must outlive it; a temporary must not be passed
// here.
RequestParameterError failure(ParameterErrorType type, const ZorvRequestParam& key, int code) {
    return {type, &key, code};
}

struct LocaleRow {
    const char* text;
    LanguageTypeInApp language;
};
// Texts are compared exactly, case included: "en" gives English, while "EN" matches no row and the
// call is refused with 3204.
constexpr LocaleRow kLocales[] = {
    {"", LanguageTypeInApp::JAPANESE},  {"ja", LanguageTypeInApp::JAPANESE},
    {"en", LanguageTypeInApp::ENGLISH}, {"zh", LanguageTypeInApp::CHINESE},
    {"vi", LanguageTypeInApp::VIETNAM}, {"in", LanguageTypeInApp::INDONESIA},
};

// The texts a switch header accepts; anything else is refused.
bool isSwitchText(const QString& text) {
    return text.isEmpty() || text == QLatin1String("0") || text == QLatin1String("1");
}

} // namespace

ZorvHeaderCheck::ZorvHeaderCheck(ZorvRequestDictionary headerParams, ZorvHandler::API api)
    : headerParams_(std::move(headerParams)), api_(api) {}

// Keeps a missing key apart from one with an empty text, a difference that the reader type check
// and the camera parser receive.
std::optional<QString> ZorvHeaderCheck::header(const ZorvRequestParam& key) const {
    const auto it = headerParams_.constFind(key);
    if (it == headerParams_.constEnd())
        return std::nullopt;
    return *it;
}

// The order of the steps decides which code the host sees: with both the user ID missing and the
// locale unknown, it gets 3201 and never 3204.
RequestParameterError ZorvHeaderCheck::checkHeaderParams() {
    using K = ZorvRequestParam;
    settings_ = ZorvCallSettings{};

    const QString userId = header(K::userId()).value_or(QString());
    const QString userPassword = header(K::userPassword()).value_or(QString());
    // Both texts must be empty for a point-card call to skip the credentials. With a password but
    // no user ID it fails with 3201 like other calls.
    const bool credentialFree =
        api_ == ZorvHandler::API::TCardAccount && userId.isEmpty() && userPassword.isEmpty();

    if (!credentialFree) {
        if (userId.isEmpty())
            return failure(ParameterErrorType::Required, K::userId(), 3201);
        // The login travels in a header line, where a line break would
        // start a header of its own.
        if (!BrCommunicator::canSendLoginId(userId))
            return failure(ParameterErrorType::Invalid, K::userId(), 3201);
        settings_.loginId = userId;
        const QString merchantPassword = header(K::merchantPassword()).value_or(QString());
        if (!merchantPassword.isEmpty())
            settings_.merchantPassword = merchantPassword;
        // A user password wins over a merchant password.
        if (!userPassword.isEmpty()) {
            settings_.password = userPassword;
            settings_.merchantPassword.clear();
        }
        // At most one of the two passwords is set by now; 3202 means that neither held any text.
        if (settings_.password.isEmpty() && settings_.merchantPassword.isEmpty())
            return failure(ParameterErrorType::Required, K::userPassword(), 3202);
    }

    if (const auto locale = header(K::locale())) {
        const auto language = parseLocale(*locale);
        if (!language)
            return failure(ParameterErrorType::Invalid, K::locale(), 3204);
        settings_.language = *language;
    }

    // The common check never refuses a reader type; the variants judge it.
    if (const auto readerType = header(K::readerType()))
        settings_.cardReaderType =
            CardReaderTypes::parseIgnoringCase(*readerType).value_or(CardReaderTypes::defaultType);

    if (const auto threeWay = header(K::cardThreeWay())) {
        // An empty text passes and leaves the switch off; only "1" turns it on.
        if (!isSwitchText(*threeWay))
            return failure(ParameterErrorType::Invalid, K::cardThreeWay(), 3205);
        settings_.cardThreeWay = *threeWay == QLatin1String("1");
    }

    const auto facing = header(K::cameraFacing());
    if (facing && !isSwitchText(*facing))
        return failure(ParameterErrorType::Invalid, K::cameraFacing(), 9008);
    settings_.cameraFacing = PcHttpConfig::parseCameraFacing(facing);

    // Comes after the locale check, so the language text placed in it is one from the table or the
    // default.
    settings_.userAgent = makeUserAgent();
    return RequestParameterError::none();
}

RequestParameterError ZorvHeaderCheck::checkPaymentHeaderParams() {
    return checkReaderType({.required = true, .mp200Only = false});
}

RequestParameterError ZorvHeaderCheck::checkRefundCancelHeaderParams() {
    // Without the key the reader type stays MP200, as the common check set it.
    return checkReaderType({.required = false, .mp200Only = false});
}

RequestParameterError ZorvHeaderCheck::checkReaderAppUpdateHeaderParams() {
    return checkReaderType({.required = true, .mp200Only = true});
}

// The common check must run first, since it resets the settings. It quietly replaces an unknown
// reader type with the default, so the header's text is parsed again here to refuse it with 3203.
// A known type other than MP200 gets 3803 where only MP200 will do.
RequestParameterError ZorvHeaderCheck::checkReaderType(ReaderTypeRule rule) {
    if (const auto error = checkHeaderParams(); error.isError())
        return error;
    const auto readerType = header(ZorvRequestParam::readerType());
    if (!readerType) {
        // Optional covers only a missing key: a text that is present but unknown is still refused
        // below.
        if (!rule.required)
            return RequestParameterError::none();
        return failure(ParameterErrorType::Required, ZorvRequestParam::readerType(), 3203);
    }
    const auto parsed = CardReaderTypes::parseIgnoringCase(*readerType);
    if (!parsed)
        return failure(ParameterErrorType::Invalid, ZorvRequestParam::readerType(), 3203);
    if (rule.mp200Only && *parsed != CardReaderType::MP200)
        return failure(ParameterErrorType::Invalid, ZorvRequestParam::readerType(), 3803);
    settings_.cardReaderType = *parsed;
    return RequestParameterError::none();
}

std::optional<LanguageTypeInApp> ZorvHeaderCheck::parseLocale(const QString& text) {
    for (const auto& row : kLocales)
        if (text == QLatin1String(row.text))
            return row.language;
    return std::nullopt;
}

// With the name "Shop", version "1.2" and locale "en" the text starts with "Shop/1.2 (" and ends
// with "; en)". Control characters are replaced one for one, so a line feed inside the name
// becomes a single space.
QString ZorvHeaderCheck::makeUserAgent() const {
    const auto [name, version] = appNameAndVersion();
    QString text = name + QLatin1Char('/') + version + QStringLiteral(" (") +
                   UIDevice::modelIdentifier() + QStringLiteral("; ") +
                   Device::current().systemName() + QLatin1Char(' ') +
                   Device::current().systemVersion() + QStringLiteral("; ") + languageCode() +
                   QLatin1Char(')');
    // The text becomes an HTTP header line: a line break or other control
    // character from the host's texts must not start a header of its own.
    for (QChar& c : text)
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char(' ');
    return text;
}

// A version "1.2" without a name therefore yields "/1.2" in the User-Agent, not the library's
// name.
std::pair<QString, QString> ZorvHeaderCheck::appNameAndVersion() const {
    const QString name = header(ZorvRequestParam::appName()).value_or(QString());
    const QString version = header(ZorvRequestParam::appVersion()).value_or(QString());
    // Only a header without either names the library itself; otherwise the
    // host's texts go out as given, a missing one as empty.
    if (name.isEmpty() && version.isEmpty())
        return {sdkName(), sdkVersion()};
    return {name, version};
}

QString ZorvHeaderCheck::sdkName() {
    return QStringLiteral("Zorv2-SDK");
}

QString ZorvHeaderCheck::sdkVersion() {
    const QVariantMap info = Bundle::current().infoDictionary();
    // The short version is preferred. An entry that is not a string is passed over rather than
    // converted, and if neither key holds a string the version is empty.
    for (const char* key : {"CFBundleShortVersionString", "CFBundleVersion"}) {
        const QVariant value = info.value(QString::fromLatin1(key));
        if (value.typeId() == QMetaType::QString)
            return value.toString();
    }
    return {};
}

QString ZorvHeaderCheck::languageCode() const {
    return header(ZorvRequestParam::locale()).value_or(QStringLiteral("ja"));
}

} // namespace zorv
