#pragma once

#include "zorv/RequestParameterError.h"
#include "zorv/ZorvParams.h"

namespace zorv {

struct ICommonEntity;

// The failure and common responses every public operation answers with.
// ZorvHandler offers the same builders under its own name.
class ZorvHandlerResponses {
public:
    ZorvHandlerResponses() = delete;

    // status "failure", errorCode the code, errorMessage the English text of
    // "Zorv_SDK_Error_<code>" (for 3300 with the key's text filled in); no resultCode.
    static ZorvResponseDictionary makeErrorResponseParams(ParameterErrorType errorType,
                                                          const ZorvRequestParam* parameterName,
                                                          int errorCode);
    static void completeWithParameterError(ParameterErrorType errorType,
                                           const ZorvRequestParam* parameterName, int errorCode,
                                           const ZorvCompletion& completion);
    // The answer to a request that produced no reply: error 1006.
    static ZorvResponseDictionary makeConnectionErrorResponseParams();
    // A failed gateway reply (entity's resultCode and message) or, without an
    // entity, the connection error.
    static void completeWithEntityError(const ICommonEntity* entity,
                                        const ZorvCompletion& completion);
    // The English text of a gateway result code (the current language's with
    // `useCurrentLanguage`): "connection_error" for an empty code, the
    // undefined-code text for a code without a text of its own.
    static QString resultCodeMessage(const QString& code, bool useCurrentLanguage = false);
    // status and resultCode of the reply as they came.
    static ZorvResponseDictionary makeCommonResponseParams(const ICommonEntity& entity);
};

} // namespace zorv
