// The person's Cancel, Back, switch of input or wallet choice while a code
// payment's or a member accrual's order inquiry is out, with the wait overlay
// gone: the request's answer was lost, the lost answer's alert sent the
// inquiry, and another public call made beside the payment answered first,
// its reply closing the one wait overlay there is. Then the person taps; then
// the inquiry tells whether the order was captured. Nothing answers before
// the inquiry's verdict: captured, the payment succeeds whatever the person
// tapped; nothing taken (no order, or the order cancelled), a kept Cancel
// ends it cancelled; an order authorised and not captured, and Back, the
// switch or the choice, which waited, leave the verdict's own ending.
//
// The same taps while the code payment or the accrual itself is held at the
// gateway: its own answer is the ending, a kept Cancel's as well.
//
// The member-card scene does the same on both readers, with one difference:
// a Cancel there does not end the payment cancelled, and the inquiry's
// verdict is the answer whatever it finds.
#include "FaultRig.h"
#include "OtherCalls.h"

#include "model/PmPaymentConfigEntity.h"
#include "model/PmTransactionEntity.h"
#include "platform/accessory/AccessoryManager.h"
#include "platform/capture/CameraAuthorization.h"
#include "platform/capture/CaptureDevice.h"
#include "platform/capture/FrameSource.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Application.h"
#include "platform/ui/ViewController.h"
#include "reader/ipos-adapter/PcCardReaderiPosController.h"
#include "scenes/framework/BcSceneChangerController.h"
#include "scenes/framework/PsApplicationViewController.h"
#include "scenes/mileage-qr/BarcodeType.h"
#include "scenes/payment/EntryFixture.h"
#include "sim/camera/CodePictures.h"
#include "sim/cards/CardProfile.h"
#include "sim/gateway/CommandReplies.h"
#include "sim/gateway/ConfigReplies.h"
#include "sim/gateway/MileageScripts.h"
#include "sim/mp200/Mp200Simulator.h"
#include "support/TestSupport.h"
#include "support/ipos/IPosAudioRig.h"

#include <QApplication>
#include <QTest>
#include <QUuid>

