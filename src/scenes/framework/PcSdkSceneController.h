#pragma once

#include "model/ReaderTypes.h"
#include "zorv/RequestParameterError.h"
#include "zorv/ZorvParams.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace zorv {

class BcSceneChangerController;
class PcUnattendedScreen;
class PsApplicationViewController;
class ViewController;
class Window;

// The base of the public operations that show scenes or end through the
// shared finish operations (payment, refund, cancel, reader update). It takes
// over the host's window, full screen or embedded, gives it back exactly as
// it was, and answers the host once, on a later turn of the main loop, after
// the host's screen is back. Main thread only.
//
// Subclasses may override finish, finishWithFailure and finishWithFailureMessage;
// the rest of the finish family reaches them through virtual calls. Every
// answer, success or failure, passes one once-only guard: the first wins, a
// later one is logged and dropped.
class PcSdkSceneController : public QObject {
    Q_OBJECT
public:
    using Response = ZorvResponseDictionary;
    using Completion = std::function<void(const Response&)>;
    // An SDK code with its message text.
    using CodeAndMessage = std::pair<QString, QString>;

    PcSdkSceneController();
    ~PcSdkSceneController() override;

    void setCompletionBlock(Completion completion) { completionBlock_ = std::move(completion); }
    bool hasCompletionBlock() const { return static_cast<bool>(completionBlock_); }
    ViewController* originalRootViewController() const { return originalRootViewController_.get(); }
    BcSceneChangerController* sceneChangerController() const {
        return sceneChangerController_.get();
    }
    const Response& temporaryResponse() const { return temporaryResponse_; }
    // True once an answer has been handed to finish (or a parameter error).
    bool hasFinished() const { return finished_; }
    // The operation made last that shows screens, while it is there: what
    // is shown meanwhile is its own. One that shows none (a refund run
    // beside a payment, say) never takes that place: the alerts up then
    // stay the payment's.
    static PcSdkSceneController* current();

    // ---- Screens ----
    // Whether the host has handed over a window that a person sees: none, or
    // one the host has taken back, shows nobody the library's screens.
    static bool hasHostWindow();
    void presentFullScreen(std::shared_ptr<ViewController> firstScene);
    void presentEmbedded(std::shared_ptr<ViewController> firstScene, bool clearBackground);
    void closeScenes();
    void registerReaderCallbacks();

    // ---- Answers ----
    virtual void finish(const Response& response);
    void finishWithCancel();
    // Answers a failure found before any screen, at once on the calling thread.
    void finishWithParameterError(ParameterErrorType kind, const ZorvRequestParam* key,
                                  int errorCode);
    virtual void finishWithFailure(const QString& resultCode);
    void finishWithErrorCode(const QString& code);
    // `code` told with the text of `textKey`, for an ending that shares the
    // code with others its own text does not tell; the code's own text where
    // the key has none.
    void finishWithErrorCode(const QString& code, const QString& textKey);
    virtual void finishWithFailureMessage(const QString& errorCode,
                                          const std::optional<QString>& resultCode,
                                          const QString& message);
    void finishWithTransactionError();
    bool finishWithReaderError();

    // ---- SDK error codes ----
    // The table's text for `code`; empty for a code outside the table. The
    // texts are taken in the UI language of the first use and kept.
    static QString errorMessage(const QString& code);
    static std::optional<CodeAndMessage> iPosFailureCode(std::optional<TransactionResult> result,
                                                         std::optional<ErrorPrefix> errorState);
    static std::optional<CodeAndMessage> iPosTransactionResultCode(int value);
    static CodeAndMessage iPosErrorStateCode(int value);
    static std::optional<CodeAndMessage> mp200ErrorCode(const std::optional<QString>& triggerCode,
                                                        const std::optional<QString>& tagKey);

    // "Zorv_SDK_Error_" followed by a code: the key of a code's own text.
    static constexpr const char* sdkErrorKeyPrefix = "Zorv_SDK_Error_";
    static constexpr double sceneTransitionDuration = 0.3;

protected:
    enum class Screens { Shown, None };
    // An operation that never shows a screen says so here.
    explicit PcSdkSceneController(Screens screens);

    // Hands `response` to the host at once, through the once-only guard: the
    // success answers, built after the screens have closed, end this way.
    void answerNow(const Response& response);
    // Whether the failure answers name the payment session's order
    // reference; an operation that is no payment answers for no order.
    virtual bool answersNameThePaymentOrder() const { return true; }

private:
    // The once-only guard: true for the first answer of the operation; a
    // later one is logged by its status and code.
    bool claimAnswer(const Response& response);
    bool claimAnswer(const QString& status, const QString& code);
    // A failure answer's keys that every builder sets.
    Response failureResponse(const QString& errorCode, const QString& message) const;
    std::shared_ptr<BcSceneChangerController>
    makeRootChanger(std::shared_ptr<ViewController> first, PsApplicationViewController** container);
    // Learns when the host takes `window` back.
    void watchHostWindow(Window* window);
    // The host took its window back while this operation's screens were in
    // it: nobody sees them now. A stand-in takes the way out of each screen
    // a person leaving would take, so the operation still ends.
    void hostWindowTakenBack();

    std::shared_ptr<ViewController> originalRootViewController_;
    std::shared_ptr<BcSceneChangerController> sceneChangerController_;
    Completion completionBlock_;
    Response temporaryResponse_;
    bool finished_ = false;
    std::unique_ptr<PcUnattendedScreen> unattended_;
};

} // namespace zorv
