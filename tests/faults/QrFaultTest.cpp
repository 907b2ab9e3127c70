// The wallet payment through startPayment: the wallet scene reads the code
// a customer's phone shows to the still back camera, with one fault at one
// step: the wallet payment request, the order inquiry after it, or a
// person's act on the scene.
#include "FaultRig.h"

#include "model/PmPaymentConfigEntity.h"
#include "model/PmTransactionEntity.h"
#include "platform/capture/CameraAuthorization.h"
#include "platform/capture/CaptureDevice.h"
#include "platform/capture/FrameSource.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "scenes/framework/BcSceneChangerController.h"
#include "scenes/framework/PsApplicationViewController.h"
#include "scenes/mileage-qr/BarcodeType.h"
#include "scenes/mileage-qr/PsReadQRPayment.h"
#include "scenes/payment/PsConditionSelect.h"
#include "sim/camera/CodePictures.h"
#include "sim/gateway/ConfigReplies.h"
#include "sim/gateway/WalletScripts.h"
#include "support/TestSupport.h"

#include <QJsonDocument>

namespace zorv::test {
namespace {

using Command = TransactionCommandType;
using K = ZorvRequestParam;

struct Row {
    std::optional<GatewayFault> fault;
    std::optional<InquiryAnswer> inquiry;
    std::optional<ScreenAct> act;
    bool expectSuccess = false;
    std::string name;
};

void PrintTo(const Row& row, std::ostream* os) {
    *os << row.name;
}

const ScreenAct kActs[] = {
    {"PsReadQRPayment", "buttonCancel", 1, false, "cancel"},
    {"PsReadQRPayment", "buttonCancel", 2, false, "cancel"},
};

std::vector<Row> rows() {
    std::vector<Row> out;
    out.push_back({std::nullopt, std::nullopt, std::nullopt, true, "Wallet_NoFault"});
    for (GatewayFault f : everyGatewayFault())
        out.push_back({f, std::nullopt, std::nullopt, false,
                       std::string("Wallet_MulticodePayment_") + nameOf(f)});
    for (InquiryAnswer a : everyInquiryAnswer())
        out.push_back({GatewayFault::CloseBeforeReply, a, std::nullopt, false,
                       std::string("Wallet_MulticodePayment_Unanswered_Inquiry") + nameOf(a)});
    for (const ScreenAct& act : kActs)
        out.push_back({std::nullopt, std::nullopt, act, false,
                       std::string("Wallet_") + act.screen + "_" + act.control +
                           (act.taps > 1 ? "_Twice" : "")});
    return out;
}

// The wallet scene on the still back camera, paying through startPayment.
class QrRig : public FaultRig {
protected:
    void SetUp() override {
        FaultRig::SetUp();
        BarcodeTypes::resetAvailableTypesForTesting();
        phone = std::make_shared<StillFrameSource>();
        CaptureDevice::setStillCameras(
            {CaptureDevice::makeStillCamera("back", CaptureDevicePosition::Back, phone)});
        CameraAuthorization::shared().setStatus(CaptureAuthorizationStatus::Authorized);
        gateway.setCommandScript(Command::Config, sim::configScript("multiCode"));
    }
    void TearDown() override {
        FaultRig::TearDown();
        CaptureDevice::setStillCameras({});
        PmPaymentConfigEntity::instance().reset();
        PmTransactionEntity::instance().reset(false);
    }

    static bool scanning() {
        BcSceneChangerController* changer = currentSceneChanger();
        auto* scene = changer ? qobject_cast<PsReadQRPayment*>(changer->activeSceneViewController())
                              : nullptr;
        return scene && !changer->isAnimating() && scene->isCaptureRunning();
    }

    void pay(std::optional<ScreenAct> act) {
        // The customer holds the phone up once the scene scans (and the
        // person at the screen has done what the row asks).
        setOnWatch([this, acting = act.has_value()] {
            onWatch();
            if (!shown && scanning() && (!acting || screenActDone)) {
                shown = true;
                showCode();
            }
        });
        ZorvRequestDictionary request;
        request.insert(K::amount(), "1500");
        request.insert(K::paymentMethodCode(), "Z01");
        request.insert(K::completeView(), "0");
        startDriver({true, {}, {}, {}}, act);
        handler = std::make_unique<ZorvHandler>();
        handler->startPayment(header("ctMP200"), request, collect());
    }
    // On each turn of the watch, before the customer's phone.
    virtual void onWatch() {}