namespace zorv::test {
namespace {

using Command = TransactionCommandType;
using K = ZorvRequestParam;
using R = ZorvResponseParam;

// The two Choice acts tap the payment-method button, then Cancel or Back on
// whatever is on top after it: the wallet choice, or the scene if it waited.
enum class Act { Cancel, Back, Switch, ChoiceThenCancel, ChoiceThenBack };

const char* nameOf(Act act) {
    static const char* const names[] = {"Cancel", "Back", "Switch", "Choice_Cancel", "Choice_Back"};
    return names[int(act)];
}

// Which of the scene's requests the gateway holds while the person taps.
enum class Held { Inquiry, Request };

// A payment whose own scene sends the request that decides the money.
struct Flow {
    const char* name;
    // What the reader plays: the MP200's profile (where its member card
    // scene waits), or the iPos card's.
    const char* profile;
    const char* config;
    const char* amount;
    const char* method;
    // Controls the person taps first to reach the scene.
    QStringList taps;
    // Shown to the back camera; null: no camera.
    const char* code;
    Command money;
    const char* scene;
    // What the person taps there while the inquiry is out.
    std::vector<Act> acts;
    // The control that switches to another way of giving the member.
    const char* switchControl = nullptr;
    // The payment runs on the iPos reader behind the jack, not the MP200.
    bool onIpos = false;
    // A Cancel kept while the inquiry is out ends the payment cancelled when
    // nothing was taken.
    bool cancelEndsCancelled = true;
};

const Flow kFlows[] = {
    {"Wallet",
     "chip-approved",
     "multiCode",
     "1500",
     "Z01",
     {"inputDescription=Coffee", "payButton"},
     "PAYCODE-0001",
     Command::MultiCodePayment,
     "PsReadQRPayment",
     {Act::Cancel, Act::Back, Act::ChoiceThenCancel, Act::ChoiceThenBack}},
    // The typed number of another airline: its scene offers no other input.
    {"MemberTyped",
     "mileage-waiting",
     "mileage",
     "2000",
     "A02",
     {"payButton", "inputMemberNumber=AB12CD34", "payButton"},
     nullptr,
     Command::MileAccural,
     "PsReadMenbersNumberManual",
     {Act::Cancel, Act::Back}},
    {"MemberTypedAna",
     "mileage-waiting",
     "mileage",
     "2000",
     "A01",
     {"payButton", "buttonManualInput", "inputMemberNumber=4021987650", "payButton"},
     nullptr,
     Command::MileAccural,
     "PsReadMenbersNumberManual",
     {Act::Switch},
     "buttonQRCode"},
    {"MemberCamera",
     "mileage-waiting",
     "mileage",
     "2000",
     "A01",
     {"payButton", "buttonQRCode"},
     sim::kMemberNumber,
     Command::MileAccural,
     "PsReadMenbersNumberQr",
     {Act::Cancel, Act::Back, Act::Switch},
     "buttonManualInput"},
};

// The member card swiped on either reader. Its scene offers the typed number
// and the camera: one flow switches to each.
Flow memberCard(const char* name, const char* profile, bool onIpos, std::vector<Act> acts,
                const char* switchControl) {
    return {name,
            profile,
            "mileage",
            "2000",
            "A01",
            {"payButton"},
            nullptr,
            Command::MileAccural,
            "PsReadMenbersNumberCard",
            std::move(acts),
            switchControl,
            onIpos,
            false};
}

const std::vector<Flow>& flows() {
    static const std::vector<Flow> all = [] {
        std::vector<Flow> out(std::begin(kFlows), std::end(kFlows));
        const struct {
            const char* name;
            const char* toCamera;
            const char* profile;
            bool onIpos;
        } readers[] = {{"MemberCardMp200", "MemberCardMp200ToCamera", "mileage-jis2", false},
                       {"MemberCardIpos", "MemberCardIposToCamera", "member-jis2", true}};
        for (const auto& r : readers) {
            out.push_back(memberCard(r.name, r.profile, r.onIpos,
                                     {Act::Cancel, Act::Back, Act::Switch}, "buttonManualInput"));
            out.push_back(
                memberCard(r.toCamera, r.profile, r.onIpos, {Act::Switch}, "buttonQRCode"));
        }
        return out;
    }();
    return all;
}

// The calls made beside the payment, taking turns: each sends one request
// the gateway refuses, so none moves money of its own.
const int kInquiryOtherCalls[] = {otherCallIndex("Refund"), otherCallIndex("Cancel"),
                                  otherCallIndex("Receipt"), otherCallIndex("Report"),
                                  otherCallIndex("PointCard")};

// What the inquiry finds: the order captured; processed to its cancel; no
// order at all; or authorised and not captured, which may still stand.
enum class Verdict { Captured, Cancelled, NoOrder, Authorised };

const char* nameOf(Verdict verdict) {
    static const char* const names[] = {"Captured", "Cancelled", "NoOrder", "Authorised"};
    return names[int(verdict)];
}

using Camera = CaptureAuthorizationStatus;

struct Row {
    int flow;
    Act act;
    Verdict verdict;
    int call;
    std::string name;
    Held held = Held::Inquiry;
    // What the camera's permission has become by the time the person leaves
    // the wallet choice.
    Camera camera = Camera::Authorized;
    // The first code is refused 113 with an order number of its own; the
    // code read again is the one whose answer is lost. No answer names the
    // refused code's order.
    bool refusedFirst = false;
};

void PrintTo(const Row& row, std::ostream* os) {
    *os << row.name;
}

std::vector<Row> rows() {
    std::vector<Row> out;
    // The other call's kind only decides which reply closes the overlay:
    // the rows take turns with them.
    int call = 0;
    const auto nextCall = [&call] {
        return kInquiryOtherCalls[call++ % int(std::size(kInquiryOtherCalls))];
    };
    for (int flow = 0; flow < int(flows().size()); ++flow)
        for (Act act : flows()[flow].acts) {
            // Only a kept Cancel reads more than captured or not.
            std::vector<Verdict> verdicts{Verdict::Captured, Verdict::Cancelled};
            if (act == Act::Cancel || act == Act::ChoiceThenCancel)
                verdicts.insert(verdicts.end(), {Verdict::NoOrder, Verdict::Authorised});
            // Leaving the choice checks the camera again: allowed, or no
            // longer, which fails the payment unless the money decides first.
            std::vector<Camera> cameras{Camera::Authorized};
            if (act == Act::ChoiceThenBack)
                cameras = {Camera::Restricted, Camera::Denied};
            for (Camera camera : cameras)
                for (Verdict verdict : verdicts) {
                    const int other = nextCall();
                    std::string name = std::string(flows()[flow].name) + "_" + nameOf(act) + "_";
                    if (camera == Camera::Restricted)
                        name += "CameraRestricted_";
                    else if (camera == Camera::Denied)
                        name += "CameraDenied_";
                    out.push_back(
                        {flow, act, verdict, other,
                         name + kOtherCalls[other].name + "Answered_Inquiry" + nameOf(verdict),
                         Held::Inquiry, camera});
                }
            // A code refused before the lost one: a kept Cancel, the inquiry
            // finding no order, ends cancelled naming neither order.
            if (flows()[flow].money == Command::MultiCodePayment && act == Act::Cancel) {
                const int other = nextCall();
                out.push_back({flow, act, Verdict::NoOrder, other,
                               std::string(flows()[flow].name) + "_Refused113_ThenLost_Cancel_" +
                                   kOtherCalls[other].name + "Answered_InquiryNoOrder",
                               Held::Inquiry, Camera::Authorized, true});
            }
            // The request itself held: its answer (paid, credited) decides.
            if (act != Act::ChoiceThenBack) {
                const int other = nextCall();
                out.push_back({flow, act, Verdict::Captured, other,
                               std::string(flows()[flow].name) + "_" + nameOf(act) + "_" +
                                   kOtherCalls[other].name + "Answered_RequestHeld_Paid",
                               Held::Request});
            }
        }
    return out;
}

sim::ScriptedReply inquiryReply(Verdict verdict, const QJsonObject& request) {
    QJsonObject reply = sim::defaultReply(Command::Inquiry, request);
    QJsonObject order = reply.value("orderInfo").toObject();
    switch (verdict) {
    case Verdict::Captured:
        break;
    case Verdict::Cancelled:
        order.insert("orderStatus", "cancel");
        break;
    case Verdict::NoOrder:
        reply.remove("orderInfo");
        return sim::ScriptedReply::json(reply);
    case Verdict::Authorised:
        order.insert("orderStatus", "auth");
        break;
    }
    reply.insert("orderInfo", order);
    return sim::ScriptedReply::json(reply);
}

class PersonWhileMoneyOut : public FaultRig, public ::testing::WithParamInterface<Row> {
protected:
    void SetUp() override {
        FaultRig::SetUp();
        if (flow().onIpos) {
            ASSERT_TRUE(useIposReader());
        } else {
            resetMp200Link();
            ASSERT_TRUE(reader.listen(QStringLiteral("zorv-inquiry-out-") +
                                      QUuid::createUuid().toString(QUuid::Id128)));
        }
        const sim::ScriptedReply refusal = sim::ScriptedReply::json(
            {{"status", "failure"}, {"resultCode", kOtherRefusal}, {"message", "Not now."}});
        for (const int call : kInquiryOtherCalls)
            gateway.setCommandScript(*kOtherCalls[call].command,
                                     [refusal](const sim::RecordedRequest&) { return refusal; });
    }
    void TearDown() override {
        player.reset();
        FaultRig::TearDown();
        CaptureDevice::setStillCameras({});
        PmPaymentConfigEntity::instance().reset();
        gateway.setCommandScript(Command::MileAccural, {});
        if (flow().onIpos) {
            leaveIposReader();
        } else {
            PmTransactionEntity::instance().mp200TransactionObject.reset();
            resetMp200Link();
        }
    }

