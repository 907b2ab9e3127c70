#pragma once

#include <QString>
#include <functional>
#include <optional>

namespace zorv {

class Clock;

// The one presenter of the library's alerts and confirmations. Alerts are
// overlays inside the key window; nothing here waits for the user. Texts are
// passed already localised.
class PpAlertViewController {
public:
    using Handler = std::function<void()>;
    using Text = std::optional<QString>;

    // Delays on the main queue, in milliseconds.
    static constexpr int replaceDelayMs = 1000; // a new alert after dismissing the old one
    static constexpr int suspensionMs = 600;    // input suspended while an alert comes up
    // The clock the replacement's delay is measured on: the system's, unless
    // a test sets its own (null: the system's again).
    static Clock& replaceClock();
    static void setReplaceClock(Clock* clock);

    static void setAlertMessage(const QString& message);
    static bool dismissAlert();
    // No title, one button titled with the text of "kq_t_006".
    static void showMessage(const QString& message);
    static void showMessageWithButton(const QString& message, const QString& buttonTitle);
    // Replaces the alert on screen: dismisses it and presents this one 1.0 s
    // later; with none on screen presents at once. The replacement belongs to
    // the operation that asks for it: once that operation has answered, or
    // is gone, it does not come up; nor once `due` (where given) says that
    // what it tells no longer holds.
    static void showAlert(Text title, Text message, Handler handler, const QString& buttonTitle,
                          std::function<bool()> due = {});
    static void presentAlert(Text title, Text message, Handler handler, const QString& buttonTitle);
    // A confirmation, presented at once over whatever is up.
    static void showConfirm(Text title, Text message, const QString& firstTitle,
                            Handler firstHandler, const QString& secondTitle,
                            Handler secondHandler);
    static void presentConfirm(Text title, Text message, const QString& firstTitle,
                               Handler firstHandler, const QString& secondTitle,
                               Handler secondHandler);

private:
    PpAlertViewController() = default;
};

} // namespace zorv
