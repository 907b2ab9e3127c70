/*
 * Runs a payment from the host's request to its answer. start() resets the shared session, opens
 * the ledger, observes the finish status and checks the request; the configuration reply then
 * settles the methods and the first scene. Scenes report their end by writing the session's finish
 * status, which paymentFinishStatusChanged() turns into the answer, while some early failures call
 * a finish method directly. The session is a process-wide singleton, so letSessionGo() has to
 * release it before another payment uses it.
 */
#include "api/ZorvPayment.h"

#include "api/PaymentSuccessResponse.h"
#include "gateway/BrCommunicator.h"
#include "gateway/PcHttpConfig.h"
#include "gateway/PcSystemConfig.h"
#include "gateway/requests/PrConfig.h"
#include "model/PcLanguageManager.h"
#include "model/PmPaymentConfigEntity.h"
#include "model/PmTransactionEntity.h"
#include "model/SdkPaymentProgress.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "reader/mp200/PcCardReaderMP200Controller.h"
#include "reader/mp200/PcMP200Version.h"
#include "scenes/card/CardScenes.h"
#include "scenes/framework/PaymentLedger.h"
#include "scenes/framework/PpAlertViewController.h"
#include "scenes/mileage-qr/MileageScenes.h"
#include "scenes/mileage-qr/QRScenes.h"
#include "scenes/payment/PaymentEntryLimits.h"
#include "scenes/payment/PaymentSceneChoice.h"
#include "scenes/payment/PaymentSceneMakers.h"
#include "scenes/payment/PsPaymentBoot.h"
#include "scenes/payment/PsPaymentEnter.h"
#include "scenes/payment/PsServiceTypeSelect.h"
#include "zorv/ZorvParameters.h"

#include <QPointer>
#include <algorithm>
#include <utility>

