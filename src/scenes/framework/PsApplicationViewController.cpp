#include "scenes/framework/PsApplicationViewController.h"

#include "gateway/PcHttpConfig.h"
#include "gateway/PcSystemConfig.h"
#include "model/PmTransactionEntity.h"
#include "platform/ui/InputEvents.h"
#include "scenes/framework/BcSceneChangerController.h"
#include "scenes/framework/PcScreenServices.h"
#include "scenes/framework/PpNetworkIndicatorManager.h"
#include "scenes/framework/PsResultBase.h"

#include <QEvent>

namespace zorv {

namespace {

// Swallows every touch and pointer event that reaches it, keeping it from the
// scenes below.
class TouchCover : public QWidget {
public:
    explicit TouchCover(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    bool event(QEvent* e) override {
        if (!isPointerInput(e->type()))
            return QWidget::event(e);
        e->accept();
        return true;
    }
};

bool isSceneOf(const ViewController* scene, const char* className) {
    return scene && scene->inherits(className);
}

void resetSession() {
    PmTransactionEntity::instance().reset(false, false);
}

} // namespace

void PsApplicationViewController::embedSceneChanger(std::shared_ptr<ViewController> firstScene) {
    contents_ = BcSceneChangerController::create(std::move(firstScene), contentsTransitionDuration);
    QWidget* changerView = contents_->view();
    changerView->setGeometry(view()->rect());
    addChildViewController(contents_);
    changerView->setParent(view());
    changerView->show();
}

PsApplicationViewController* PsApplicationViewController::current() {
    BcSceneChangerController* root = rootSceneChanger();
    if (!root)
        return nullptr;
    for (const auto& child : root->childViewControllers())
        if (auto* container = qobject_cast<PsApplicationViewController*>(child.get()))
            return container;
    return nullptr;
}

BcSceneChangerController* currentSceneChanger() {
    BcSceneChangerController* root = rootSceneChanger();
    if (!root)
        return nullptr;
    PsApplicationViewController* container = nullptr;
    const auto& children = root->childViewControllers();
    if (children.size() == 1)
        container = qobject_cast<PsApplicationViewController*>(children.front().get());
    else
        container = qobject_cast<PsApplicationViewController*>(
            root->findScene(PsApplicationViewController::staticMetaObject).first);
    return container ? container->contentsChangerController() : nullptr;
}

void PsApplicationViewController::setInputEnabled(bool enabled) {
    if (enabled)
        removeTouchCover();
    else
        addTouchCover();
}

void PsApplicationViewController::addTouchCover() {
    if (touchCoverView_)
        return;
    auto* cover = new TouchCover(view());
    cover->setGeometry(view()->rect());
    cover->show();
    cover->raise();
    touchCoverView_ = cover;
}

void PsApplicationViewController::removeTouchCover() {
    if (touchCoverView_)
        delete touchCoverView_.data();
    touchCoverView_ = nullptr;
}

void PsApplicationViewController::viewDidLayoutSubviews() {
    PsPaymentSceneBase::viewDidLayoutSubviews();
    if (touchCoverView_)
        touchCoverView_->setGeometry(view()->rect());
    if (contents_ && contents_->isViewLoaded())
        contents_->view()->setGeometry(view()->rect());
    if (BcSceneChangerController* changer = currentSceneChanger())
        if (auto* scene = qobject_cast<BsSceneBase*>(changer->activeSceneViewController()))
            scene->fitToSuperview();
}

void PsApplicationViewController::abortTransaction(ViewController* scene,
                                                   std::function<void()> completion) {
    auto done = [completion = std::move(completion)] {
        if (completion)
            completion();
    };
    auto& services = PcScreenServices::instance();
    if (PcSystemConfig::cardReaderType() == CardReaderType::MP200) {
        // The success and failure scenes are the result scenes: the
        // transaction is over and there is nothing to cancel.
        if (qobject_cast<const PsResultBase*>(scene)) {
            done();
            return;
        }
        if (auto transaction = PmTransactionEntity::instance().mp200TransactionObject)
            if (services.cancelMp200Transaction)
                services.cancelMp200Transaction(*transaction);
        resetSession();
        done();
        return;
    }
    resetSession();
    // The scenes that have the reader read a card, the member's included:
    // left alone it would wait out its own time-out and meet the next
    // payment still busy.
    if (isSceneOf(scene, "zorv::PsCardRead") || isSceneOf(scene, "zorv::PsEmvAppliSelect") ||
        isSceneOf(scene, "zorv::PsReadMenbersNumberCard")) {
        showNetworkIndicator();
        services.resetPos([done = std::move(done)] {
            closeNetworkIndicator({});
            done();
        });
        return;
    }
    done();
}

bool PsApplicationViewController::abandonTransaction() {
    // Every scene of the flow hears it, whatever another one does: on the
    // iPos reader the card-reading scene runs the reading, and a scene that
    // reads with the camera stops it.
    bool ends = false;
    if (contents_)
        contents_->forEachScene([&ends](BsSceneBase* scene) {
            if (auto* payment = qobject_cast<PsPaymentSceneBase*>(scene))
                ends = payment->hostGaveUp() || ends;
        });
    if (PcSystemConfig::cardReaderType() == CardReaderType::MP200) {
        // The transaction outlives the scenes it shows over the reading.
        const auto& services = PcScreenServices::instance();
        const auto transaction = PmTransactionEntity::instance().mp200TransactionObject;
        ends = (transaction && services.abandonMp200Transaction &&
                services.abandonMp200Transaction(*transaction)) ||
               ends;
    }
    return ends;
}

} // namespace zorv
