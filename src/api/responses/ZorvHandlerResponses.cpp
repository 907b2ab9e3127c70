/*
 * Builds the answers for failed calls and hands them to the host's completion. A parameter error
 * finds its text by number, a failed reply brings its own code and message, and a request without
 * a reply gets the fixed connection error. A text lookup that finds nothing gives back the key
 * itself, and the code here compares the two to notice a missing text.
 */
#include "api/responses/ZorvHandlerResponses.h"

#include "model/ICommonEntity.h"
#include "model/PcLanguageManager.h"
#include "model/PmTransactionEntity.h"
#include "platform/foundation/StringTable.h"

namespace zorv {

namespace {
// The code whose text names the missing parameter.
constexpr int kRequiredParameterCode = 3300;
constexpr int kConnectionErrorCode = 1006;
// The result code whose text names the session's payment method.
const QString kPaymentMethodResultCode = QStringLiteral("905");
} // namespace

// The error type does not reach the answer: Required and Invalid with the same code give the same
// dictionary.
ZorvResponseDictionary ZorvHandlerResponses::makeErrorResponseParams(
    ParameterErrorType /*errorType*/, const ZorvRequestParam* parameterName, int errorCode) {
    const QString code = QString::number(errorCode);
    const QString sdkKey = QStringLiteral("Zorv_SDK_Error_") + code;
    QString text = localizedStringEn(sdkKey);
    // For code 9999 the first key is "Zorv_SDK_Error_9999"; if that comes back unchanged,
    // "URL_S_Error_9999" is looked up instead.
    if (text == sdkKey)
        text = localizedString(QStringLiteral("URL_S_Error_") + code);
    // Done after the fallback, so whichever text was found gets the key's name. A null key fills
    // in an empty string.
    if (errorCode == kRequiredParameterCode)
        text = StringTable::format(text, {parameterName ? parameterName->rawValue() : QString()});

    ZorvResponseDictionary response;
    response.insert(ZorvResponseParam::status(), QStringLiteral("failure"));
    response.insert(ZorvResponseParam::errorCode(), code);
    response.insert(ZorvResponseParam::errorMessage(), text);
    return response;
}

void ZorvHandlerResponses::completeWithParameterError(ParameterErrorType errorType,
                                                      const ZorvRequestParam* parameterName,
                                                      int errorCode,
                                                      const ZorvCompletion& completion) {
    if (completion)
        completion(makeErrorResponseParams(errorType, parameterName, errorCode));
}

ZorvResponseDictionary ZorvHandlerResponses::makeConnectionErrorResponseParams() {
    const QString code = QString::number(kConnectionErrorCode);
    ZorvResponseDictionary response;
    response.insert(ZorvResponseParam::status(), QStringLiteral("failure"));
    response.insert(ZorvResponseParam::errorCode(), code);
    response.insert(ZorvResponseParam::errorMessage(),
                    localizedStringEn(QStringLiteral("URL_S_Error_") + code));
    return response;
}

void ZorvHandlerResponses::completeWithEntityError(const ICommonEntity* entity,
                                                   const ZorvCompletion& completion) {
    if (!completion)
        return;
    // This check must come before the fields below are read, since a null entity stands for a
    // request without a reply.
    if (!entity) {
        completion(makeConnectionErrorResponseParams());
        return;
    }
    ZorvResponseDictionary response;
    response.insert(ZorvResponseParam::status(), QStringLiteral("failure"));
    // The gateway's code goes out under both errorCode and resultCode, and its message is passed
    // on as received.
    response.insert(ZorvResponseParam::errorCode(), entity->resultCode);
    response.insert(ZorvResponseParam::errorMessage(), entity->message);
    response.insert(ZorvResponseParam::resultCode(), entity->resultCode);
    completion(response);
}

QString ZorvHandlerResponses::resultCodeMessage(const QString& code, bool useCurrentLanguage) {
    const auto text = useCurrentLanguage ? localizedString : localizedStringEn;
    if (code.isEmpty())
        return text(QStringLiteral("connection_error"));
    // Tested before the general lookup because this code has a key of its own, read in English
    // whatever the flag says.
    if (code == QLatin1String("A03"))
        return localizedStringEn(QStringLiteral("result_code_A03_sdk"));
    const QString key = QStringLiteral("result_code_") + code;
    const QString message = text(key);
    // Code "12" looks up "result_code_12"; if only the key comes back, the undefined-code text is
    // used with "12" filled in.
    if (message == key)
        return StringTable::format(text(QStringLiteral("result_code_undefined")), {code});
    // The method is read from the shared transaction entity at the moment of the call, so the text
    // depends on what that holds then.
    if (code == kPaymentMethodResultCode)
        return StringTable::format(message,
                                   {PmTransactionEntity::instance().paymentMethod.nameEn()});
    return message;
}

ZorvResponseDictionary ZorvHandlerResponses::makeCommonResponseParams(const ICommonEntity& entity) {
    // The zorv:: prefix picks the free function; without it the name would find this member, which
    // would call itself without end.
    return zorv::makeCommonResponseParams(entity);
}

} // namespace zorv