namespace zorv {

namespace {

using K = ZorvRequestParam;

QString progress(SdkPaymentProgress value) {
    return SdkPaymentProgresses::rawValue(value);
}

// Both conditions are read afresh on each call, so the answer follows the configuration and reader
// type in force at that moment. It decides whether contactless is treated as credit in the
// availability check, in the folding and in the first scene.
bool cardReadingCoversContactless() {
    return PcHttpConfig::instance().cardThreeWay() &&
           PcSystemConfig::cardReaderType() == CardReaderType::MP200;
}

// Refuses empty text, signs, spaces and digits of other scripts. toLongLong alone would accept a
// sign, as in "-5".
bool isAsciiDigits(const QString& text) {
    return !text.isEmpty() &&
           std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// The checks of the request before anything is shown, in the order they
// run; the first failure ends the payment.
struct RequestCheck {
    // The error code reported to the host together with the key when the check fails.
    int code;
    const ZorvRequestParam& (*key)();
    // Tests the request and stores the accepted value in the session's parameters. Values stored
    // by earlier checks stay there when a later one fails.
    bool (*passes)(const ZorvRequestDictionary&, SdkPaymentParams&);
};

// A missing and an empty amount are the same here. The amount is written only once the whole text
// has converted, so a refused one leaves the parameter as it was; "0" passes and "007" is stored
// as 7.
bool amountPasses(const ZorvRequestDictionary& request, SdkPaymentParams& params) {
    const QString amount = request.value(K::amount());
    if (amount.isEmpty()) {
        // Without an amount the host must let the cardholder enter one.
        const auto entry = request.constFind(K::inputAmountView());
        // Only absence and "0" are refused at this point. With no amount and the switch at "2",
        // this check passes and the switch's own check then fails with 3303; with the switch at
        // "0" the answer is 3301.
        return entry != request.constEnd() && *entry != QLatin1String("0");
    }
    if (!ZorvParameters::isHalfWidthNumber(amount) || !isAsciiDigits(amount) ||
        amount.size() > PaymentEntryLimits::priceMaxLength())
        return false;
    bool ok = false;
    const qint64 value = amount.toLongLong(&ok);
    if (ok)
        params.amount = value;
    return ok;
}

bool descriptionPasses(const ZorvRequestDictionary& request, SdkPaymentParams& params) {
    const auto description = request.constFind(K::orderDescription());
    if (description == request.constEnd())
        return true;
    // QString::size() counts UTF-16 code units, so a character outside the basic plane, such as
    // many emoji, counts as two against the limit.
    if (description->size() > PaymentEntryLimits::descriptionMaxLength())
        return false;
    params.orderDescription = *description;
    return true;
}

// A present switch must be "0" or "1"; "1" turns it on.
bool switchPasses(const ZorvRequestDictionary& request, const ZorvRequestParam& key, bool& on) {
    // An absent key leaves the parameter at the value it had after the session reset. A present
    // but empty value is neither "0" nor "1" and is refused.
    const auto value = request.constFind(key);
    if (value == request.constEnd())
        return true;
    if (*value != QLatin1String("0") && *value != QLatin1String("1"))
        return false;
    on = *value == QLatin1String("1");
    return true;
}

// The order decides which code the host sees when several parameters are wrong: a bad amount and a
// bad description together give 3301. Keys are held as functions, so the parameter objects are
// fetched when a check fails and not while this table is initialized.
const RequestCheck kRequestChecks[] = {
    {3301, &K::amount, amountPasses},
    {3302, &K::orderDescription, descriptionPasses},
    {3303, &K::inputAmountView,
     [](const ZorvRequestDictionary& r, SdkPaymentParams& p) {
         return switchPasses(r, K::inputAmountView(), p.showInputAmountView);
     }},
    {3304, &K::completeView,
     [](const ZorvRequestDictionary& r, SdkPaymentParams& p) {
         return switchPasses(r, K::completeView(), p.showPaymentResultView);
     }},
};

} // namespace

ZorvPayment::~ZorvPayment() {
    letSessionGo();
}

void ZorvPayment::dropped() {
    letSessionGo();
}

// Both dropped() and the destructor come here, and only the first call has any effect. The
// observer goes before the status is written, so this payment does not hear its own return to
// idle.
void ZorvPayment::letSessionGo() {
    if (std::exchange(sessionLetGo_, true))
        return;
    removeObserver();
    if (ledger_)
        ledger_->end();
    // Unobserved now: the next payment may start.
    PmTransactionEntity::instance().sdkPaymentFinishStatus.set(progress(SdkPaymentProgress::Idle));
}

void ZorvPayment::start(const ZorvRequestDictionary& requestParams, ZorvCompletion complete) {
    start(ZorvRequestDictionary{}, requestParams, std::move(complete));
}

void ZorvPayment::start(const ZorvRequestDictionary&, const ZorvRequestDictionary& requestParams,
                        ZorvCompletion complete) {
    setCompletionBlock(std::move(complete));
    registerReaderCallbacks();
    PmTransactionEntity& session = PmTransactionEntity::instance();
    // The reset comes before addObserver(), so nothing it does to the status is taken for an
    // outcome of this payment. It also comes before the checks, which write into the session's
    // parameters.
    session.reset(false, false);
    ledger_ = PaymentLedger::begin();
    addObserver();
    for (const RequestCheck& check : kRequestChecks) {
        if (!check.passes(requestParams, session.sdkPaymentParameters)) {
            finishWithParameterError(ParameterErrorType::Invalid, &check.key(), check.code);
            return;
        }
    }
    if (!hasHostWindow()) {
        // Its screens would show nowhere, and a step that waits for the
        // merchant or the cardholder would wait for ever: nobody is there to
        // go on, which is a cancel.
        zlog(LogArea::Api) << "no host window to show the payment on; cancelling";
        // No finish call is needed here: the observer added above sees the status and gives the
        // cancel answer.
        session.sdkPaymentFinishStatus.set(progress(SdkPaymentProgress::Cancel));
        return;
    }
    installSceneModules();
    presentEmbedded(std::make_shared<PsPaymentBoot>(), true);
    // The configuration reply can arrive after this object is freed; the weak pointer then turns
    // the callback into a no-op.
    QPointer<ZorvPayment> self(this);
    requestConfig(
        [self, requestParams](bool success, std::shared_ptr<PmPaymentConfigEntity> config) {
            if (self)
                self->configReceived(success, config, requestParams);
        });
}

// Credit is satisfied by contactless in the list and the other way round. Any other method gives
// false even if the list contains it, so callers must ask this only for those two.
bool ZorvPayment::isEquivalentMethodAvailable(const PaymentMethod& method,
                                              const QList<PaymentMethod>& methods) {
    if (method != PaymentMethod::credit() && method != PaymentMethod::contactless())
        return false;
    return methods.contains(PaymentMethod::credit()) ||
           methods.contains(PaymentMethod::contactless());
}

// The equivalence matters after folding: a request for contactless still passes although
// foldContactless() has left only credit in the list. Where card reading does not cover
// contactless, the method itself must be listed.
bool ZorvPayment::isPaymentMethodAvailable(const PaymentMethod& method,
                                           const QList<PaymentMethod>& methods) {
    if (cardReadingCoversContactless() &&
        (method == PaymentMethod::credit() || method == PaymentMethod::contactless()))
        return isEquivalentMethodAvailable(method, methods);
    return methods.contains(method);
}

void ZorvPayment::addObserver() {
    statusObservation_ = PmTransactionEntity::instance().sdkPaymentFinishStatus.subscribe(
        [this](const QString&, const QString&) { paymentFinishStatusChanged(); });
}

void ZorvPayment::removeObserver() {
    statusObservation_.reset();
}

void ZorvPayment::makeSuccessResponseParams() {
    answerNow(PaymentSuccessResponse::make(PmTransactionEntity::instance()));
}

// The completion receives true only with an entity. An accepted reply without one becomes (false,
// null), and a refusal passes on whatever entity it has, so the receiver must test the pointer on
// failure.
void ZorvPayment::requestConfig(ConfigCompletion completion) {
    PrConfig request;
    request.setRequestPaymentDefinition(true);
    request.setRequestReportDefinition(false);
    request.setRequestLocalizedText(true);
    // The request makes the reply the configuration in force before either
    // action runs.
    request.send(
        [completion](std::shared_ptr<PmPaymentConfigEntity> config) {
            completion(config != nullptr, config);
        },
        [completion](std::shared_ptr<PmPaymentConfigEntity> config) { completion(false, config); });
}

// Works on its own copy and keeps the order of the other methods. With X as any other method,
// {credit, contactless, X} becomes {credit, X}, and {contactless, X} becomes {credit, X} with
// credit in the vacated place. The list cannot become empty, because an entry is removed only when
// credit remains.
QList<PaymentMethod> ZorvPayment::foldContactless(QList<PaymentMethod> methods) {
    if (!cardReadingCoversContactless())
        return methods;
    const qsizetype contactless = methods.indexOf(PaymentMethod::contactless());
    if (contactless < 0)
        return methods;
    if (methods.contains(PaymentMethod::credit()))
        methods.removeAt(contactless);
    else
        methods[contactless] = PaymentMethod::credit();
    return methods;
}

void ZorvPayment::configReceived(bool success, const std::shared_ptr<PmPaymentConfigEntity>& config,
                                 const ZorvRequestDictionary& requestParams) {
    PmTransactionEntity& session = PmTransactionEntity::instance();
    if (!success) {
        const QString connectionError = localizedString(QStringLiteral("connection_error"));
        QPointer<ZorvPayment> self(this);
        // No entity means there is no result code to pass on, so the answer falls back to 1006
        // with the connection text.
        if (!config) {
            session.errorMessage = connectionError;
            alertConfigFailure(connectionError, [self] {
                if (self)
                    self->finishWithErrorCode(QStringLiteral("1006"));
            });
            return;
        }
        // Only a reply whose status is "failure" gets the text for its result code. Any other
        // status shows the connection text, yet the answer still carries the reply's result code.
        const QString message = config->status == QLatin1String("failure")
                                    ? BrCommunicator::errorMessage(config->resultCode)
                                    : connectionError;
        session.errorMessage = message;
        // The result code is copied into the callback because the alert's button may be pressed
        // long after this function has returned and the entity is gone.
        alertConfigFailure(message, [self, resultCode = config->resultCode] {
            if (self)
                self->finishWithFailure(resultCode);
        });
        return;
    }

    // Takes down the boot scene before a method is chosen, so every path below starts without it.
    closeScenes();
    QList<PaymentMethod> methods = PmPaymentConfigEntity::instance().paymentMethods();
    if (methods.isEmpty()) {
        // The error code must be in place before the status is set, since the status change leads
        // to the answer built from the transaction error.
        session.transactionErrorCode = QStringLiteral("1007");
        session.sdkPaymentFinishStatus.set(progress(SdkPaymentProgress::Fail));
        return;
    }
    methods = foldContactless(std::move(methods));

    const PaymentMethod requested = PaymentMethod::fromCode(
        requestParams.value(K::paymentMethodCode()), PaymentMethod::Category::Barcode);
    // An unknown method skips the availability check, and the first scene is then chosen from the
    // merchant's whole list.
    if (requested != PaymentMethod::unknown()) {
        // Barcode methods may also come from the multi-code list. The joined list keeps first
        // occurrences in order, so {A, B} with {B, C} gives {A, B, C}. It serves only the check,
        // because showFirstScene() narrows the list to the requested method.
        if (requested.isBarcode()) {
            QList<PaymentMethod> joined;
            for (const PaymentMethod& method :
                 methods + PmPaymentConfigEntity::instance().multiCodePaymentMethods())
                if (!joined.contains(method))
                    joined.append(method);
            methods = joined;
        }
        if (!isPaymentMethodAvailable(requested, methods)) {
            finishWithParameterError(ParameterErrorType::Invalid, &K::paymentMethodCode(), 3305);
            return;
        }
    }
    showFirstScene(requested, methods);
}

// The callback may run before this function returns, when there is no key window or it has no root
// controller. Callers must therefore have finished with the session before calling and do nothing
// afterwards.
void ZorvPayment::alertConfigFailure(const QString& message, std::function<void()> end) {
    Window* key = Application::shared().keyWindow();
    if (!key || !key->rootViewController()) {
        // Nobody could press the button: end as it would.
        zlog(LogArea::Api) << "configuration failure without a screen to show it; ending";
        end();
        return;
    }
    PpAlertViewController::showEndingAlert(std::nullopt, message, std::move(end),
                                           localizedString(QStringLiteral("kq_t_006")));
}

void ZorvPayment::showFirstScene(const PaymentMethod& method, QList<PaymentMethod> methods) {
    PmTransactionEntity& session = PmTransactionEntity::instance();
    SdkPaymentParams& params = session.sdkPaymentParameters;
    // A method asked for by the host replaces the merchant's list, so the selection screen is
    // skipped.
    if (method != PaymentMethod::unknown()) {
        methods = {method};
        params.onlyPaymentMethodCode = true;
    }
    session.amount = params.amount;
    session.goodsDescription = params.orderDescription;
    // The observer ignores this status, so setting it does not end the payment.
    session.sdkPaymentFinishStatus.set(progress(SdkPaymentProgress::Doing));

    if (methods.size() != 1) {
        presentFullScreen(std::make_shared<PsServiceTypeSelect>());
        return;
    }
    const PaymentMethod first = methods.front();
    const bool cardReading =
        first == PaymentMethod::credit() || first == PaymentMethod::contactless();
    // A requested contactless method arrives here unfolded, because only the merchant's list went
    // through foldContactless(). Without this step it would not reach the credit scene on a reader
    // that handles both.
    session.paymentMethod =
        cardReadingCoversContactless() && cardReading ? PaymentMethod::credit() : first;
    // Checked before any scene is made, so the cardholder enters nothing for a payment the reader
    // application cannot take.
    if (first == PaymentMethod::unionPay() && isOldReaderApp()) {
        finishWithErrorCode(QStringLiteral("1008"));
        return;
    }
    std::shared_ptr<BsSceneBase> scene;
    // When the amount is to be entered, the entry scene comes first, with a separate one for
    // mileage methods that belong to an airline. Otherwise the method's own scene opens directly
    // with the amount from the request.
    if (params.showInputAmountView) {
        if (const auto airline = PaymentSceneChoice::airlineForMileageMethod(session.paymentMethod))
            scene = PaymentSceneMakers::mileAccrualEnter(*airline);
        else
            scene = std::make_shared<PsPaymentEnter>();
    } else {
        scene = sceneForPaymentMethod(session.paymentMethod);
    }
    // A method can be configured without having a scene here; the payment then ends with 1006 and
    // a more specific message key.
    if (!scene) {
        finishWithErrorCode(QStringLiteral("1006"),
                            QStringLiteral("Zorv_SDK_Error_MethodWithoutScene"));
        return;
    }
    presentFullScreen(std::move(scene));
}

void ZorvPayment::installSceneModules() {
    // A function-local static is initialized once, even with concurrent callers. The comma
    // operator runs the three installers from left to right and yields true.
    static const bool installed =
        (installCardScenes(), installMileageScenes(), installQRScenes(), true);
    Q_UNUSED(installed);
}

// With no reader online, or with an empty version, nothing is held against the payment. The
// no-data marker counts as old. "4" is old and "5" is not; "5.1" is old as well, because it is not
// all digits, and so is a number too large to convert.
bool ZorvPayment::isOldReaderApp() {
    if (!PcCardReaderMP200Controller::isCardReaderOnline())
        return false;
    const QString version = PcCardReaderMP200Controller::instance().mp200Data().mp200AppVersion();
    if (version == PcMP200Version::MP200_APP_VERSION_NO_DATA)
        return true;
    if (version.isEmpty())
        return false;
    // A version that is no whole number cannot be shown to take UnionPay.
    bool ok = false;
    const qlonglong number = isAsciiDigits(version) ? version.toLongLong(&ok) : 0;
    return !ok || number <= 4;
}

std::shared_ptr<BsSceneBase> ZorvPayment::sceneForPaymentMethod(const PaymentMethod& method) {
    return PaymentSceneChoice::sceneForPaymentMethod(method);
}

void ZorvPayment::paymentFinishStatusChanged() {
    const QString status = PmTransactionEntity::instance().sdkPaymentFinishStatus.get();
    // Text that matches no known progress value is ignored in the same way as the two statuses
    // that do not end a payment.
    const auto value = SdkPaymentProgresses::fromRawValue(status);
    if (!value || *value == SdkPaymentProgress::Doing || *value == SdkPaymentProgress::Idle)
        return;
    if (ended_) {
        zlog(LogArea::Api) << "payment already ended; dropping the later status" << status;
        return;
    }
    // Set before anything below runs, so a status written while the scenes close or the answer is
    // given cannot start a second ending.
    ended_ = true;
    // A scene's own action often writes the status, and closing the screen
    // would free that scene under it: the library's screen is let go on a
    // later turn.
    if (Window* window = Application::shared().window())
        mainAsync([keep = window->rootViewControllerShared()] {});
    switch (*value) {
    case SdkPaymentProgress::Success: {
        // The scenes close now but the answer waits for a later turn, by which time this object
        // may be gone; hence the weak pointer.
        closeScenes();
        QPointer<ZorvPayment> self(this);
        mainAsync([self] {
            if (self)
                self->makeSuccessResponseParams();
        });
        return;
    }
    case SdkPaymentProgress::Fail:
        finishWithTransactionError();
        return;
    case SdkPaymentProgress::Cancel:
        finishWithCancel();
        return;
    case SdkPaymentProgress::Doing:
    case SdkPaymentProgress::Idle:
        return;
    }
}

// Adds the session's order reference to an answer that lacks one, so a failure after the order was
// created can still be matched to it. A reference already in the response is kept.
void ZorvPayment::finish(const Response& response) {
    // Answered: what this payment's scenes book from now on stays theirs.
    if (ledger_)
        ledger_->end();
    const auto& orderID = PmTransactionEntity::instance().card.orderID;
    if (orderID && !response.contains(ZorvResponseParam::orderId())) {
        Response withOrder = response;
        withOrder.insert(ZorvResponseParam::orderId(), *orderID);
        PcSdkSceneController::finish(withOrder);
        return;
    }
    PcSdkSceneController::finish(response);
}

} // namespace zorv