    const Flow& flow() const { return flows()[GetParam().flow]; }
    const char* readerHeader() const { return flow().onIpos ? "iPOS" : "ctMP200"; }
    const OtherCall& other() const { return kOtherCalls[GetParam().call]; }

    bool personHeld() const override { return requestHeld || FaultRig::personHeld(); }

    static ViewController* activeScene() {
        BcSceneChangerController* changer = currentSceneChanger();
        return changer ? changer->activeSceneViewController() : nullptr;
    }
    // The flow's scene on top, the overlay gone and nothing moving: what the
    // person sees once the other call's reply has closed the overlay. With
    // the request itself out, the application holds input back: the
    // person's taps come to nothing unless the scene waits as well.
    bool sceneOpenToTaps() const {
        BcSceneChangerController* changer = currentSceneChanger();
        ViewController* scene = activeScene();
        return scene && changer && !changer->isAnimating() &&
               QByteArray(scene->metaObject()->className()) ==
                   QByteArray("zorv::") + flow().scene &&
               !isNetworkOverlayShown() && Animator::runningCount() == 0 &&
               (GetParam().held == Held::Request ||
                !Application::shared().isIgnoringInteractionEvents());
    }
    // The controls the person taps in turn; each tap goes to the first of
    // its names within reach (the wallet choice's, else the scene's).
    std::vector<QStringList> actControls() const {
        switch (GetParam().act) {
        case Act::Cancel:
            return {{"buttonCancel"}};
        case Act::Back:
            return {{"buttonBack"}};
        case Act::Switch:
            return {{flow().switchControl}};
        case Act::ChoiceThenCancel:
            return {{"buttonPaymentMethod"}, {"cancelButton", "buttonCancel"}};
        case Act::ChoiceThenBack:
            return {{"buttonPaymentMethod"}, {"backButton", "buttonBack"}};
        }
        return {};
    }

