#pragma once

#include "gateway/BrCommunicator.h"

#include <QByteArray>
#include <QJsonObject>
#include <functional>
#include <memory>

namespace zorv {

// What a caller of a request hears: the reply entity on success; on failure
// the entity, or none when the exchange itself failed.
template <typename E> using ReplyAction = std::function<void(std::shared_ptr<E>)>;

namespace detail {

template <typename E> BrCommunicator::EntityCallback withEntity(ReplyAction<E> action) {
    return [action = std::move(action)](EntityPtr entity) {
        if (action)
            action(std::dynamic_pointer_cast<E>(std::move(entity)));
    };
}

// The exchange's own error is not passed on: callers only need to know that
// no answer came.
template <typename E> BrCommunicator::ErrorCallback withoutEntity(ReplyAction<E> action) {
    return [action = std::move(action)](const GatewayError&) {
        if (action)
            action(nullptr);
    };
}

} // namespace detail

// Sends one JSON request whose reply decodes into E, wiring the
// communicator's three outcomes to the caller's two actions.
template <typename E>
void sendRequest(BrCommunicator& communicator, TransactionCommandType command,
                 const QJsonObject& parameters, bool showIndicator, ReplyAction<E> success,
                 ReplyAction<E> failure) {
    communicator.request(command, parameters, showIndicator, detail::withEntity<E>(success),
                         detail::withEntity<E>(failure), detail::withoutEntity<E>(failure),
                         E::staticClass());
}

// The same with the signature image as a multipart upload.
template <typename E>
void sendUpload(BrCommunicator& communicator, TransactionCommandType command,
                const QByteArray& signData, const QJsonObject& parameters, ReplyAction<E> success,
                ReplyAction<E> failure) {
    communicator.upload(command, signData, parameters, detail::withEntity<E>(success),
                        detail::withEntity<E>(failure), detail::withoutEntity<E>(failure),
                        E::staticClass());
}

} // namespace zorv
