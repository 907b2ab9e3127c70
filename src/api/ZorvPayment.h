#pragma once

#include "api/ZorvOperation.h"
#include "model/PaymentMethod.h"
#include "platform/foundation/Observable.h"
#include "scenes/framework/PcSdkSceneController.h"

#include <QList>
#include <functional>
#include <memory>

namespace zorv {

class BsSceneBase;
class PaymentLedger;
class PmPaymentConfigEntity;

// One payment from the host's request to its one answer: checks the request,
// fetches the merchant's configuration behind a boot scene inside the host's
// screen, settles which methods the payment may use, shows the first scene
// full screen and then follows the session's finish status to the answer.
class ZorvPayment : public PcSdkSceneController, public ZorvRequestOperation {
    Q_OBJECT
public:
    using ConfigCompletion = std::function<void(bool, std::shared_ptr<PmPaymentConfigEntity>)>;

    ZorvPayment() = default;
    ~ZorvPayment() override;

    void start(const ZorvRequestDictionary& requestParams, ZorvCompletion complete) override;
    void start(const ZorvRequestDictionary& headerParams,
               const ZorvRequestDictionary& requestParams, ZorvCompletion complete);
    // "001" and "010" stand for each other when the card reading takes
    // contactless cards too.
    static bool isEquivalentMethodAvailable(const PaymentMethod& method,
                                            const QList<PaymentMethod>& methods);
    static bool isPaymentMethodAvailable(const PaymentMethod& method,
                                         const QList<PaymentMethod>& methods);
    void addObserver();
    void removeObserver();
    void makeSuccessResponseParams();
    void requestConfig(ConfigCompletion completion);
    void showFirstScene(const PaymentMethod& method, QList<PaymentMethod> methods);
    // A UnionPay payment needs reader application 5 or later.
    static bool isOldReaderApp();
    // Installs the scenes of the modules above the entry scenes (card
    // reading, signature, results) into their factories; once per process, so
    // what is installed later (a test's stand-ins) stays.
    static void installSceneModules();
    static std::shared_ptr<BsSceneBase> sceneForPaymentMethod(const PaymentMethod& method);

    void finish(const Response& response) override;
    void dropped() override;

    // Contactless folded into card reading where an MP200 reads both.
    static QList<PaymentMethod> foldContactless(QList<PaymentMethod> methods);

private:
    void configReceived(bool success, const std::shared_ptr<PmPaymentConfigEntity>& config,
                        const ZorvRequestDictionary& requestParams);
    void paymentFinishStatusChanged();
    // Shows the configuration failure with one button running `end`; ends
    // at once when no screen can show it.
    void alertConfigFailure(const QString& message, std::function<void()> end);

    // Stops following the session and leaves it idle for the next payment,
    // once: a later payment may have taken the session by the time this
    // object is freed.
    void letSessionGo();

    Subscription statusObservation_;
    // The money of this payment, from its start to its answer: every scene
    // and reader transaction of the payment sends its money requests
    // through it.
    std::shared_ptr<PaymentLedger> ledger_;
    // A status that ends the payment has been seen.
    bool ended_ = false;
    bool sessionLetGo_ = false;
};

} // namespace zorv