    // The customer holds the phone with the wallet's code up.
    void showCode() {
        phone->show(sim::pictureWithCodes(
            QSize(1280, 720),
            {{MetadataObjectType::QRCode, "PAYCODE-0001", {0.38, 0.3, 0.24, 0.4}}}));
    }
    // Taps the control of that name a finger reaches now; false where none.
    bool tapOnTop(const char* name) {
        QWidget* control = reachableControl(QString::fromLatin1(name));
        if (!control)
            return false;
        tap(control);
        flowMoved();
        return true;
    }
    // The payment's requests to the gateway, in order, its set-up aside.
    QStringList requests() const {
        QStringList seen;
        for (const auto& r : gateway.requests())
            if (r.command && *r.command != Command::Config)
                seen << QString::fromStdString(nameOf(*r.command));
        return seen;
    }
    // Once the row's payment has answered: the next one, with no fault and
    // the camera allowed, pays with the code. The row's own acts are done.
    void expectTheNextPaymentPays() {
        answers.clear();
        gateway.setFault({});
        CameraAuthorization::shared().setHoldAnswers(false);
        CameraAuthorization::shared().setStatus(CaptureAuthorizationStatus::Authorized);
        shown = false;
        pay(std::nullopt);
        ASSERT_TRUE(runUntil([this] { return !answers.empty(); }, 20000))
            << "the next payment never answered";
        EXPECT_EQ(status(), "success") << answer().toJson().toStdString();
    }

