/*
 * Looks up a card account and chooses for each request whose credentials it carries. The
 * constructor reads the service account from the bundle, and send decides from the endpoint
 * configuration whether it applies. The overridden loginId and password answer by that decision,
 * so it has to be made before the request is handed on.
 */
#include "gateway/requests/PrTCardAccount.h"

#include "gateway/PcHttpConfig.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"

namespace zorv {

namespace {

struct ServiceAccount {
    QString userId;
    QString password;
};

// Each failure gives an account of two empty texts. A missing resource does so silently, while one
// that is present but malformed is also logged.
ServiceAccount readServiceAccount() {
    const auto data = Bundle::current().dataForResource(QStringLiteral("TCardServiceAccount"),
                                                        QStringLiteral("plist"));
    if (!data)
        return {};
    const auto parsed = PropertyList::parse(*data);
    if (!parsed.ok() || parsed.value.typeId() != QMetaType::QVariantMap) {
        zlog(LogArea::Settings) << "TCardServiceAccount is not a dictionary; no service account";
        return {};
    }
    const QVariantMap map = parsed.value.toMap();
    const QVariant id = map.value(QStringLiteral("userId"));
    const QVariant password = map.value(QStringLiteral("password"));
    // The stored type is checked because toString would also turn a number such as 123 into text.
    // One wrong entry discards both.
    if (id.typeId() != QMetaType::QString || password.typeId() != QMetaType::QString) {
        zlog(LogArea::Settings) << "TCardServiceAccount lacks its two texts; no service account";
        return {};
    }
    return {id.toString(), password.toString()};
}

} // namespace

PrTCardAccount::PrTCardAccount() {
    const ServiceAccount account = readServiceAccount();
    SPECIAL_USER_ID = account.userId;
    SPECIAL_USER_PASSWORD = account.password;
}

// Until a send has set the flag, this gives the base class's answer.
QString PrTCardAccount::loginId() const {
    return useServiceAccount_ ? SPECIAL_USER_ID : BrCommunicator::loginId();
}

QString PrTCardAccount::password() const {
    return useServiceAccount_ ? SPECIAL_USER_PASSWORD : BrCommunicator::password();
}

void PrTCardAccount::send(const QString& cardReaderId, const QString& dataType,
                          const QString& stripeData, const QString& ksn,
                          ReplyAction<PmTCardAccountEntity> success,
                          ReplyAction<PmTCardAccountEntity> failure) {
    const QJsonObject body{{QStringLiteral("cardReaderId"), cardReaderId},
                           {QStringLiteral("dataType"), dataType},
                           {QStringLiteral("stripeData"), stripeData},
                           {QStringLiteral("ksn"), ksn}};
    // Credentials the host gave, even only one of the two, are used as given.
    const PcHttpConfig& config = PcHttpConfig::instance();
    // Decided anew at each send, so a reused object follows configuration changes. With a login
    // identifier but an empty password the flag is false.
    useServiceAccount_ = config.loginId().isEmpty() && config.password().isEmpty();
    sendRequest<PmTCardAccountEntity>(*this, TransactionCommandType::TCardAccount, body, true,
                                      std::move(success), std::move(failure));
}

} // namespace zorv
