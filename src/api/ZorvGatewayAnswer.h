#pragma once

#include "api/responses/ZorvHandlerResponses.h"
#include "gateway/requests/ReplyActions.h"

namespace zorv {

// The two reply actions of a screenless operation: a successful reply answers
// with the entity's own response dictionary, a failed one with the entity's
// result code and message, and a missing one with the connection error.
template <class Entity> ReplyAction<Entity> answerWithEntity(ZorvCompletion complete) {
    return [complete = std::move(complete)](std::shared_ptr<Entity> entity) {
        if (entity)
            complete(entity->convertEntityToResponseDic());
        else
            ZorvHandlerResponses::completeWithEntityError(nullptr, complete);
    };
}

template <class Entity> ReplyAction<Entity> answerWithEntityError(ZorvCompletion complete) {
    return [complete = std::move(complete)](std::shared_ptr<Entity> entity) {
        ZorvHandlerResponses::completeWithEntityError(entity.get(), complete);
    };
}

} // namespace zorv
