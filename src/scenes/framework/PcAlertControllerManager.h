#pragma once

#include <QString>
#include <memory>

namespace zorv {

class AlertController;

// Remembers the one alert presented last, weakly: it empties once that alert
// is gone (dismissed and released) or one of its buttons was tapped.
class PcAlertControllerManager {
public:
    static PcAlertControllerManager& instance();

    std::shared_ptr<AlertController> alertView() const { return alertView_.lock(); }
    void setAlertView(const std::shared_ptr<AlertController>& alert) { alertView_ = alert; }
    void setCurrentAlert(const std::shared_ptr<AlertController>& alert) { alertView_ = alert; }
    // Ends one level of input suspension whatever happens; then, when an alert
    // is remembered, closes the keyboard, dismisses the alert (animated) and
    // answers true. The alert stays remembered until it is gone.
    bool dismissCurrentAlert();
    static bool isShowingAlert();
    void setMessage(const QString& message);

private:
    PcAlertControllerManager() = default;
    std::weak_ptr<AlertController> alertView_;
};

} // namespace zorv
