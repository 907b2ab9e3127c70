/*
 * Puts the network overlays on the root scene changer and takes them off again, with a polling
 * timer for callers who must know that the waiting overlay has left. A close request queues its
 * callback and starts the timer; each tick looks at the changer's active scene and either keeps
 * waiting, pops again or runs the queue. The queue, the timer and the tick counter are shared by
 * overlapping requests. The free functions forward to the single manager, and the last one wires
 * them into the gateway's hooks, so that gateway code reaches the overlays without knowing the
 * scenes.
 */
#include "scenes/framework/PpNetworkIndicatorManager.h"

#include "gateway/NetworkIndicator.h"
#include "platform/foundation/Dispatch.h"
#include "scenes/framework/BcSceneChangerController.h"
#include "scenes/framework/PsNetworkProgressBar.h"
#include "scenes/framework/PsNetworkWaitingIndicator.h"

#include <mutex>

namespace zorv {

namespace {

// Pops through the changer that the scene itself reports, so a null scene, or one that is no
// BsSceneBase, is left alone.
void popThroughOwnChanger(ViewController* scene, std::function<void()> completion) {
    auto* base = qobject_cast<BsSceneBase*>(scene);
    BcSceneChangerController* changer = base ? base->sceneChanger() : nullptr;
    if (changer)
        changer->popScene(nullptr, std::move(completion));
}

} // namespace

PpNetworkIndicatorManager& PpNetworkIndicatorManager::instance() {
    // Never deleted, so its timer is not torn down during static destruction, when the Qt
    // application may already be gone.
    static PpNetworkIndicatorManager* manager = new PpNetworkIndicatorManager();
    return *manager;
}

PpNetworkIndicatorManager::PpNetworkIndicatorManager() {
    waitingTimer_.setInterval(waitingIntervalMs);
    connect(&waitingTimer_, &QTimer::timeout, this,
            &PpNetworkIndicatorManager::waitingForClosingNetworkIndicator);
}

std::shared_ptr<PsNetworkWaitingIndicator>
PpNetworkIndicatorManager::showIndicator(std::optional<QColor> background) {
    BcSceneChangerController* changer = rootSceneChanger();
    if (!changer)
        return nullptr;
    // An overlay already on top is handed back as it is: a background passed now is ignored, and a
    // running close-wait goes on.
    if (auto* active =
            qobject_cast<PsNetworkWaitingIndicator*>(changer->activeSceneViewController()))
        return std::static_pointer_cast<PsNetworkWaitingIndicator>(active->sharedFromThis());
    if (waitingTimer_.isActive()) {
        // Stopped before the push below; otherwise the next tick would find the new overlay active
        // and count towards popping it for callers who waited for the old one.
        waitingTimer_.stop();
        // The overlay they waited for is gone (it is not the active scene).
        auto waiting = std::exchange(didCloseBlocks_, {});
        if (!waiting.empty())
            mainAsync([waiting = std::move(waiting)] {
                for (const Callback& block : waiting)
                    if (block)
                        block();
            });
    }
    auto scene = std::make_shared<PsNetworkWaitingIndicator>();
    if (background) {
        QWidget* view = scene->view();
        // A plain QWidget paints a style sheet background only with this attribute. The selector
        // names the view's object name, so child widgets keep their own colours, and HexArgb keeps
        // the alpha: black at alpha 128 becomes #80000000.
        view->setAttribute(Qt::WA_StyledBackground);
        view->setStyleSheet(QStringLiteral("#%1 { background-color: %2; }")
                                .arg(view->objectName(), background->name(QColor::HexArgb)));
    }
    pushSceneOnRootChanger(scene);
    return scene;
}

void PpNetworkIndicatorManager::closeIndicator(Callback completion) {
    BcSceneChangerController* changer = rootSceneChanger();
    // With nothing to pop, the completion runs before this call returns; otherwise it goes along
    // with the pop.
    if (!changer || !isNetworkOverlayShown()) {
        if (completion)
            completion();
        return;
    }
    popThroughOwnChanger(changer->activeSceneViewController(), std::move(completion));
}

void PpNetworkIndicatorManager::closeIndicatorWhenShown(Callback callback) {
    // The pop gets no completion because the timer decides when the overlay is gone. Even with no
    // overlay up, the callback is not run from here but waits for a tick, 200 ms away. A further
    // request restarts the interval and the retry count for all those waiting.
    closeIndicator({});
    waitingTimer_.stop();
    waitcount_ = retryTicks;
    didCloseBlocks_.push_back(std::move(callback));
    waitingTimer_.start();
}

void PpNetworkIndicatorManager::waitingForClosingNetworkIndicator() {
    BcSceneChangerController* changer = rootSceneChanger();
    if (!changer) {
        finishWaiting();
        return;
    }
    ViewController* active = changer->activeSceneViewController();
    if (qobject_cast<PsNetworkWaitingIndicator*>(active)) {
        // Still up: its pop was refused (or its push ended after the close).
        if (--waitcount_ <= 0) {
            // Twenty ticks of 200 ms make about 4 s between two attempts; the count then starts
            // anew, so the pop is repeated for as long as the overlay stays active.
            popThroughOwnChanger(active, {});
            waitcount_ = retryTicks;
        }
        return;
    }
    // A changer still in transition is looked at again on the next tick, so callbacks do not start
    // scene changes in the middle of one.
    if (!changer->isAnimating())
        finishWaiting();
}

void PpNetworkIndicatorManager::finishWaiting() {
    // Stopped before the callbacks run, since stopping afterwards would also end a wait that one
    // of them had just started.
    waitingTimer_.stop();
    // Taken first: a callback may start the next wait.
    auto blocks = std::exchange(didCloseBlocks_, {});
    for (const Callback& block : blocks)
        if (block)
            block();
}

std::shared_ptr<PsNetworkWaitingIndicator> showNetworkIndicator(std::optional<QColor> background) {
    return PpNetworkIndicatorManager::instance().showIndicator(background);
}

std::shared_ptr<PsNetworkProgressBar> showNetworkProgressBar() {
    auto scene = std::make_shared<PsNetworkProgressBar>();
    pushSceneOnRootChanger(scene);
    return scene;
}

void closeNetworkIndicator(std::function<void()> completion) {
    PpNetworkIndicatorManager::instance().closeIndicator(std::move(completion));
}

void closeNetworkIndicatorWhenShown(std::function<void()> callback) {
    PpNetworkIndicatorManager::instance().closeIndicatorWhenShown(std::move(callback));
}

void installNetworkIndicatorIntoGateway() {
    static std::once_flag once;
    std::call_once(once, [] {
        NetworkIndicator::Hooks hooks;
        hooks.show = [] {
            showNetworkIndicator();
        };
        hooks.closeWhenShown = [](std::function<void()> block) {
            closeNetworkIndicatorWhenShown(std::move(block));
        };
        hooks.showProgressBar = []() -> std::function<void(double)> {
            // Held weakly, so the gateway's progress function does not keep a closed bar alive;
            // fractions that arrive after it is gone are ignored.
            std::weak_ptr<PsNetworkProgressBar> bar = showNetworkProgressBar();
            return [bar](double fraction) {
                if (auto shown = bar.lock())
                    shown->setProgressPropotion(fraction);
            };
        };
        hooks.close = [] {
            closeNetworkIndicator();
        };
        NetworkIndicator::install(std::move(hooks));
    });
}

} // namespace zorv
