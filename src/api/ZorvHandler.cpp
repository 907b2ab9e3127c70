#include "zorv/ZorvHandler.h"

#include "api/ZorvCallSettings.h"
#include "api/ZorvCancel.h"
#include "api/ZorvHandlerAPI.h"
#include "api/ZorvHeaderCheck.h"
#include "api/ZorvOperation.h"
#include "api/ZorvPayment.h"
#include "api/ZorvReaderAppUpdateBT.h"
#include "api/ZorvRefund.h"
#include "api/ZorvReport.h"
#include "api/ZorvRequestChangePassword.h"
#include "api/ZorvSearchTransactionHistory.h"
#include "api/ZorvSendReciept.h"
#include "api/ZorvTCardAccount.h"
#include "api/responses/ZorvHandlerResponses.h"
#include "gateway/PcHttpConfig.h"
#include "gateway/ReaderVersionSource.h"
#include "model/PmTransactionEntity.h"
#include "model/SdkPaymentProgress.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Application.h"
#include "platform/ui/HostedWindow.h"
#include "platform/ui/LayoutLoader.h"
#include "reader/mp200/PcCardReaderMP200Controller.h"
#include "scenes/framework/ActivityIndicatorView.h"

#include <QPointer>
#include <map>
#include <optional>
#include <vector>

namespace zorv {

namespace {

using Check = RequestParameterError (ZorvHeaderCheck::*)();
using MakeOperation = std::shared_ptr<ZorvRequestOperation> (*)();

template <class Operation> std::shared_ptr<ZorvRequestOperation> make() {
    return std::make_shared<Operation>();
}

// What each call checks and runs.
struct CallRow {
    ZorvHandler::API api;
    Check check;
    // Whether the header check is handed the call's request dictionary (the
    // operation always gets it).
    bool checkSeesRequest;
    MakeOperation makeOperation;
    // Whether the call needs the reader to itself: then it is turned away
    // while a payment runs, as a second payment is, and a payment while an
    // update runs.
    bool takesTheReader = false;
};

using API = ZorvHandler::API;
const CallRow kCalls[] = {
    {API::TransactionHistory, &ZorvHeaderCheck::checkHeaderParams, true,
     make<ZorvSearchTransactionHistory>},
    {API::SendReceipt, &ZorvHeaderCheck::checkHeaderParams, true, make<ZorvSendReciept>},
    {API::Refund, &ZorvHeaderCheck::checkRefundCancelHeaderParams, true, make<ZorvRefund>},
    {API::Cancel, &ZorvHeaderCheck::checkRefundCancelHeaderParams, true, make<ZorvCancel>},
    {API::ChangePassword, &ZorvHeaderCheck::checkHeaderParams, true,
     make<ZorvRequestChangePassword>},
    {API::Payment, &ZorvHeaderCheck::checkPaymentHeaderParams, true, make<ZorvPayment>, true},
    {API::Report, &ZorvHeaderCheck::checkHeaderParams, false, make<ZorvReport>},
    {API::MP200BluetoothUpdate, &ZorvHeaderCheck::checkReaderAppUpdateHeaderParams, false,
     make<ZorvReaderAppUpdateBT>, true},
    {API::TCardAccount, &ZorvHeaderCheck::checkHeaderParams, false, make<ZorvTCardAccount>},
};

const CallRow& rowFor(API api) {
    for (const auto& row : kCalls)
        if (row.api == api)
            return row;
    Q_UNREACHABLE();
}

// A payment counts as running from the moment a facade accepts it until its
// completion has returned, whichever facade accepted it; the session's finish
// status tells the same from the payment's own side.
bool paymentAccepted = false;

bool paymentUnderWay() {
    return paymentAccepted || PmTransactionEntity::instance().sdkPaymentFinishStatus.get() !=
                                  SdkPaymentProgresses::rawValue(SdkPaymentProgress::Idle);
}

// Whether a call that needs the reader finds it held: by a payment, or, for
// a payment, by an update under way. A second update is the update's own to
// turn away (its record belongs to the first).
bool readerHeldByAnother(API api) {
    return paymentUnderWay() || (api == API::Payment && ZorvReaderAppUpdateBT::underWay());
}

constexpr int kPaymentRunningCode = 3999;

} // namespace

class ZorvHandler::Private : public std::enable_shared_from_this<Private> {
public:
    void request(API api, const ZorvRequestDictionary& headerParams,
                 const ZorvRequestDictionary& requestParams, ZorvCompletion complete);
    void startPayment(const ZorvRequestDictionary& headerParams,
                      const ZorvRequestDictionary& requestParams, ZorvCompletion complete);

private:
    // The header's settings once the call is accepted; none when it was
    // answered at once (a header error, or busy with a payment).
    std::optional<ZorvCallSettings> accept(const CallRow& row,
                                           const ZorvRequestDictionary& headerParams,
                                           const ZorvRequestDictionary& requestParams,
                                           const ZorvCompletion& complete);
    // Keeps `operation` until its completion has run, then lets it go.
    // `beforeHost` runs as the operation answers, before the host hears.
    void launch(API api, const std::shared_ptr<ZorvRequestOperation>& operation,
                const ZorvRequestDictionary& requestParams, ZorvCompletion complete,
                std::function<void()> beforeHost, std::function<void()> afterHost);
    void finished(API api, ZorvOperation* operation);