    bool tapWithinReach(const QStringList& names) {
        for (const QString& name : names)
            if (QWidget* control = reachableControl(name)) {
                tap(control);
                flowMoved();
                return true;
            }
        return false;
    }
    // Nothing moves, and the iPos reader is not being reset: a switch taken
    // would push its scene once the reset is over.
    bool settled() {
        BcSceneChangerController* changer = currentSceneChanger();
        return (!changer || !changer->isAnimating()) && Animator::runningCount() == 0 &&
               restedFor(kScreenShowsMs) &&
               !(flow().onIpos && PcCardReaderiPosController::instance().isResetting());
    }

    // As the held request reaches the gateway: the other call answers first
    // and closes the overlay, the person taps, and the flow comes to rest
    // before the request's reply goes out.
    void whileRequestHeld() {
        requestHeld = true;
        ZorvRequestDictionary request;
        for (const auto& [key, value] : other().request)
            request.insert(key(), value);
        (handler.get()->*other().call)(
            header(readerHeader()), request,
            [this](const ZorvResponseDictionary& r) { otherAnswers.push_back(r); });
        overlayGone = runUntil([this] { return !otherAnswers.empty() && sceneOpenToTaps(); });
        if (overlayGone) {
            tapped = true;
            for (const QStringList& names : actControls()) {
                // The choice's check of the camera on the way back finds it
                // no longer allowed.
                if (names.contains("backButton"))
                    CameraAuthorization::shared().setStatus(GetParam().camera);
                tapped = tapped && tapWithinReach(names);
                runUntil([this] { return !answers.empty() || settled(); });
            }
            // The camera's alert, where one came up, is tapped away.
            if (GetParam().camera == Camera::Denied && tapWithinReach({"alertButton0"}))
                runUntil([this] { return !answers.empty() || settled(); });
        }
        flowMoved();
        runUntil([this] { return !answers.empty() || settled(); });
        answeredBeforeVerdict = !answers.empty();
        sceneAfterTap = activeScene() ? activeScene()->metaObject()->className() : "";
        requestHeld = false;
    }