    std::shared_ptr<StillFrameSource> phone;
    bool shown = false;
};

class QrFaults : public QrRig, public ::testing::WithParamInterface<Row> {
protected:
    void pay(const Row& row) {
        if (row.fault)
            injectAt(Command::MultiCodePayment, 1, *row.fault, row.inquiry);
        QrRig::pay(row.act);
    }
};

TEST_P(QrFaults, AnswersOnceAndTakesMoneyOnlyForSuccess) {
    const Row& row = GetParam();
    pay(row);
    ASSERT_TRUE(endsWithOneAnswer());
    EXPECT_TRUE(invariantsHold(1));
    if (row.expectSuccess) {
        EXPECT_EQ(status(), "success");
    }
    if (row.act) {
        EXPECT_TRUE(screenActDone) << "the person never got to " << row.act->control;
    }
    if (row.act && row.act->status) {
        EXPECT_EQ(status(), row.act->status);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, QrFaults, ::testing::ValuesIn(rows()),
                         [](const auto& info) { return info.param.name; });

// The application comes back to the foreground with the camera no longer
// allowed while the wallet payment's money is out: the request awaits its
// answer, or its answer was lost and the doubt's alert is up. The wallet
// takes the money; the camera waits, and the answer is the money's.
enum class MoneyAt { RequestOut, DoubtAlertUp };

struct ForegroundRow {
    MoneyAt at;
    GatewayFault fault;
    CaptureAuthorizationStatus camera;
    std::string name;
};

void PrintTo(const ForegroundRow& row, std::ostream* os) {
    *os << row.name;
}

std::vector<ForegroundRow> foregroundRows() {
    using Camera = CaptureAuthorizationStatus;
    // A denied camera's alert, over the doubt's, would fail the payment on
    // its OK; with the request out the alert waits behind the money.
    return {
        {MoneyAt::RequestOut, GatewayFault::None, Camera::Restricted,
         "Wallet_Foreground_CameraRestricted_RequestOut_Paid"},
        {MoneyAt::RequestOut, GatewayFault::CloseBeforeReply, Camera::Restricted,
         "Wallet_Foreground_CameraRestricted_RequestOut_Lost_InquiryCaptured"},
        {MoneyAt::DoubtAlertUp, GatewayFault::CloseBeforeReply, Camera::Restricted,
         "Wallet_Foreground_CameraRestricted_DoubtAlertUp_Lost_InquiryCaptured"},
        {MoneyAt::DoubtAlertUp, GatewayFault::CloseBeforeReply, Camera::Denied,
         "Wallet_Foreground_CameraDenied_DoubtAlertUp_Lost_InquiryCaptured"},
    };
}

class QrForeground : public QrRig, public ::testing::WithParamInterface<ForegroundRow> {
protected:
    void returnToForeground() {
        returned = true;
        CameraAuthorization::shared().setStatus(GetParam().camera);
        NotificationCenter::defaultCenter().post(Application::didBecomeActiveNotification);
    }
    void onWatch() override {
        if (GetParam().at == MoneyAt::DoubtAlertUp && !returned && doubtShown())
            returnToForeground();
    }
    // The person leaves the doubt's alert for the application's return.
    bool personHeld() const override {
        return (GetParam().at == MoneyAt::DoubtAlertUp && !returned && doubtShown()) ||
               QrRig::personHeld();
    }
    bool doubtShown() const {
        return sent(Command::MultiCodePayment) == 1 &&
               screenNow().startsWith(QLatin1String("AlertController"));
    }

    bool returned = false;
};

TEST_P(QrForeground, TheMoneysAnswerStands) {
    const ForegroundRow& row = GetParam();
    std::function<void()> atRequest;
    if (row.at == MoneyAt::RequestOut)
        atRequest = [this] {
            returnToForeground();
        };
    injectAt(Command::MultiCodePayment, 1, row.fault,
             row.fault == GatewayFault::None ? std::nullopt
                                             : std::optional(InquiryAnswer::Captured),
             atRequest);
    pay(std::nullopt);
    ASSERT_TRUE(endsWithOneAnswer());
    EXPECT_TRUE(returned) << "the application never came back while the money was out";
    EXPECT_TRUE(invariantsHold(1));
    EXPECT_EQ(status(), "success") << answer().toJson().toStdString();
    EXPECT_TRUE(moneyTaken());
    EXPECT_FALSE(gaveUp);
    EXPECT_EQ(sent(Command::MultiCodePayment), 1);
}

INSTANTIATE_TEST_SUITE_P(Table, QrForeground, ::testing::ValuesIn(foregroundRows()),
                         [](const auto& info) { return info.param.name; });

// The person opens the wallet choice while nothing stands; beneath it the
// application comes back to the foreground (once, or twice), or the camera's
// permission, asked for as the scene showed, is granted, and the customer
// holds the code up. Nothing reads the code while the choice covers the
// scene: the choice's Cancel cancels with nothing asked of the gateway, and
// its Back returns to the scene, which then pays with the code.
enum class Leave { Cancel, Back };

struct ChoiceRow {
    int foregrounds;
    bool permissionLate;
    Leave leave;
    GatewayFault fault;
    const char* status;
    QStringList requests;
    std::string name;
};

void PrintTo(const ChoiceRow& row, std::ostream* os) {
    *os << row.name;
}

std::vector<ChoiceRow> choiceRows() {
    const QStringList none;
    const QStringList paid{QString::fromStdString(nameOf(Command::MultiCodePayment))};
    const QStringList asked = paid + QStringList{QString::fromStdString(nameOf(Command::Inquiry))};
    using F = GatewayFault;
    return {
        {1, false, Leave::Cancel, F::None, "cancel", none, "Wallet_Choice_Foreground_Cancel"},
        {2, false, Leave::Cancel, F::None, "cancel", none, "Wallet_Choice_ForegroundTwice_Cancel"},
        {1, false, Leave::Back, F::None, "success", paid, "Wallet_Choice_Foreground_Back_Paid"},
        {2, false, Leave::Back, F::None, "success", paid,
         "Wallet_Choice_ForegroundTwice_Back_Paid"},
        // The code paid once the scene is back, its answer lost: the inquiry
        // finds the order captured.
        {1, false, Leave::Back, F::CloseBeforeReply, "success", asked,
         "Wallet_Choice_Foreground_Back_Lost_InquiryCaptured"},
        {0, true, Leave::Cancel, F::None, "cancel", none, "Wallet_Choice_CameraAllowed_Cancel"},
        {0, true, Leave::Back, F::None, "success", paid, "Wallet_Choice_CameraAllowed_Back_Paid"},
        {1, true, Leave::Cancel, F::None, "cancel", none,
         "Wallet_Choice_CameraAllowed_Foreground_Cancel"},
    };
}

class QrForegroundUnderChoice : public QrRig, public ::testing::WithParamInterface<ChoiceRow> {
protected:
    enum class Step { OpenChoice, ForegroundBeneath, LeaveChoice, Done };

    void SetUp() override {
        QrRig::SetUp();
        // The row holds the code up itself, once the choice covers the scene.
        shown = true;
        if (GetParam().permissionLate) {
            CameraAuthorization::shared().setStatus(CaptureAuthorizationStatus::NotDetermined);
            CameraAuthorization::shared().setHoldAnswers(true);
        }
    }
    void TearDown() override {
        CameraAuthorization::shared().setHoldAnswers(false);
        QrRig::TearDown();
    }
    // The scene on top, scanning; or asking for the camera's permission.
    bool sceneReady() {
        if (!GetParam().permissionLate)
            return scanning();
        return screenNow() == QLatin1String("PsReadQRPayment") &&
               CameraAuthorization::shared().heldRequestCount() > 0 && restedFor(kScreenShowsMs);
    }
    void onWatch() override {
        switch (step) {
        case Step::OpenChoice:
            if (sceneReady() && tapOnTop("buttonPaymentMethod"))
                step = Step::ForegroundBeneath;
            break;
        case Step::ForegroundBeneath:
            if (screenNow() == QLatin1String("PsPaymentMethodSelect") &&
                restedFor(kScreenShowsMs)) {
                if (GetParam().permissionLate)
                    CameraAuthorization::shared().answerHeldRequests(true);
                for (int i = 0; i < GetParam().foregrounds; ++i)
                    NotificationCenter::defaultCenter().post(
                        Application::didBecomeActiveNotification);
                showCode();
                flowMoved();
                step = Step::LeaveChoice;
            }
            break;
        case Step::LeaveChoice:
            // Whatever the code would bring about beneath the choice has had
            // its time.
            if (restedFor(kScreenShowsMs)) {
                readBeneath = phone->deliveredFrames() > framesBeforeChoice ||
                              sent(Command::MultiCodePayment) > 0;
                if (tapOnTop(GetParam().leave == Leave::Cancel ? "cancelButton" : "backButton"))
                    step = Step::Done;
            }
            break;
        case Step::Done:
            break;
        }
    }
    bool personHeld() const override { return step != Step::Done || QrRig::personHeld(); }

    bool tapOnTop(const char* name) {
        const int frames = phone->deliveredFrames();
        if (!QrRig::tapOnTop(name))
            return false;
        framesBeforeChoice = frames;
        return true;
    }

    Step step = Step::OpenChoice;
    int framesBeforeChoice = 0;
    bool readBeneath = false;
};

TEST_P(QrForegroundUnderChoice, NothingIsReadBeneathTheChoice) {
    const ChoiceRow& row = GetParam();
    if (row.fault != GatewayFault::None)
        injectAt(Command::MultiCodePayment, 1, row.fault, InquiryAnswer::Captured);
    pay(std::nullopt);
    ASSERT_TRUE(endsWithOneAnswer());
    EXPECT_TRUE(step == Step::Done) << "the person never left the choice";
    EXPECT_FALSE(readBeneath) << "the camera read the code beneath the choice";
    EXPECT_FALSE(gaveUp);
    EXPECT_TRUE(invariantsHold(1));
    EXPECT_EQ(status(), row.status) << answer().toJson().toStdString();
    EXPECT_EQ(errorCode(), "") << answer().toJson().toStdString();
    EXPECT_EQ(requests(), row.requests);
    EXPECT_EQ(moneyTaken(), row.status == std::string("success"));

    // The next payment, without the choice or a fault, pays with the code.
    step = Step::Done;
    expectTheNextPaymentPays();
}

INSTANTIATE_TEST_SUITE_P(Table, QrForegroundUnderChoice, ::testing::ValuesIn(choiceRows()),
                         [](const auto& info) { return info.param.name; });

// The person opens the wallet choice while nothing stands and closes it
// again, with its Back or with a method chosen and saved; then the
// application goes to the background, the camera stopped while it is away,
// and comes back with the camera allowed or no longer allowed; or the
// camera's permission, asked for as the scene showed, is granted only now.
// The choice gone, the scene does as it would had it never been opened: the
// camera starts and the code pays, or the restricted camera fails the
// payment (9008).
enum class Close { Back, Save };
enum class Then { AwayAndBack, AwayAndBackRestricted, CameraAllowed };

struct AfterChoiceRow {
    Close close;
    Then then;
    const char* status;
    const char* errorCode;
    std::string name;
};

void PrintTo(const AfterChoiceRow& row, std::ostream* os) {
    *os << row.name;
}

std::vector<AfterChoiceRow> afterChoiceRows() {
    std::vector<AfterChoiceRow> out;
    for (Close close : {Close::Back, Close::Save}) {
        const std::string closed =
            std::string("Wallet_ChoiceClosed_") + (close == Close::Back ? "Back" : "Saved");
        out.push_back({close, Then::AwayAndBack, "success", "", closed + "_AwayAndBack_Paid"});
        out.push_back({close, Then::AwayAndBackRestricted, "failure", "9008",
                       closed + "_AwayAndBack_CameraRestricted"});
        out.push_back({close, Then::CameraAllowed, "success", "", closed + "_CameraAllowed_Paid"});
    }
    return out;
}

class QrForegroundAfterChoice : public QrRig, public ::testing::WithParamInterface<AfterChoiceRow> {
protected:
    enum class Step { OpenChoice, CloseChoice, Then, Done };

    void SetUp() override {
        QrRig::SetUp();
        // The row holds the code up itself, once the choice has closed.
        shown = true;
        if (GetParam().then == Then::CameraAllowed) {
            CameraAuthorization::shared().setStatus(CaptureAuthorizationStatus::NotDetermined);
            CameraAuthorization::shared().setHoldAnswers(true);
        }
    }
    void TearDown() override {
        CameraAuthorization::shared().setHoldAnswers(false);
        QrRig::TearDown();
    }
    static PsReadQRPayment* scene() {
        BcSceneChangerController* changer = currentSceneChanger();
        return changer ? qobject_cast<PsReadQRPayment*>(changer->activeSceneViewController())
                       : nullptr;
    }
    // The scene on top and at rest: scanning, or asking for the camera's
    // permission.
    bool sceneAtRest() {
        if (screenNow() != QLatin1String("PsReadQRPayment") || !restedFor(kScreenShowsMs))
            return false;
        if (GetParam().then == Then::CameraAllowed)
            return CameraAuthorization::shared().heldRequestCount() > 0;
        return scanning();
    }
    void onWatch() override {
        switch (step) {
        case Step::OpenChoice:
            if (sceneAtRest() && tapOnTop("buttonPaymentMethod"))
                step = Step::CloseChoice;
            break;
        case Step::CloseChoice:
            if (screenNow() == QLatin1String("PsPaymentMethodSelect") &&
                restedFor(kScreenShowsMs) && closeChoice())
                step = Step::Then;
            break;
        case Step::Then:
            if (sceneAtRest()) {
                then();
                step = Step::Done;
            }
            break;
        case Step::Done:
            break;
        }
    }
    bool personHeld() const override { return step != Step::Done || QrRig::personHeld(); }

    // Back; or a method the choice does not tick yet, then Save.
    bool closeChoice() {
        if (GetParam().close == Close::Back)
            return tapOnTop("backButton");
        BcSceneChangerController* changer = currentSceneChanger();
        auto* choice = changer
                           ? qobject_cast<PsConditionSelect*>(changer->activeSceneViewController())
                           : nullptr;
        if (!choice)
            return false;
        const auto& items = choice->argument->items;
        const auto unticked = std::find_if(items.begin(), items.end(),
                                           [](const auto& item) { return !item->checked; });
        if (unticked == items.end())
            return false;
        tap(choice->tableView()->cellForRow(int(unticked - items.begin())));
        return tapOnTop("saveButton");
    }
    void then() {
        auto& center = NotificationCenter::defaultCenter();
        switch (GetParam().then) {
        case Then::AwayAndBack:
        case Then::AwayAndBackRestricted:
            center.post(Application::willResignActiveNotification);
            center.post(Application::didEnterBackgroundNotification);
            // The system stops the camera while the application is away.
            scene()->scanner().captureSession().stopRunning();
            if (GetParam().then == Then::AwayAndBackRestricted)
                CameraAuthorization::shared().setStatus(CaptureAuthorizationStatus::Restricted);
            center.post(Application::willEnterForegroundNotification);
            center.post(Application::didBecomeActiveNotification);
            break;
        case Then::CameraAllowed:
            CameraAuthorization::shared().answerHeldRequests(true);
            break;
        }
        showCode();
        flowMoved();
    }

    Step step = Step::OpenChoice;
};

TEST_P(QrForegroundAfterChoice, TheSceneDoesAsWithoutTheChoice) {
    const AfterChoiceRow& row = GetParam();
    pay(std::nullopt);
    ASSERT_TRUE(endsWithOneAnswer());
    EXPECT_TRUE(step == Step::Done) << "the choice never closed onto the scene";
    EXPECT_FALSE(gaveUp) << "the camera never started, nor was its restriction heard";
    EXPECT_TRUE(invariantsHold(1));
    EXPECT_EQ(status(), row.status) << answer().toJson().toStdString();
    EXPECT_EQ(errorCode(), row.errorCode) << answer().toJson().toStdString();
    const bool paid = row.status == std::string("success");
    EXPECT_EQ(requests(),
              paid ? QStringList{QString::fromStdString(nameOf(Command::MultiCodePayment))}
                   : QStringList{});
    EXPECT_EQ(moneyTaken(), paid);
    EXPECT_TRUE(hostScreenBack()) << "the payment left something on the host's window";

    // The next payment, without the choice, pays with the code.
    step = Step::Done;
    expectTheNextPaymentPays();
}

INSTANTIATE_TEST_SUITE_P(Table, QrForegroundAfterChoice, ::testing::ValuesIn(afterChoiceRows()),
                         [](const auto& info) { return info.param.name; });

// A code refused with 113 and an order number; the code, shown again, is paid
// once more: its answer lost, its inquiry unanswered and the person giving up
// on the inquiry's retry alert, the doubt is about that second order, which
// the gateway never numbered, and the answer names no order, not the refused
// code's. Or the second refused plainly with no order number: its refusal
// names none either. The person's Cancel names none of it: on the scene
// scanning again after the refusal (beside the control, the refusal with no
// order number). The next payment pays.
enum class Second {
    Lost,    // given up on the inquiry's retry alert
    Refused, // refused with no order number
    None,    // the person cancels on the scene scanning again
};

struct AgainRow {
    Second second;
    const char* status;
    const char* errorCode;
    const char* resultCode;
    std::string name;
    // The first refusal names its order; the control's names none.
    bool refusalNamesOrder = true;
    bool lost() const { return second == Second::Lost; }
};

void PrintTo(const AgainRow& row, std::ostream* os) {
    *os << row.name;
}

class QrCodeAgain : public QrRig, public ::testing::WithParamInterface<AgainRow> {
protected:
    void SetUp() override {
        QrRig::SetUp();
        const AgainRow& row = GetParam();
        const auto second = row.lost() ? *replyFor(GatewayFault::CloseBeforeReply)
                                       : *replyFor(GatewayFault::Refusal);
        sim::FakeGateway::Script refused = sim::walletPaymentScript(sim::WalletAnswer::Refused113);
        if (!row.refusalNamesOrder)
            refused = [](const sim::RecordedRequest&) {
                return sim::ScriptedReply::json(
                    {{"status", "failure"}, {"resultCode", "113"}, {"message", "Refused."}});
            };
        gateway.setCommandScript(
            Command::MultiCodePayment,
            [refused, second, paid = 0](const sim::RecordedRequest& r) mutable {
                return ++paid == 1 ? refused(r) : second;
            });
        gateway.setCommandScript(Command::Inquiry, [](const sim::RecordedRequest&) {
            return *replyFor(GatewayFault::CloseBeforeReply);
        });
    }
    void onWatch() override {
        // The person gives up on the inquiry's retry alert.
        if (GetParam().second == Second::Lost && !gaveUpAsking && retryAlertUp() &&
            restedFor(kScreenShowsMs)) {
            if (QWidget* giveUp = reachableControl(QStringLiteral("alertButton0")))
                gaveUpAsking = tap(giveUp);
        }
        // The customer puts the phone away at the refusal; the person
        // cancels on the scene scanning again.
        if (GetParam().second == Second::None && sent(Command::MultiCodePayment) == 1) {
            if (!phoneAway) {
                phoneAway = true;
                phone->show(sim::pictureWithCodes(QSize(1280, 720), {}));
            }
            if (!cancelled && scanning() && restedFor(kScreenShowsMs))
                cancelled = tapOnTop("buttonCancel");
        }
    }
    bool personHeld() const override { return retryAlertUp() || QrRig::personHeld(); }
    bool retryAlertUp() const {
        return !gaveUpAsking && sent(Command::Inquiry) > 0 &&
               screenNow().startsWith(QLatin1String("AlertController"));
    }
    // The order number the gateway's reply to the first code payment named.
    QString refusedOrder() const {
        for (const auto& r : gateway.requests())
            if (r.command == Command::MultiCodePayment)
                return QJsonDocument::fromJson(r.replyBody).object().value("orderID").toString();
        return {};
    }

    bool gaveUpAsking = false;
    bool phoneAway = false;
    bool cancelled = false;
};

TEST_P(QrCodeAgain, TheAnswerNamesNoRefusedCodesOrder) {
    const AgainRow& row = GetParam();
    pay(std::nullopt);
    ASSERT_TRUE(endsWithOneAnswer());
    EXPECT_FALSE(gaveUp);
    EXPECT_EQ(gaveUpAsking, row.second == Second::Lost);
    EXPECT_EQ(cancelled, row.second == Second::None);
    EXPECT_TRUE(invariantsHold(1));
    EXPECT_EQ(status(), row.status) << answer().toJson().toStdString();
    EXPECT_EQ(errorCode(), row.errorCode) << answer().toJson().toStdString();
    EXPECT_EQ(answer().text(ZorvResponseParam::resultCode()), row.resultCode);
    EXPECT_EQ(refusedOrder().isEmpty(), !row.refusalNamesOrder);
    EXPECT_FALSE(answer().contains(ZorvResponseParam::orderId()))
        << "the answer names the refused code's order";
    // Each code paid once, each with an order reference of its own.
    QStringList references;
    for (const auto& r : gateway.requests())
        if (r.command == Command::MultiCodePayment)
            references << r.json().value("orderReferenceID").toString();
    ASSERT_EQ(references.size(), row.second == Second::None ? 1 : 2);
    if (references.size() == 2) {
        EXPECT_NE(references.front(), references.back());
    }
    EXPECT_EQ(sent(Command::Inquiry), row.lost() ? 1 : 0);
    EXPECT_TRUE(hostScreenBack()) << "the payment left something on the host's window";

    answers.clear();
    gateway.setCommandScript(Command::MultiCodePayment, {});
    gateway.setCommandScript(Command::Inquiry, {});
    // The customer's phone up again, its code in view as the camera starts.
    showCode();
    shown = false;
    pay(std::nullopt);
    ASSERT_TRUE(runUntil([this] { return !answers.empty(); }, 20000))
        << "the next payment never answered";
    EXPECT_EQ(status(), "success") << answer().toJson().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Table, QrCodeAgain,
    ::testing::Values(AgainRow{Second::Lost, "failure", "9009", "",
                               "Wallet_Refused113_ThenLost_InquiryUnanswered_GivenUp"},
                      AgainRow{Second::Refused, "failure", "102", "102",
                               "Wallet_Refused113_ThenRefusedWithNoOrderNumber"},
                      AgainRow{Second::None, "cancel", "", "",
                               "Wallet_Refused113_ThenCancelOnTheScene"},
                      AgainRow{Second::None, "cancel", "", "",
                               "Wallet_Refused113WithNoOrder_ThenCancelOnTheScene", false}),
    [](const auto& info) { return info.param.name; });

} // namespace
} // namespace zorv::test
