#pragma once

// The library's public face: the one class the host application calls.

#include "zorv/RequestParameterError.h"
#include "zorv/ZorvParams.h"

#include <memory>

class QWidget;

namespace zorv {

struct ICommonEntity;

// Every call takes the header dictionary (credentials, language, reader type,
// options) and the request dictionary of the operation, and answers through
// `complete` exactly once: at once, before the call returns, when the header
// is refused, otherwise later on the main thread. Call from the main thread.
// Instances share the process-wide configuration; a dropped instance still
// answers the calls it accepted.
class ZorvHandler {
public:
    // The nine calls; their cases are the library's own.
    enum class API;

    ZorvHandler();
    ~ZorvHandler();
    ZorvHandler(const ZorvHandler&) = delete;
    ZorvHandler& operator=(const ZorvHandler&) = delete;

    // Once, before any other call: forgets credentials and sets up the reader link.
    static void initSdk();

    // Hands the library the host application's main window, which its
    // payment, update and alert screens then show over: a window of the
    // library's own, owned by `window`'s top-level widget, centred on it as
    // far as the screen's available area allows and modal to it, shown only
    // while one of the library's screens is up and hidden again when the call
    // that showed it answers. The reader update, which draws nothing of its
    // own, lies instead as a clear layer over the whole top-level widget: its
    // screen stays in sight around and behind the update's indicator and
    // alerts, and takes no input until the update ends. The host's widget is
    // never changed: it keeps its parent, geometry and visibility, and gets
    // its focus back.
    //
    // Call from the main thread once the QApplication exists. Handing over
    // another window replaces the first: a call showing screens goes on over
    // the new one. nullptr, or destroying the widget, takes the window back:
    // the library's screens leave it at once and a call showing them still
    // answers once, as a person leaving its screens would end it. A payment
    // is cancelled: the reader is called off, no further money request goes
    // out, money already on its way is waited for and an approval withdrawn.
    // Where the withdrawal fails, the answer is a failure ("9010") saying the
    // order may stand; where a request stays unanswered with nothing to
    // settle it, "1006". A signed capture already sent, or an outcome
    // already shown, stands. While no window is handed over, startPayment, and
    // requestReaderAppUpdateBT with its dialogs, answer "cancel" once their
    // request passed its checks (nobody could see their screens); the other
    // calls run as usual.
    static void setHostWindow(QWidget* window);
    // The top-level widget handed over last, or nullptr.
    static QWidget* hostWindow();

    void requestSearchTransactionHistory(const ZorvRequestDictionary& headerParams,
                                         const ZorvRequestDictionary& requestParams,
                                         ZorvCompletion complete);
    void requestSendReceipt(const ZorvRequestDictionary& headerParams,
                            const ZorvRequestDictionary& requestParams, ZorvCompletion complete);
    void requestRefund(const ZorvRequestDictionary& headerParams,
                       const ZorvRequestDictionary& requestParams, ZorvCompletion complete);
    void requestCancel(const ZorvRequestDictionary& headerParams,
                       const ZorvRequestDictionary& requestParams, ZorvCompletion complete);
    void requestChangePassword(const ZorvRequestDictionary& headerParams,
                               const ZorvRequestDictionary& requestParams, ZorvCompletion complete);
    void requestReport(const ZorvRequestDictionary& headerParams,
                       const ZorvRequestDictionary& requestParams, ZorvCompletion complete);
    void requestReaderAppUpdateBT(const ZorvRequestDictionary& headerParams,
                                  const ZorvRequestDictionary& requestParams,
                                  ZorvCompletion complete);
    void requestTCardAccount(const ZorvRequestDictionary& headerParams,
                             const ZorvRequestDictionary& requestParams, ZorvCompletion complete);
    // Runs a whole payment with the library's screens; `complete` may be empty,
    // and then nothing is reported. Refused with 3999 while a payment runs.
    void startPayment(const ZorvRequestDictionary& headerParams,
                      const ZorvRequestDictionary& requestParams, ZorvCompletion complete = {});

    // The response builders of the library's operations.
    static ZorvResponseDictionary makeCommonResponseParams(const ICommonEntity& entity);
    static ZorvResponseDictionary makeErrorResponseParams(ParameterErrorType errorType,
                                                          const ZorvRequestParam* parameterName,
                                                          int errorCode);
    static void completeWithParameterError(ParameterErrorType errorType,
                                           const ZorvRequestParam* parameterName, int errorCode,
                                           const ZorvCompletion& completion);
    static ZorvResponseDictionary makeConnectionErrorResponseParams();
    static void completeWithEntityError(const ICommonEntity* entity,
                                        const ZorvCompletion& completion);
    static QString resultCodeMessage(const QString& code, bool useCurrentLanguage = false);

private:
    class Private;
    std::shared_ptr<Private> d;
};

} // namespace zorv
