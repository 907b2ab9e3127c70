/*
 * Sends a chip authorisation from params_, after giving it a new order reference.
 */
#include "gateway/requests/PrEmvAuthorize.h"

#include "model/PmTransactionEntity.h"

namespace zorv {

// The length counts the characters of the block's text, not PIN digits: a block of 16 characters
// stores 16. Set the block only through here, so that both keys stay in step.
void PrEmvAuthorize::setPinBlock(const QString& block) {
    params_.setText(QStringLiteral("pinBlock"), block);
    params_.setNumber(QStringLiteral("pinLength"), block.size());
}

void PrEmvAuthorize::send([[maybe_unused]] const MoneyPass& pass, bool showIndicator,
                          ReplyAction<PmEmvAuthorizeEntity> success,
                          ReplyAction<PmEmvAuthorizeEntity> failure) {
    // This must precede params_.json(), or the request would carry the earlier reference.
    setOrderReferenceID(PmTransactionEntity::makeOrderReferenceId(true));
    sendRequest<PmEmvAuthorizeEntity>(*this, TransactionCommandType::EmvAuthorize, params_.json(),
                                      showIndicator, std::move(success), std::move(failure));
}

} // namespace zorv