    // The latest call's dictionaries.
    ZorvRequestDictionary headerParams_;
    ZorvRequestDictionary requestParams_;
    // The latest operation of each kind, and every operation still to answer:
    // a newer call of a kind never drops an older one's answer.
    std::map<API, std::shared_ptr<ZorvOperation>> slots_;
    std::vector<std::shared_ptr<ZorvOperation>> running_;
};

std::optional<ZorvCallSettings>
ZorvHandler::Private::accept(const CallRow& row, const ZorvRequestDictionary& headerParams,
                             const ZorvRequestDictionary& requestParams,
                             const ZorvCompletion& complete) {
    headerParams_ = headerParams;
    requestParams_ = row.checkSeesRequest ? requestParams : ZorvRequestDictionary{};
    ZorvHeaderCheck headerCheck(headerParams, row.api);
    const RequestParameterError error = (headerCheck.*row.check)();
    if (error.isError()) {
        ZorvHandlerResponses::completeWithParameterError(error.errorType, error.parameterName,
                                                         error.errorCode, complete);
        return std::nullopt;
    }
    if (row.takesTheReader && readerHeldByAnother(row.api)) {
        ZorvHandlerResponses::completeWithParameterError(ParameterErrorType::Required,
                                                         &ZorvRequestParam::userId(),
                                                         kPaymentRunningCode, complete);
        return std::nullopt;
    }
    return headerCheck.settings();
}

void ZorvHandler::Private::request(API api, const ZorvRequestDictionary& headerParams,
                                   const ZorvRequestDictionary& requestParams,
                                   ZorvCompletion complete) {
    const CallRow& row = rowFor(api);
    const std::optional<ZorvCallSettings> settings =
        accept(row, headerParams, requestParams, complete);
    if (!settings)
        return;
    if (!paymentUnderWay()) {
        settings->apply();
        launch(api, row.makeOperation(), requestParams, std::move(complete), {}, {});
        return;
    }
    // Beside a payment the call's settings hold while it starts, which is when
    // it sends its one request, with its own account, reader type and
    // User-Agent; the payment keeps its reader, language and account to its
    // answer. A call that answers while it starts (a request key missing) has
    // built its answer on its own settings, and ends the lend before the host
    // hears it: whatever the host does in that completion (takes its window
    // back, which withdraws the payment's approval, or makes another call)
    // meets the payment's settings.
    auto lend = std::make_shared<std::optional<ZorvCallSettings::Lend>>(std::in_place, *settings);
    launch(api, row.makeOperation(), requestParams, std::move(complete),
           [lent = std::weak_ptr(lend)] {
               if (const auto inForce = lent.lock())
                   inForce->reset();
           },
           {});
}

void ZorvHandler::Private::startPayment(const ZorvRequestDictionary& headerParams,
                                        const ZorvRequestDictionary& requestParams,
                                        ZorvCompletion complete) {
    const CallRow& row = rowFor(API::Payment);
    const std::optional<ZorvCallSettings> settings =
        accept(row, headerParams, requestParams, complete);
    if (!settings)
        return;
    settings->apply();
    paymentAccepted = true;
    launch(API::Payment, row.makeOperation(), requestParams, std::move(complete), {}, [] {
        paymentAccepted = false;
        // The payment's scenes leave one level of input suspension
        // for its end to lift, host completion or not.
        Application::shared().endIgnoringInteractionEvents();
    });
}

void ZorvHandler::Private::launch(API api, const std::shared_ptr<ZorvRequestOperation>& operation,
                                  const ZorvRequestDictionary& requestParams,
                                  ZorvCompletion complete, std::function<void()> beforeHost,
                                  std::function<void()> afterHost) {
    slots_[api] = operation;
    running_.push_back(operation);
    auto answered = std::make_shared<bool>(false);
    operation->start(
        requestParams, [self = shared_from_this(), api, raw = operation.get(), answered,
                        complete = std::move(complete), beforeHost = std::move(beforeHost),
                        afterHost = std::move(afterHost)](const ZorvResponseDictionary& response) {
            if (*answered) {
                zlog(LogArea::Api) << "an operation answered twice; the second answer is dropped";
                return;
            }
            *answered = true;
            if (beforeHost)
                beforeHost();
            if (complete)
                complete(response);
            if (afterHost)
                afterHost();
            self->finished(api, raw);
        });
}

void ZorvHandler::Private::finished(API api, ZorvOperation* operation) {
    slots_.erase(api);
    for (auto it = running_.begin(); it != running_.end(); ++it) {
        if (it->get() != operation)
            continue;
        (*it)->dropped();
        // The operation may still be on the stack below this completion;
        // release it on a later turn of the main loop.
        mainAsync([keep = std::move(*it)] {});
        running_.erase(it);
        return;
    }
}

ZorvHandler::ZorvHandler() : d(std::make_shared<Private>()) {}
ZorvHandler::~ZorvHandler() = default;

void ZorvHandler::initSdk() {
    PcHttpConfig::instance().clearCredentials();
    PcCardReaderMP200Controller& reader = PcCardReaderMP200Controller::instance();
    reader.mp200Connect().setNameOfInitiative(reader.className());
    // Requests name the reader application's version in a header; the
    // gateway sits below the reader link and asks for it through this source.
    ReaderVersionSource::setMp200AppVersionProvider(
        [] { return PcCardReaderMP200Controller::instance().mp200Data().mp200AppVersion(); });
    // Once per process, here rather than when a customer waits for the
    // first screen: the screens of a card payment, drawn off screen.
    ActivityIndicatorView::registerWithLayouts();
    LayoutLoader::prepare({QStringLiteral("PsApplicationViewController"),
                           QStringLiteral("PsPaymentBoot"),
                           QStringLiteral("PsNetworkWaitingIndicator"),
                           QStringLiteral("PsCardRead"), QStringLiteral("PsPaymentSuccess")});
}

namespace {
QPointer<HostedWindow>& hostedWindow() {
    static QPointer<HostedWindow> window;
    return window;
}
} // namespace

void ZorvHandler::setHostWindow(QWidget* window) {
    QWidget* host = window ? window->window() : nullptr;
    QPointer<HostedWindow>& hosted = hostedWindow();
    if (hosted && hosted->host() == host)
        return;
    if (hosted && (host || hosted->holdsLibraryContent())) {
        // A call's screens go on over the new host; taken back, they leave
        // the host's screen at once and the call ends without them.
        hosted->setHost(host);
        return;
    }
    delete hosted.data();
    if (!host)
        return;
    hosted = new HostedWindow(host);
    Application& app = Application::shared();
    app.setWindow(hosted);
    app.setKeyWindow(hosted);
}

QWidget* ZorvHandler::hostWindow() {
    const QPointer<HostedWindow>& hosted = hostedWindow();
    return hosted ? hosted->host() : nullptr;
}

void ZorvHandler::requestSearchTransactionHistory(const ZorvRequestDictionary& headerParams,
                                                  const ZorvRequestDictionary& requestParams,
                                                  ZorvCompletion complete) {
    d->request(API::TransactionHistory, headerParams, requestParams, std::move(complete));
}

void ZorvHandler::requestSendReceipt(const ZorvRequestDictionary& headerParams,
                                     const ZorvRequestDictionary& requestParams,
                                     ZorvCompletion complete) {
    d->request(API::SendReceipt, headerParams, requestParams, std::move(complete));
}

void ZorvHandler::requestRefund(const ZorvRequestDictionary& headerParams,
                                const ZorvRequestDictionary& requestParams,
                                ZorvCompletion complete) {
    d->request(API::Refund, headerParams, requestParams, std::move(complete));
}

void ZorvHandler::requestCancel(const ZorvRequestDictionary& headerParams,
                                const ZorvRequestDictionary& requestParams,
                                ZorvCompletion complete) {
    d->request(API::Cancel, headerParams, requestParams, std::move(complete));
}

void ZorvHandler::requestChangePassword(const ZorvRequestDictionary& headerParams,
                                        const ZorvRequestDictionary& requestParams,
                                        ZorvCompletion complete) {
    d->request(API::ChangePassword, headerParams, requestParams, std::move(complete));
}

void ZorvHandler::requestReport(const ZorvRequestDictionary& headerParams,
                                const ZorvRequestDictionary& requestParams,
                                ZorvCompletion complete) {
    d->request(API::Report, headerParams, requestParams, std::move(complete));
}

void ZorvHandler::requestReaderAppUpdateBT(const ZorvRequestDictionary& headerParams,
                                           const ZorvRequestDictionary& requestParams,
                                           ZorvCompletion complete) {
    d->request(API::MP200BluetoothUpdate, headerParams, requestParams, std::move(complete));
}

void ZorvHandler::requestTCardAccount(const ZorvRequestDictionary& headerParams,
                                      const ZorvRequestDictionary& requestParams,
                                      ZorvCompletion complete) {
    d->request(API::TCardAccount, headerParams, requestParams, std::move(complete));
}

void ZorvHandler::startPayment(const ZorvRequestDictionary& headerParams,
                               const ZorvRequestDictionary& requestParams,
                               ZorvCompletion complete) {
    d->startPayment(headerParams, requestParams, std::move(complete));
}

ZorvResponseDictionary ZorvHandler::makeCommonResponseParams(const ICommonEntity& entity) {
    return ZorvHandlerResponses::makeCommonResponseParams(entity);
}

ZorvResponseDictionary ZorvHandler::makeErrorResponseParams(ParameterErrorType errorType,
                                                            const ZorvRequestParam* parameterName,
                                                            int errorCode) {
    return ZorvHandlerResponses::makeErrorResponseParams(errorType, parameterName, errorCode);
}

void ZorvHandler::completeWithParameterError(ParameterErrorType errorType,
                                             const ZorvRequestParam* parameterName, int errorCode,
                                             const ZorvCompletion& completion) {
    ZorvHandlerResponses::completeWithParameterError(errorType, parameterName, errorCode,
                                                     completion);
}

ZorvResponseDictionary ZorvHandler::makeConnectionErrorResponseParams() {
    return ZorvHandlerResponses::makeConnectionErrorResponseParams();
}

void ZorvHandler::completeWithEntityError(const ICommonEntity* entity,
                                          const ZorvCompletion& completion) {
    ZorvHandlerResponses::completeWithEntityError(entity, completion);
}

QString ZorvHandler::resultCodeMessage(const QString& code, bool useCurrentLanguage) {
    return ZorvHandlerResponses::resultCodeMessage(code, useCurrentLanguage);
}

} // namespace zorv
