// The person's Cancel, Back or switch of input while a code payment's or a
// member accrual's order inquiry is out, with the wait overlay gone: the
// request's answer was lost, the lost answer's alert sent the inquiry, and
// another public call made beside the payment answered first, its reply
// closing the one wait overlay there is. Then the person taps; then the
// inquiry tells whether the order was captured. Nothing answers before the
// inquiry's verdict: captured, the payment succeeds whatever the person
// tapped; nothing taken (no order, or the order cancelled), a kept Cancel
// ends it cancelled; an order authorised and not captured, and Back or the
// switch, which waited, leave the verdict's own ending.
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

#include <QTest>
#include <QUuid>

namespace zorv::test {
namespace {

using Command = TransactionCommandType;
using K = ZorvRequestParam;
using R = ZorvResponseParam;

enum class Act { Cancel, Back, Switch };

const char* nameOf(Act act) {
    return act == Act::Cancel ? "Cancel" : act == Act::Back ? "Back" : "Switch";
}

// A payment whose own scene sends the request that decides the money.
struct Flow {
    const char* name;
    const char* profile; // what the MP200 plays (the member card scene waits)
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
     {Act::Cancel, Act::Back}},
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

struct Row {
    int flow;
    Act act;
    Verdict verdict;
    int call;
    std::string name;
};

void PrintTo(const Row& row, std::ostream* os) {
    *os << row.name;
}

std::vector<Row> rows() {
    std::vector<Row> out;
    // The other call's kind only decides which reply closes the overlay:
    // the rows take turns with them.
    int call = 0;
    for (int flow = 0; flow < int(std::size(kFlows)); ++flow)
        for (Act act : kFlows[flow].acts) {
            // Only a kept Cancel reads more than captured or not.
            std::vector<Verdict> verdicts{Verdict::Captured, Verdict::Cancelled};
            if (act == Act::Cancel)
                verdicts.insert(verdicts.end(), {Verdict::NoOrder, Verdict::Authorised});
            for (Verdict verdict : verdicts) {
                const int other = kInquiryOtherCalls[call++ % int(std::size(kInquiryOtherCalls))];
                out.push_back({flow, act, verdict, other,
                               std::string(kFlows[flow].name) + "_" + nameOf(act) + "_" +
                                   kOtherCalls[other].name + "Answered_Inquiry" + nameOf(verdict)});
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

class PersonWhileInquiryOut : public FaultRig, public ::testing::WithParamInterface<Row> {
protected:
    void SetUp() override {
        FaultRig::SetUp();
        resetMp200Link();
        ASSERT_TRUE(reader.listen(QStringLiteral("zorv-inquiry-out-") +
                                  QUuid::createUuid().toString(QUuid::Id128)));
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
        PmTransactionEntity::instance().mp200TransactionObject.reset();
        resetMp200Link();
    }

    const Flow& flow() const { return kFlows[GetParam().flow]; }
    const OtherCall& other() const { return kOtherCalls[GetParam().call]; }

    bool personHeld() const override { return inquiryHeld || FaultRig::personHeld(); }

    static ViewController* activeScene() {
        BcSceneChangerController* changer = currentSceneChanger();
        return changer ? changer->activeSceneViewController() : nullptr;
    }
    // The flow's scene on top, the overlay gone and nothing moving: what the
    // person sees once the other call's reply has closed the overlay.
    bool sceneOpenToTaps() const {
        BcSceneChangerController* changer = currentSceneChanger();
        ViewController* scene = activeScene();
        return scene && changer && !changer->isAnimating() &&
               QByteArray(scene->metaObject()->className()) ==
                   QByteArray("zorv::") + flow().scene &&
               !isNetworkOverlayShown() && Animator::runningCount() == 0 &&
               !Application::shared().isIgnoringInteractionEvents();
    }
    const char* actControl() const {
        switch (GetParam().act) {
        case Act::Cancel:
            return "buttonCancel";
        case Act::Back:
            return "buttonBack";
        case Act::Switch:
            break;
        }
        return flow().switchControl;
    }

    // As the inquiry reaches the gateway: the other call answers first and
    // closes the overlay, the person taps, and the flow comes to rest before
    // the inquiry's reply goes out.
    void whileInquiryOut() {
        inquiryHeld = true;
        ZorvRequestDictionary request;
        for (const auto& [key, value] : other().request)
            request.insert(key(), value);
        (handler.get()->*other().call)(
            header("ctMP200"), request,
            [this](const ZorvResponseDictionary& r) { otherAnswers.push_back(r); });
        overlayGone = runUntil([this] { return !otherAnswers.empty() && sceneOpenToTaps(); });
        if (overlayGone)
            if (ViewController* scene = activeScene())
                if (QWidget* control =
                        scene->view()->findChild<QWidget*>(QString::fromLatin1(actControl()));
                    control && control->isVisible() && control->isEnabled()) {
                    tapped = true;
                    tap(control);
                }
        flowMoved();
        runUntil([this] { return !answers.empty() || restedFor(kScreenShowsMs); });
        answeredBeforeVerdict = !answers.empty();
        sceneAfterTap = activeScene() ? activeScene()->metaObject()->className() : "";
        inquiryHeld = false;
    }

    ZorvRequestDictionary paymentRequest() const {
        ZorvRequestDictionary request;
        request.insert(K::amount(), flow().amount);
        request.insert(K::paymentMethodCode(), flow().method);
        request.insert(K::inputAmountView(), "1");
        request.insert(K::completeView(), "0");
        return request;
    }

    void pay() {
        QString error;
        auto card = sim::CardProfile::named(flow().profile, &error);
        ASSERT_TRUE(card) << error.toStdString();
        player = std::make_unique<sim::CardProfilePlayer>(*card, reader, gateway);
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
        // The request's answer is lost; the inquiry its alert sends waits
        // for the person.
        gateway.setFault([this, seen = 0, asked = false](const sim::RecordedRequest& r) mutable
                         -> std::optional<sim::ScriptedReply> {
            if (r.command == flow().money && ++seen == 1)
                return sim::ScriptedReply::endWith(sim::ScriptedReply::Ending::Close);
            if (r.command == Command::Inquiry && !std::exchange(asked, true)) {
                whileInquiryOut();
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
        plugInMp200(reader, "SN-INQUIRY-OUT");
        readerActivity = [this] {
            return int(reader.received().size());
        };
        startDriver({true, flow().taps, {}, {}});
        handler = std::make_unique<ZorvHandler>();
        handler->startPayment(header("ctMP200"), paymentRequest(), collect());
    }

    // Once the payment has answered, the same payment again, without a
    // fault, succeeds.
    void expectTheNextPaymentRuns() {
        answers.clear();
        gateway.setFault({});
        startDriver({true, flow().taps, {}, {}});
        handler->startPayment(header("ctMP200"), paymentRequest(), collect());
        ASSERT_TRUE(runUntil([this] { return !answers.empty(); }, 20000))
            << "the next payment never answered";
        EXPECT_EQ(status(), "success") << answer().toJson().toStdString();
    }

    sim::Mp200Simulator reader;
    std::unique_ptr<sim::CardProfilePlayer> player;
    std::shared_ptr<StillFrameSource> camera;
    bool inquiryHeld = false;
    bool overlayGone = false;
    bool tapped = false;
    bool answeredBeforeVerdict = false;
    std::string sceneAfterTap;
    std::vector<ZorvResponseDictionary> otherAnswers;
};

TEST_P(PersonWhileInquiryOut, TheInquirysVerdictDecides) {
    const Row& row = GetParam();
    pay();
    ASSERT_TRUE(endsWithOneAnswer());
    ASSERT_TRUE(overlayGone) << "the other call's reply never left the scene open to taps";
    ASSERT_TRUE(tapped) << "the person found no " << actControl();
    EXPECT_FALSE(gaveUp);
    EXPECT_FALSE(answeredBeforeVerdict)
        << "answered while the inquiry was out: " << answer().toJson().toStdString();
    // Back and the switch wait: the scene stays for the inquiry's reply.
    EXPECT_EQ(sceneAfterTap, std::string("zorv::") + flow().scene);
    EXPECT_TRUE(invariantsHold(1));
    EXPECT_EQ(sent(flow().money), 1);
    EXPECT_EQ(sent(Command::Inquiry), 1);
    // Captured, the money is taken whatever the person tapped; with nothing
    // taken, a kept Cancel is the ending; an order that may stand, or Back
    // and the switch, which waited, leave the inquiry's own ending.
    if (row.verdict == Verdict::Captured) {
        EXPECT_EQ(status(), "success") << answer().toJson().toStdString();
        EXPECT_TRUE(moneyTaken());
    } else if (row.act == Act::Cancel && row.verdict != Verdict::Authorised) {
        EXPECT_EQ(status(), "cancel") << answer().toJson().toStdString();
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

INSTANTIATE_TEST_SUITE_P(Table, PersonWhileInquiryOut, ::testing::ValuesIn(rows()),
                         [](const auto& info) { return info.param.name; });

} // namespace
} // namespace zorv::test
