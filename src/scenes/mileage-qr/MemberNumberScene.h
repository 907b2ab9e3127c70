#pragma once

#include "gateway/requests/MoneyPass.h"
#include "platform/foundation/Observable.h"
#include "scenes/framework/MileInputGoodsInfo.h"
#include "scenes/framework/PersonWhileMoneyDecides.h"

#include <QAbstractButton>
#include <functional>
#include <memory>

namespace zorv {

class BmEntity;
class PmInquiry;
class PmMileAccrual;
struct OrderInquirySteps;

// What the three member-number scenes (keyboard, card, camera) share once
// the member is known: the accrual's answer with its alerts, the order
// inquiry after a lost answer, the copy of the result, the success and
// failure scenes, the switch to another member-number scene and the reader
// rules of their buttons. Each scene adds how it learns the member, its
// retry-input code and what follows that code's alert.
class MemberNumberScene : public MileInputGoodsInfo {
    Q_OBJECT
public:
    enum class Kind { Manual, Card, Qr };
    using Maker = std::function<std::shared_ptr<MemberNumberScene>()>;
    using ReplyAction = std::function<void(const std::shared_ptr<PmMileAccrual>& reply)>;

    using MileInputGoodsInfo::MileInputGoodsInfo;

    // The scene of `kind` on its own layout; none while no maker is set.
    static std::shared_ptr<MemberNumberScene> make(Kind kind);
    static void setMaker(Kind kind, Maker maker);

    // False only for an online MP200 whose application is too old for
    // member cards; always true for the iPos.
    static bool canReadMemberCard();

    virtual void handleAccrualFailure(const std::shared_ptr<PmMileAccrual>& reply);
    virtual void storeOrderIds(const BmEntity* result);
    virtual void accrualFinished(const BmEntity* result);
    virtual void inquiryFailed(bool communicationFailure, const PmInquiry* inquiry);
    virtual void inquireOrder();
    virtual void showRetryDialog();
    virtual void showFailureAlert(const QString& message);
    virtual void showAccrualResult();
    virtual void stopObservingEvents();

    // The gateway code after which the member may be given again.
    virtual QString retryInputCode() const = 0;
    virtual void showRetryInputAlert(const QString& message) = 0;

protected:
    // Sends an accrual through `send`, with the pass of the payment's ledger
    // when the ledger lets it out, and with the application's input suspended
    // until the first of its answers, whether or not the scene still exists.
    void requestAccrual(const std::function<void(const MoneyPass& pass, ReplyAction approval,
                                                 ReplyAction failure)>& send);
    // What the failure scene shows: the card and camera scenes hand on
    // fewer of the result's values than the keyboard scene.
    virtual std::shared_ptr<MileInputGoodsInfo> failureGoods() const;
    std::shared_ptr<MileInputGoodsInfo> successGoods() const;
    // A person's failure shows the member's goods.
    void runPersonEnding(const PersonEnding& ending) override;
    // Pushes the other member-number scene with this one's goods, while this
    // scene is the one on screen.
    bool switchTo(Kind kind);
    // Cancel, home and back by the payment rule; back also hidden when the
    // host asked neither for the amount entry nor for a choice of methods.
    void setupMemberNavigation(QAbstractButton* cancel, QAbstractButton* home,
                               QAbstractButton* back);
    // Calls `changed` at every version report of the MP200, until released.
    void observeReaderVersion(std::function<void()> changed);
    // The person's Back, Cancel and switch wait while the accrual or its
    // inquiry decides; a kept Cancel ends the payment through endCancelled
    // once the answer credited nothing.
    PersonWhileMoneyDecides& person() { return person_; }
    virtual void endCancelled();

private:
    std::shared_ptr<const OrderInquirySteps> inquirySteps();
    void inquiryEnded(bool userGaveUp, const PmInquiry* reply);

    Subscription versionObservation_;
    PersonWhileMoneyDecides person_{sharedLedger()};
};

} // namespace zorv
