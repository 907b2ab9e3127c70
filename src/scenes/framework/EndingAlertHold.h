#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>

namespace zorv {

class AlertController;

// The alert whose button carries its payment's ending (a refusal, a lost
// answer, the order inquiry, the failure a reader's reset leads to), from
// the moment it is on its way to the screen until its button has run or it
// is gone: while it holds, no other alert replaces it or comes up over it.
// Dismissed, it would take the payment's ending with it, and nobody (neither
// the person nor the stand-in of a host that took its window back) could
// end the payment any more. Every other alert asked for meanwhile waits
// behind it, in the order asked, and is asked for again once it is gone: the
// asker's own checks (its operation still running, what it tells still
// holding) then decide whether it comes up. Main thread only.
class EndingAlertHold {
public:
    static EndingAlertHold& instance();

    // An ending alert is on screen, or on its way there, and still carries
    // its ending.
    bool holds() const;
    // An ending alert is on screen as `alert` (null: none was presented). It
    // carries its ending while `carries` holds (always, where none).
    void shown(const std::shared_ptr<AlertController>& alert, std::function<bool()> carries);
    // An ending alert comes up after a delay (it replaces another alert); it
    // carries its ending meanwhile while `carries` holds (always, where
    // none). The number it returns tells arrived() which one it was.
    int comingUp(std::function<bool()> carries);
    // The one on its way has arrived: shown() tells what became of it.
    void arrived(int coming);
    // `alert`'s button has run: its ending went on, if it carried one.
    void buttonRan(const AlertController* alert);
    // `askAgain` runs once no ending alert holds, on a later turn.
    void waitBehind(std::function<void()> askAgain);

private:
    EndingAlertHold() = default;
    void askWaitingAgainLater();
    void askWaitingAgain();

    std::map<int, std::function<bool()>> comingUp_;
    int lastComing_ = 0;
    std::weak_ptr<AlertController> alert_;
    std::function<bool()> carries_;
    std::deque<std::function<void()>> waiting_;
    bool askScheduled_ = false;
};

} // namespace zorv
