/*
 * Holds the current alert weakly and counts the input pauses begun for alerts, so input can be
 * given back whether or not an alert is still there.
 */
#include "scenes/framework/PcAlertControllerManager.h"

#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/View.h"

namespace zorv {

PcAlertControllerManager& PcAlertControllerManager::instance() {
    static PcAlertControllerManager manager;
    return manager;
}

void PcAlertControllerManager::beginAlertPause() {
    ++alertPauses_;
    Application::shared().beginIgnoringInteractionEvents();
}

void PcAlertControllerManager::endAlertPause() {
    // Both the timer and a dismissal may end the same pause: after one began, the first end brings
    // the count to 0 and the second stops here.
    if (alertPauses_ == 0)
        return;
    --alertPauses_;
    Application::shared().endIgnoringInteractionEvents();
}

bool PcAlertControllerManager::dismissCurrentAlert() {
    // Comes before the alert test, so a running pause ends even when no alert is left.
    endAlertPause();
    std::shared_ptr<AlertController> alert = alertView_.lock();
    if (!alert)
        return false;
    if (Window* key = Application::shared().keyWindow())
        if (ViewController* root = key->rootViewController())
            view::endEditing(root->view());
    alert->dismissViewController(true);
    return true;
}

bool PcAlertControllerManager::isShowingAlert() {
    return instance().alertView_.lock() != nullptr;
}

void PcAlertControllerManager::setMessage(const QString& message) {
    if (std::shared_ptr<AlertController> alert = alertView_.lock())
        alert->setMessage(message);
}

} // namespace zorv
