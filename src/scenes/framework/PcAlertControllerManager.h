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
    // Cuts short the input pause of an alert coming up, if one is running;
    // then, when an alert is remembered, closes the keyboard, dismisses the
    // alert (animated) and answers true. The alert stays remembered until it
    // is gone.
    bool dismissCurrentAlert();
    // The short input pause while an alert comes up. Its end, by the pause's
    // timer or by a dismissal, whichever comes first, lifts only levels an
    // alert began: a level held elsewhere (a payment request out) outlives
    // every alert shown meanwhile.
    void beginAlertPause();
    void endAlertPause();
    static bool isShowingAlert();
    void setMessage(const QString& message);

private:
    PcAlertControllerManager() = default;
    std::weak_ptr<AlertController> alertView_;
    int alertPauses_ = 0;
};

} // namespace zorv
