#include "gateway/requests/PrConfig.h"

namespace zorv {

PrConfig::PrConfig() {
    setRequestPaymentDefinition(false);
    setRequestReportDefinition(false);
    setRequestLocalizedText(false);
}

void PrConfig::send(ReplyAction<PmPaymentConfigEntity> success,
                    ReplyAction<PmPaymentConfigEntity> failure) {
    // The copy comes first, so the caller's success already finds the new
    // configuration in force; a refusal or a failed exchange leaves it alone.
    auto adopt = [success = std::move(success)](std::shared_ptr<PmPaymentConfigEntity> reply) {
        if (reply)
            PmPaymentConfigEntity::instance().copyFrom(*reply);
        if (success)
            success(std::move(reply));
    };
    sendRequest<PmPaymentConfigEntity>(*this, TransactionCommandType::Config, params_.json(), true,
                                       std::move(adopt), std::move(failure));
}

} // namespace zorv