    ZorvRequestDictionary paymentRequest() const {
        ZorvRequestDictionary request;
        request.insert(K::amount(), flow().amount);
        request.insert(K::paymentMethodCode(), flow().method);
        request.insert(K::inputAmountView(), "1");
        request.insert(K::completeView(), "0");
        return request;
    }

    // The card at the reader for the flow's payment.
    void presentCard() {
        if (flow().onIpos) {
            sim::TradeTerms terms = IPosAudioRig::anyTime();
            terms.amount = flow().amount;
            IPosAudioRig::shared().present(sim::cardProfile(flow().profile), terms);
            IPosAudioRig::shared().plug();
            readerActivity = [] {
                return IPosAudioRig::shared().reader().receivedCount();
            };
            return;
        }
        QString error;
        auto card = sim::CardProfile::named(flow().profile, &error);
        ASSERT_TRUE(card) << error.toStdString();
        player = std::make_unique<sim::CardProfilePlayer>(*card, reader, gateway);
    }

    void pay() {
        presentCard();
        gateway.setCommandScript(Command::Config, sim::configScript(flow().config));
        gateway.setCommandScript(Command::MileAccural,
                                 sim::mileAccrualScript(sim::MileageAnswer::Credited));
        if (flow().code) {
            BarcodeTypes::resetAvailableTypesForTesting();
            camera = std::make_shared<StillFrameSource>();
            camera->show(sim::pictureWithCodes(
                QSize(1280, 720),
                {{MetadataObjectType::QRCode, flow().code, {0.38, 0.3, 0.24, 0.4}}}));
            camera->setRepeatInterval(250);
            CaptureDevice::setStillCameras(
                {CaptureDevice::makeStillCamera("back", CaptureDevicePosition::Back, camera)});
            CameraAuthorization::shared().setStatus(CaptureAuthorizationStatus::Authorized);
        }
        // The request's answer is lost and the inquiry its alert sends waits
        // for the person; or the request itself waits, and is then paid.
        gateway.setFault(
            [this, refusals = 0, seen = 0, asked = false](
                const sim::RecordedRequest& r) mutable -> std::optional<sim::ScriptedReply> {
                if (r.command == flow().money && GetParam().refusedFirst && ++refusals == 1)
                    return sim::ScriptedReply::json({{"status", "failure"},
                                                     {"resultCode", "113"},
                                                     {"orderID", "OD113"},
                                                     {"message", "Refused."}});
                if (r.command == flow().money && ++seen == 1) {
                    if (GetParam().held == Held::Inquiry)
                        return sim::ScriptedReply::endWith(sim::ScriptedReply::Ending::Close);
                    whileRequestHeld();
                    return std::nullopt;
                }
                if (r.command == Command::Inquiry && !std::exchange(asked, true)) {
                    whileRequestHeld();
                    return inquiryReply(GetParam().verdict, r.json());
                }
                return std::nullopt;
            });
        // The cardholder goes on at the reader whenever it waits.
        setOnWatch([this] {
            if (player && player->paused()) {
                player->release();
                flowMoved();
            }
        });
        if (!flow().onIpos) {
            plugInMp200(reader, "SN-INQUIRY-OUT");
            readerActivity = [this] {
                return int(reader.received().size());
            };
        }
        startDriver({true, flow().taps, {}, {}});
        handler = std::make_unique<ZorvHandler>();
        handler->startPayment(header(readerHeader()), paymentRequest(), collect());
    }

    // Once the payment has answered, the same payment again, without a
    // fault, succeeds.
    void expectTheNextPaymentRuns() {
        answers.clear();
        gateway.setFault({});
        CameraAuthorization::shared().setStatus(Camera::Authorized);
        if (flow().onIpos)
            presentCard();
        startDriver({true, flow().taps, {}, {}});
        handler->startPayment(header(readerHeader()), paymentRequest(), collect());
        ASSERT_TRUE(runUntil([this] { return !answers.empty(); }, 20000))
            << "the next payment never answered";
        EXPECT_EQ(status(), "success") << answer().toJson().toStdString();
    }

