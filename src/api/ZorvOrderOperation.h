#pragma once

#include "api/ZorvOperation.h"
#include "gateway/requests/ReplyActions.h"
#include "scenes/framework/PcSdkSceneController.h"

#include <QPointer>
#include <optional>

namespace zorv {

// An after-sale operation on one order (refund, cancel): one gateway request,
// no screen. It answers from the reply entity, and its failure answers are
// built from the gateway's result code or an SDK code alone, never from the
// payment session, so an earlier payment's order reference cannot leak into
// them.
class ZorvOrderOperation : public PcSdkSceneController, public ZorvRequestOperation {
protected:
    ZorvOrderOperation() : PcSdkSceneController(Screens::None) {}
    bool answersNameThePaymentOrder() const override { return false; }

    // The request's two reply actions: an accepted reply answers with its
    // entity's dictionary, a refusal with its result code, and an exchange
    // without a reply (or a reply without an entity) with 1006.
    template <typename Entity> ReplyAction<Entity> onAccepted() {
        QPointer<ZorvOrderOperation> self(this);
        return [self](std::shared_ptr<Entity> entity) {
            if (self)
                self->answerAccepted(entity ? std::optional(entity->convertEntityToResponseDic())
                                            : std::nullopt);
        };
    }
    template <typename Entity> ReplyAction<Entity> onRefused() {
        QPointer<ZorvOrderOperation> self(this);
        return [self](std::shared_ptr<Entity> entity) {
            if (self)
                self->answerRefused(entity ? std::optional(entity->resultCode) : std::nullopt);
        };
    }

private:
    void answerAccepted(const std::optional<ZorvResponseDictionary>& response);
    void answerRefused(const std::optional<QString>& resultCode);
};

} // namespace zorv
