#include "scenes/framework/PcSdkSceneController.h"

#include "api/responses/ZorvHandlerResponses.h"
#include "model/PcLanguageManager.h"
#include "model/PmTransactionEntity.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Application.h"
#include "platform/ui/HostedWindow.h"
#include "platform/ui/Window.h"
#include "reader/mp200/PcCardReaderMP200Controller.h"
#include "scenes/framework/BcSceneChangerController.h"
#include "scenes/framework/PcAlertControllerManager.h"
#include "scenes/framework/PcUnattendedScreen.h"
#include "scenes/framework/PpNetworkIndicatorManager.h"
#include "scenes/framework/PsApplicationViewController.h"
#include "scenes/framework/ScreenDevice.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>

namespace zorv {

namespace {

Window* hostWindow() {
    return Application::shared().window();
}

QRect mainScreenBounds() {
    if (Window* window = hostWindow())
        return QRect(QPoint(0, 0), window->size());
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? QRect(QPoint(0, 0), screen->size()) : QRect(0, 0, 375, 667);
}

QString sessionOrderReferenceId() {
    return PmTransactionEntity::instance().orderReferenceId;
}

QPointer<PcSdkSceneController>& latest() {
    static QPointer<PcSdkSceneController> operation;
    return operation;
}

} // namespace

PcSdkSceneController* PcSdkSceneController::current() {
    return latest().data();
}

PcSdkSceneController::PcSdkSceneController() : PcSdkSceneController(Screens::Shown) {}

PcSdkSceneController::PcSdkSceneController(Screens screens) {
    if (screens == Screens::Shown)
        latest() = this;
    installDeviceIdiom();
    installNetworkIndicatorIntoGateway();
    // The reader controller owns the connection while the operation runs.
    auto& reader = PcCardReaderMP200Controller::instance();
    reader.mp200Connect().setNameOfInitiative(reader.className());
}

PcSdkSceneController::~PcSdkSceneController() {
    completionBlock_ = nullptr;
    closeScenes();
    // An alert left on a window nobody sees has nobody to answer it, and
    // would keep that window from closing.
    if (unattended_ && !hasHostWindow())
        PcAlertControllerManager::instance().dismissCurrentAlert();
    PcCardReaderMP200Controller::instance().mp200Connect().returnToOldNameOfInitiative();
}

bool PcSdkSceneController::hasHostWindow() {
    return hostWindow() && !PcUnattendedScreen::nobodyAtScreen();
}

void PcSdkSceneController::watchHostWindow(Window* window) {
    if (auto* hosted = qobject_cast<HostedWindow*>(window))
        connect(hosted, &HostedWindow::hostLeft, this, &PcSdkSceneController::hostWindowTakenBack,
                Qt::UniqueConnection);
}

void PcSdkSceneController::hostWindowTakenBack() {
    zlog(LogArea::Scene) << "the host took its window back; nobody is at the screen";
    if (!unattended_)
        unattended_ = std::make_unique<PcUnattendedScreen>();
    unattended_->hostLeft();
}

std::shared_ptr<BcSceneChangerController>
PcSdkSceneController::makeRootChanger(std::shared_ptr<ViewController> firstScene,
                                      PsApplicationViewController** containerOut) {
    auto container = std::make_shared<PsApplicationViewController>(
        QStringLiteral("PsApplicationViewController"));
    container->view()->setGeometry(mainScreenBounds());
    container->embedSceneChanger(std::move(firstScene));
    if (containerOut)
        *containerOut = container.get();
    return BcSceneChangerController::create(container, sceneTransitionDuration);
}

void PcSdkSceneController::presentFullScreen(std::shared_ptr<ViewController> firstScene) {
    Window* window = hostWindow();
    watchHostWindow(window);
    originalRootViewController_ = window ? window->rootViewControllerShared() : nullptr;
    auto rootChanger = makeRootChanger(std::move(firstScene), nullptr);
    if (window)
        window->setRootViewController(rootChanger);
}

void PcSdkSceneController::presentEmbedded(std::shared_ptr<ViewController> firstScene,
                                           bool clearBackground) {
    Window* window = hostWindow();
    watchHostWindow(window);
    std::shared_ptr<ViewController> hostRoot =
        window ? window->rootViewControllerShared() : nullptr;
    PsApplicationViewController* container = nullptr;
    auto rootChanger = makeRootChanger(std::move(firstScene), &container);
    sceneChangerController_ = rootChanger;
    if (clearBackground) {
        auto clear = [](QWidget* view) {
            view->setAutoFillBackground(false);
            view->setAttribute(Qt::WA_TranslucentBackground);
        };
        clear(rootChanger->view());
        clear(container->view());
        if (auto contents = container->contentsChangerController())
            clear(contents->view());
        // A sheet of bare declarations holds for every view under the one
        // that carries it, so the outermost one clears the two inside as
        // well. It goes on before the views are shown: a sheet set on views
        // on screen styles everything under it over again.
        rootChanger->view()->setStyleSheet(QStringLiteral("background: transparent;"));
    }
    if (hostRoot) {
        QWidget* changerView = rootChanger->view();
        changerView->setParent(hostRoot->view());
        changerView->setGeometry(hostRoot->view()->rect());
        changerView->show();
        changerView->raise();
        hostRoot->addChildViewController(rootChanger);
        rootChanger->beginAppearanceTransition(true, false);
        rootChanger->endAppearanceTransition();
    }
    rootChanger->didMoveToParentViewController(hostRoot.get());
}

void PcSdkSceneController::closeScenes() {
    if (originalRootViewController_) {
        if (Window* window = hostWindow())
            window->setRootViewController(originalRootViewController_);
        originalRootViewController_.reset();
        return;
    }
    if (sceneChangerController_) {
        auto changer = std::move(sceneChangerController_);
        changer->willMoveToParentViewController(nullptr);
        if (changer->isViewLoaded() && changer->parentViewController()) {
            changer->beginAppearanceTransition(false, false);
            changer->endAppearanceTransition();
        }
        changer->view()->setParent(nullptr);
        changer->removeFromParentViewController();
    }
}

void PcSdkSceneController::registerReaderCallbacks() {
    // Connects an attached reader while the scenes run; whoever needs the
    // reader's events starts the link again with handlers of its own.
    PcCardReaderMP200Controller::instance().start([] {}, [] {}, [](const PcBlueToothDataPtr&) {});
}

bool PcSdkSceneController::claimAnswer(const Response& response) {
    // Status and code only: a success answer carries card details.
    return claimAnswer(response.text(ZorvResponseParam::status()),
                       response.text(ZorvResponseParam::errorCode()));
}

bool PcSdkSceneController::claimAnswer(const QString& status, const QString& code) {
    // One answer per operation: the host may release the operation as soon
    // as it has been answered, so a second answer has nobody to go to.
    if (!finished_) {
        finished_ = true;
        return true;
    }
    zlog(LogArea::Scene) << "operation already answered; dropping" << status << code;
    return false;
}

void PcSdkSceneController::finish(const Response& response) {
    if (!claimAnswer(response)) {
        closeScenes();
        return;
    }
    temporaryResponse_ = response;
    closeScenes();
    QPointer<PcSdkSceneController> weak(this);
    mainAsync([weak] {
        if (!weak || !weak->completionBlock_)
            return;
        weak->completionBlock_(weak->temporaryResponse_);
    });
}

void PcSdkSceneController::answerNow(const Response& response) {
    if (claimAnswer(response) && completionBlock_)
        completionBlock_(response);
}

void PcSdkSceneController::finishWithCancel() {
    Response response;
    response.insert(ZorvResponseParam::status(), "cancel");
    finish(response);
}

void PcSdkSceneController::finishWithParameterError(ParameterErrorType kind,
                                                    const ZorvRequestParam* key, int errorCode) {
    if (!completionBlock_ || !claimAnswer(QStringLiteral("failure"), QString::number(errorCode)))
        return;
    ZorvHandlerResponses::completeWithParameterError(kind, key, errorCode, completionBlock_);
}

PcSdkSceneController::Response PcSdkSceneController::failureResponse(const QString& errorCode,
                                                                     const QString& message) const {
    Response response;
    response.insert(ZorvResponseParam::status(), "failure");
    response.insert(ZorvResponseParam::errorCode(), errorCode);
    response.insert(ZorvResponseParam::errorMessage(), message);
    // A payment that gave up before any request opened an order has no
    // reference to name: no key, rather than an empty one a host would file.
    if (answersNameThePaymentOrder() && !sessionOrderReferenceId().isEmpty())
        response.insert(ZorvResponseParam::orderReferenceId(), sessionOrderReferenceId());
    return response;
}

void PcSdkSceneController::finishWithFailure(const QString& resultCode) {
    Response response =
        failureResponse(resultCode, ZorvHandlerResponses::resultCodeMessage(resultCode));
    response.insert(ZorvResponseParam::resultCode(), resultCode);
    finish(response);
}

void PcSdkSceneController::finishWithErrorCode(const QString& code) {
    const QString key = QLatin1String(sdkErrorKeyPrefix) + code;
    QString text = localizedString(key);
    if (text == key)
        text = errorMessage(code);
    finishWithFailureMessage(code, std::nullopt, text);
}

void PcSdkSceneController::finishWithErrorCode(const QString& code, const QString& textKey) {
    const QString text = localizedString(textKey);
    if (text == textKey)
        return finishWithErrorCode(code);
    finishWithFailureMessage(code, std::nullopt, text);
}

void PcSdkSceneController::finishWithFailureMessage(const QString& errorCode,
                                                    const std::optional<QString>& resultCode,
                                                    const QString& message) {
    Response response = failureResponse(errorCode, message);
    if (resultCode && !resultCode->isEmpty())
        response.insert(ZorvResponseParam::resultCode(), *resultCode);
    finish(response);
}

void PcSdkSceneController::finishWithTransactionError() {
    if (finishWithReaderError())
        return;
    const PmTransactionEntity& session = PmTransactionEntity::instance();
    // A stored code that is empty names no failure; the host must still learn
    // one, so it falls through to the next source.
    if (session.transactionErrorCode && !session.transactionErrorCode->isEmpty()) {
        if (session.transactionErrorTextKey)
            finishWithErrorCode(*session.transactionErrorCode, *session.transactionErrorTextKey);
        else
            finishWithErrorCode(*session.transactionErrorCode);
        return;
    }
    if (session.card.qlrsResultCode && !session.card.qlrsResultCode->isEmpty()) {
        finishWithFailure(*session.card.qlrsResultCode);
        return;
    }
    if (session.mp200ErrorTriggerCode && !session.mp200ErrorTriggerCode->isEmpty()) {
        const QString trigger = *session.mp200ErrorTriggerCode;
        const QString text = errorMessage(trigger);
        if (!text.isEmpty()) {
            Response response = failureResponse(trigger, text);
            response.insert(ZorvResponseParam::resultCode(), trigger);
            finish(response);
            return;
        }
    }
    // Nothing named the failure: a reader error without a code of its own, or
    // an ending that recorded no cause. Neither is a server that did not
    // answer, which is what the code's own text says.
    const bool readerError =
        (session.mp200ErrorTriggerCode && !session.mp200ErrorTriggerCode->isEmpty()) ||
        session.iPosTransactionResult || session.iPosErrorState;
    finishWithErrorCode(QStringLiteral("1006"),
                        readerError ? QStringLiteral("Zorv_SDK_Error_ReaderWithoutCode")
                                    : QStringLiteral("Zorv_SDK_Error_NoReason"));
}

} // namespace zorv
