#pragma once

#include "gateway/BrCommunicator.h"
#include "gateway/requests/ReplyActions.h"
#include "gateway/requests/RequestParameters.h"
#include "model/PmPaymentConfigEntity.h"

namespace zorv {

// Fetches the merchant's payment configuration. On success the reply becomes
// the configuration in force before the caller hears of it.
class PrConfig : public BrCommunicator {
public:
    PrConfig();

    const QJsonObject& params() const { return params_.json(); }
    void setParams(QJsonObject params) { params_.setJson(std::move(params)); }

    ZORV_FLAG_PARAMETER(params_, requestPaymentDefinition, setRequestPaymentDefinition)
    ZORV_FLAG_PARAMETER(params_, requestReportDefinition, setRequestReportDefinition)
    ZORV_FLAG_PARAMETER(params_, requestLocalizedText, setRequestLocalizedText)

    // Shows the network wait overlay while the request runs.
    void send(ReplyAction<PmPaymentConfigEntity> success,
              ReplyAction<PmPaymentConfigEntity> failure);

private:
    RequestParameters params_;
};

} // namespace zorv