    sim::Mp200Simulator reader;
    std::unique_ptr<sim::CardProfilePlayer> player;
    std::shared_ptr<StillFrameSource> camera;
    bool requestHeld = false;
    bool overlayGone = false;
    bool tapped = false;
    bool answeredBeforeVerdict = false;
    std::string sceneAfterTap;
    std::vector<ZorvResponseDictionary> otherAnswers;
};

TEST_P(PersonWhileMoneyOut, TheMoneysAnswerDecides) {
    const Row& row = GetParam();
    pay();
    ASSERT_TRUE(endsWithOneAnswer());
    ASSERT_TRUE(overlayGone) << "the other call's reply never left the scene open to taps";
    if (row.held == Held::Inquiry) {
        ASSERT_TRUE(tapped) << "the person found a control out of reach";
    } else {
        // While its own request is out the scene holds input back: no finger
        // reaches Cancel, Back, the switch or the choice, whatever the other
        // call's reply did to the overlay.
        EXPECT_FALSE(tapped) << "a finger reached a control while the request was out";
    }
    EXPECT_FALSE(gaveUp);
    EXPECT_FALSE(answeredBeforeVerdict)
        << "answered while the money was out: " << answer().toJson().toStdString();
    // Back, the switch and the choice wait: the scene stays for the reply.
    EXPECT_EQ(sceneAfterTap, std::string("zorv::") + flow().scene);
    EXPECT_TRUE(invariantsHold(1));
    // The payment's requests, in order: its one order, and the inquiry after
    // that same order where its answer was lost; nothing else goes out.
    QStringList expected{QString::fromStdString(zorv::test::nameOf(flow().money))};
    if (row.refusedFirst)
        expected.prepend(expected.front());
    if (row.held == Held::Inquiry)
        expected << QString::fromStdString(zorv::test::nameOf(Command::Inquiry));
    QStringList seen;
    QString order;
    for (const auto& r : gateway.requests()) {
        if (!r.command || *r.command == Command::Config || r.command == other().command)
            continue;
        const QString reference = r.json().value("orderReferenceID").toString();
        // The refused code's order is its own; the rest name the next one.
        if (order.isEmpty() || (row.refusedFirst && seen.size() == 1))
            order = reference;
        seen << QString::fromStdString(zorv::test::nameOf(*r.command));
        EXPECT_FALSE(reference.isEmpty()) << zorv::test::nameOf(*r.command) << " names no order";
        EXPECT_EQ(reference, order) << zorv::test::nameOf(*r.command) << " names another order";
    }
    EXPECT_EQ(seen, expected);
    // The request held is paid; captured, the money is taken whatever the
    // person tapped; with nothing taken, a kept Cancel is the ending; an
    // order that may stand, or Back, the switch and the choice, which
    // waited, leave the inquiry's own ending.
    if (row.held == Held::Request || row.verdict == Verdict::Captured) {
        EXPECT_EQ(status(), "success") << answer().toJson().toStdString();
        EXPECT_TRUE(moneyTaken());
    } else if ((row.act == Act::Cancel || row.act == Act::ChoiceThenCancel) &&
               row.verdict != Verdict::Authorised && flow().cancelEndsCancelled) {
        EXPECT_EQ(status(), "cancel") << answer().toJson().toStdString();
        // Nothing was taken: the refused code's order is not named.
        if (row.refusedFirst) {
            EXPECT_FALSE(answer().contains(R::orderId())) << answer().toJson().toStdString();
        }
    } else {
        EXPECT_EQ(status(), "failure") << answer().toJson().toStdString();
        EXPECT_EQ(errorCode(), "9010");
    }
    // The other call answered once, with the gateway's refusal.
    ASSERT_EQ(otherAnswers.size(), 1u);
    EXPECT_EQ(otherAnswers.front().text(R::errorCode()), kOtherRefusal)
        << otherAnswers.front().toJson().toStdString();

    expectTheNextPaymentRuns();
}

INSTANTIATE_TEST_SUITE_P(Table, PersonWhileMoneyOut, ::testing::ValuesIn(rows()),
                         [](const auto& info) { return info.param.name; });

} // namespace
} // namespace zorv::test
