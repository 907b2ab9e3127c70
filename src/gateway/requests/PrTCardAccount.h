#pragma once

#include "entities/PmTCardAccountEntity.h"
#include "gateway/BrCommunicator.h"
#include "gateway/requests/ReplyActions.h"

#include <optional>

namespace zorv {

// Looks up the account of a point card whose stripe the host has read. When
// the host gave neither a login identifier nor a password, this one request
// authenticates with the point-card service account, a setting of the
// library's bundle ("TCardServiceAccount": "userId", "password"; empty unless
// provisioned). The account is never written into the endpoint
// configuration, so no other request can be signed with it.
class PrTCardAccount : public BrCommunicator {
public:
    PrTCardAccount();

    // Shows the network wait overlay.
    void send(const QString& cardReaderId, const QString& dataType, const QString& stripeData,
              const QString& ksn, ReplyAction<PmTCardAccountEntity> success,
              ReplyAction<PmTCardAccountEntity> failure);

    QString loginId() const override;
    QString password() const override;

private:
    QString SPECIAL_USER_ID;
    QString SPECIAL_USER_PASSWORD;
    // Set by send when the configuration holds no credentials.
    bool useServiceAccount_ = false;
};

} // namespace zorv
