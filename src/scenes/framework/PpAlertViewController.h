#pragma once

#include <QString>
#include <functional>
#include <optional>

namespace zorv {

class Clock;

// The one presenter of the library's alerts and confirmations. Alerts are
// overlays inside the key window; nothing here waits for the user. Texts are
// passed already localised.
//
// An alert whose button is its payment's ending (see EndingAlertHold) is
// never replaced nor covered: every other alert asked for while it is up, or
// on its way up, waits behind it, and is asked for again once its button has
// run, if it is still due then.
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
    // Dismisses the alert on screen, whatever it is (the reader update's own
    // dialogs; a payment's alerts are replaced, never dismissed on request).
    static bool dismissAlert();
    // No title, one button titled with the text of "kq_t_006".
    static void showMessage(const QString& message);
    static void showMessageWithButton(const QString& message, const QString& buttonTitle);
    // Replaces the alert on screen: dismisses it and presents this one 1.0 s
    // later; with none on screen presents at once. The replacement belongs to
    // the operation that asks for it: once that operation has answered, or
    // is gone, it does not come up; nor once `due` (where given) says that
    // what it tells no longer holds. Behind an ending alert it waits, and
    // the same holds when it is asked for again.
    static void showAlert(Text title, Text message, Handler handler, const QString& buttonTitle,
                          std::function<bool()> due = {});
    // An alert whose button is its payment's ending: it replaces an alert on
    // screen as showAlert does (unless that one carries an ending: it then
    // waits behind it), and holds the screen until its button has run. It
    // carries its ending while `carries` holds (where given): a flow whose
    // later word takes the ending over (the reader's, after the member
    // card's refusal) says so, and then an alert may replace it. Asked for
    // in place of another, it comes up only while `due` holds (where given),
    // as showAlert's does.
    static void showEndingAlert(Text title, Text message, Handler handler,
                                const QString& buttonTitle, std::function<bool()> carries = {},
                                std::function<bool()> due = {});
    // Presents at once over whatever is up, with no check at all (the reader
    // update's own dialogs).
    static void presentAlert(Text title, Text message, Handler handler, const QString& buttonTitle);
    // A confirmation, presented at once over whatever is up, unless an ending
    // alert is: it then waits behind it.
    static void showConfirm(Text title, Text message, const QString& firstTitle,
                            Handler firstHandler, const QString& secondTitle,
                            Handler secondHandler);
    // A confirmation whose buttons both lead to the payment's ending (the
    // order inquiry's ask-again or give-up): as showConfirm, and it holds
    // the screen as an ending alert does.
    static void showEndingConfirm(Text title, Text message, const QString& firstTitle,
                                  Handler firstHandler, const QString& secondTitle,
                                  Handler secondHandler);
    static void presentConfirm(Text title, Text message, const QString& firstTitle,
                               Handler firstHandler, const QString& secondTitle,
                               Handler secondHandler);
    // An alert asked for in place of another is on its way up.
    static bool alertComingUp();
    // An alert carrying its payment's ending is up, or on its way up.
    static bool endingHolds();

private:
    PpAlertViewController() = default;
};

} // namespace zorv
