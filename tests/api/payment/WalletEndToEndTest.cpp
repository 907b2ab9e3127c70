// Whole wallet payments through startPayment: the merchant's configuration
// offers the multi-code payment, the library's wallet scene reads a code the
// customer's phone shows to a still back camera, and the fake gateway
// answers. Each payment answers the host once.
#include "MerchantAccount.h"
#include "api/ZorvPayment.h"
#include "gateway/APIManager.h"
#include "gateway/BrCommunicator.h"
#include "model/PcLanguageManager.h"
#include "model/PmPaymentConfigEntity.h"
#include "model/PmTransactionEntity.h"
#include "platform/capture/CameraAuthorization.h"
#include "platform/capture/CaptureDevice.h"
#include "platform/capture/FrameSource.h"
#include "platform/foundation/StringTable.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/Window.h"
#include "scenes/card/CardScenes.h"
#include "scenes/framework/PcAlertControllerManager.h"
#include "scenes/framework/PsApplicationViewController.h"
#include "scenes/mileage-qr/BarcodeType.h"
#include "scenes/mileage-qr/PsReadQRPayment.h"
#include "scenes/mileage-qr/QRScenes.h"
#include "sim/camera/CodePictures.h"
#include "sim/gateway/ConfigReplies.h"
#include "sim/gateway/FakeGateway.h"
#include "sim/gateway/WalletScripts.h"
#include "support/Tap.h"
#include "support/TestSupport.h"
#include "zorv/ZorvHandler.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

using namespace zorv;
using namespace zorv::test;
using Command = TransactionCommandType;
using K = ZorvRequestParam;
using R = ZorvResponseParam;

namespace {

// The merchant's application while it takes no money.
class HostScene : public ViewController {
public:
    // hostScreenBack() recognises the scene by this name, so the two strings must stay equal.
    HostScene() { setObjectName(QStringLiteral("host")); }
};

// A payment goes through startWalletPayment(), holdUpOnTheWalletScene(), answerAlert() where an
// alert is expected, and oneAnswer(). The last three pump the event loop until their condition
// holds or time runs out, and return an AssertionResult so that the test can stop with a reason.
class WalletEndToEnd : public ::testing::Test {
protected:
    // The interface idiom, instant animation, still cameras, session timing and application window
    // set here outlive the fixture, so TearDown has to put each of them back. A new global setting
    // needs its counterpart there.
    void SetUp() override {
        Device::current().setUserInterfaceIdiom(UserInterfaceIdiom::Phone);
        PcLanguageManager::instance().setCurrentLanguage(LanguageTypeInApp::ENGLISH);
        Animator::setInstant(true);
        installCardScenes();
        installQRScenes();
        BarcodeTypes::resetAvailableTypesForTesting();
        phone = std::make_shared<StillFrameSource>();
        // Films the phone at a steady pace, as a camera does: a frame that
        // came while the scene was still setting up its scanner is followed
        // by another.
        phone->setRepeatInterval(200);
        CaptureDevice::setStillCameras(
            {CaptureDevice::makeStillCamera("back", CaptureDevicePosition::Back, phone)});
        CameraAuthorization::shared().setStatus(CaptureAuthorizationStatus::Authorized);
        // A lost answer is given up on quickly.
        APIManager::sharedSession().timing.requestTimeoutMs = 800;

        ASSERT_TRUE(gateway.listenPlain());
        gateway.setAccount(kUser, kPassword);
        gateway.setRefuseBadBodies(true);
        ASSERT_TRUE(gateway.pointLibraryHere(makeTempFolder(QStringLiteral("wallet-e2e"))));
        gateway.setCommandScript(Command::Config, sim::configScript(QStringLiteral("multiCode")));

        window = std::make_unique<Window>();
        Application::shared().setWindow(window.get());
        // This is the root before the payment starts, and the one hostScreenBack() expects to find
        // again, with no children, once the payment is over.
        window->setRootViewController(std::make_shared<HostScene>());
        window->makeKeyAndVisible();
        QApplication::setActiveWindow(window.get());
        drainEvents();
    }
    void TearDown() override {
        // The handler goes first, and the waits for alerts and animations follow while the window
        // they belong to still exists.
        handler.reset();
        EXPECT_TRUE(runUntil([] { return !PcAlertControllerManager::isShowingAlert(); }, 3000));
        EXPECT_TRUE(runUntil([] { return Animator::runningCount() == 0; }, 3000));
        // Covers the requests recorded since the last clearRequests(), whatever the test itself
        // was about.
        for (const auto& r : gateway.requests())
            EXPECT_TRUE(r.digestValid) << "digest refused for " << r.path.toStdString();
        window->setRootViewController(nullptr);
        // The application was given a plain pointer that owns nothing, so it must let go before
        // window.reset() destroys the window.
        Application::shared().setWindow(nullptr);
        Application::shared().setKeyWindow(nullptr);
        window.reset();
        drainEvents();
        CaptureDevice::setStillCameras({});
        // Assigning a fresh Timing restores all its fields, so a test may change others without
        // more work here.
        APIManager::sharedSession().timing = APIManager::Timing{};
        PmPaymentConfigEntity::instance().reset();
        PmTransactionEntity::instance().reset(false);
        Animator::setInstant(false);
        Device::current().setUserInterfaceIdiom(std::nullopt);
    }

    // Asks for 1,500 yen with the wallet left to the customer's code.
    void startWalletPayment() {
        ZorvRequestDictionary header;
        header.insert(K::userId(), kUser);
        header.insert(K::userPassword(), kPassword);
        header.insert(K::locale(), QStringLiteral("en"));
        header.insert(K::readerType(), QStringLiteral("ctMP200"));
        ZorvRequestDictionary request;
        request.insert(K::amount(), QStringLiteral("1500"));
        request.insert(K::paymentMethodCode(), QStringLiteral("Z01"));
        request.insert(K::completeView(), QStringLiteral("0"));
        // Kept in the fixture because the payment goes on after this function has returned. The
        // completion collects answers in a vector, not in a single slot, so that a duplicate can
        // be counted.
        handler = std::make_unique<ZorvHandler>();
        handler->startPayment(header, request,
                              [this](const ZorvResponseDictionary& r) { answers.push_back(r); });
    }

    // The wallet scene is up and its camera runs; the phone shows `code`.
    ::testing::AssertionResult holdUpOnTheWalletScene(const QString& code) {
        // The changer can still be null, and qobject_cast gives null for another scene, so both
        // simply mean "not yet". Being the active scene is not enough: the change of scenes must
        // have ended and the capture must be running before the code is held up.
        const bool scanning = runUntil([this] {
            BcSceneChangerController* changer = currentSceneChanger();
            auto* scene = changer
                              ? qobject_cast<PsReadQRPayment*>(changer->activeSceneViewController())
                              : nullptr;
            return scene && !changer->isAnimating() && scene->isCaptureRunning();
        });
        if (!scanning)
            return ::testing::AssertionFailure() << "the wallet scene never scanned";
        // The rectangle is in fractions of the picture and centres the code: 0.38 + 0.24 / 2 and
        // 0.3 + 0.4 / 2 are both 0.5. On 1280 by 720 that is a code area of about 307 by 288
        // pixels.
        phone->show(sim::pictureWithCodes(
            QSize(1280, 720), {{MetadataObjectType::QRCode, code, {0.38, 0.3, 0.24, 0.4}}}));
        return ::testing::AssertionSuccess();
    }

    // Waits for an alert saying `message`, then taps its button `title`.
    static ::testing::AssertionResult answerAlert(const QString& message, const QString& title) {
        // Looks the button up afresh at each call, so no pointer is kept while the event loop runs
        // and alerts may change. An alert with any other message counts as none, and the wait goes
        // on.
        const auto button = [&]() -> Button* {
            const auto alert = PcAlertControllerManager::instance().alertView();
            if (!alert || alert->message() != message)
                return nullptr;
            for (Button* b : alert->buttons())
                if (b->text() == title)
                    return b;
            return nullptr;
        };
        if (!runUntil([&] { return button() != nullptr; }, 6000))
            return ::testing::AssertionFailure() << "no alert \"" << message.toStdString()
                                                 << "\" with \"" << title.toStdString() << "\"";
        // The result is not checked: after 3 seconds the tap is sent anyway, and if it has no
        // effect, the missing answer is left for oneAnswer() to report.
        runUntil([] { return !Application::shared().isIgnoringInteractionEvents(); }, 3000);
        test::tap(button());
        return ::testing::AssertionSuccess();
    }

    ::testing::AssertionResult oneAnswer() {
        // The wait ends at the first answer; draining afterwards lets a queued second one arrive,
        // and the failure then reads "2 answers".
        if (!runUntil([this] { return !answers.empty(); }, 10000))
            return ::testing::AssertionFailure() << "no answer";
        drainEvents();
        if (answers.size() != 1)
            return ::testing::AssertionFailure() << answers.size() << " answers";
        return ::testing::AssertionSuccess();
    }

    // Keeps the order in which the gateway recorded the requests, and gives an empty list for a
    // command that was not sent.
    QList<QJsonObject> bodies(Command command) const {
        QList<QJsonObject> out;
        for (const auto& r : gateway.requests())
            if (r.command == command)
                out << r.json();
        return out;
    }

    // Waits for the host scene instead of looking once, since the payment's scenes may still be
    // closing when the answer arrives.
    bool hostScreenBack() const {
        return runUntil([this] {
            ViewController* root = window->rootViewController();
            return root && root->objectName() == QLatin1String("host") &&
                   root->childViewControllers().empty();
        });
    }

    // Looks the key up when called, so the text follows the language that SetUp chose, and the
    // alerts are compared with it.
    static QString text(const char* key) { return localizedString(QString::fromLatin1(key)); }

    sim::FakeGateway gateway;
    std::shared_ptr<StillFrameSource> phone;
    std::unique_ptr<Window> window;
    // Its completion writes to answers, which is declared later and therefore destroyed earlier.
    // TearDown resets the handler while answers still exists.
    std::unique_ptr<ZorvHandler> handler;
    std::vector<ZorvResponseDictionary> answers;
};

TEST_F(WalletEndToEnd, APaidCodeAnswersOnceWithTheWalletSaleKeys) {
    gateway.setCommandScript(Command::MultiCodePayment,
                             sim::walletPaymentScript(sim::WalletAnswer::Paid));
    startWalletPayment();
    ASSERT_TRUE(holdUpOnTheWalletScene(QStringLiteral("PAYCODE-0001")));
    ASSERT_TRUE(oneAnswer());

    // The phone repeats its frame every 200 ms, so the same code may be seen many times in one
    // payment. Exactly one request must still go out, because each further one would be another
    // charge.
    const auto sent = bodies(Command::MultiCodePayment);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].value("identityCode"), "PAYCODE-0001");
    EXPECT_EQ(sent[0].value("paymentMethodCode"), "Z01");
    EXPECT_EQ(sent[0].value("amount"), "1500");

    const ZorvResponseDictionary& r = answers.front();
    EXPECT_EQ(r.text(R::status()), "success") << r.toJson().toStdString();
    EXPECT_EQ(r.text(R::resultCode()), "000");
    // The wallet the gateway chose, not the code asked with.
    EXPECT_EQ(r.text(R::paymentMethodCode()), sim::kPaidWalletCode);
    EXPECT_EQ(r.text(R::paymentSource()), sim::kPaidWalletSource);
    // The amount stays the 1500 that was asked for; the discount of 100 is reported beside it and
    // not taken off.
    EXPECT_EQ(r.text(R::amount()), "1500");
    EXPECT_EQ(r.text(R::discountAmount()), "100");
    EXPECT_EQ(r.text(R::centerMerchantName()), "Zorv Coffee");
    EXPECT_EQ(r.text(R::centerTradeId()), "TRD-5501");
    // Compared with the request that was sent, because the reference is made during the payment
    // and the test cannot know it beforehand.
    EXPECT_EQ(r.text(R::orderReferenceId()), sent[0].value("orderReferenceID").toString());
    EXPECT_FALSE(r.text(R::orderId()).isEmpty());
    // A wallet sale carries no card's keys and, outside the one wallet that
    // settles abroad, no settlement.
    for (const R* absent : {&R::cardNumber(), &R::jpo(), &R::settledAmount(), &R::errorCode()})
        EXPECT_FALSE(r.contains(*absent)) << r.toJson().toStdString();
    // Ten keys are checked by name above; the total also catches a key that appears or disappears
    // among the other eleven.
    EXPECT_EQ(r.size(), 21) << r.toJson().toStdString();
    EXPECT_TRUE(hostScreenBack());
}

TEST_F(WalletEndToEnd, ARefusalOrAnUnsettledOrderAnswersOneFailure) {
    struct Case {
        const char* name;
        sim::WalletAnswer payment;
        const char* errorCode;
        const char* resultCode; // null: none in the answer
    } cases[] = {
        {"refused", sim::WalletAnswer::Refused, "A02", "A02"},
        {"no answer, no record found", sim::WalletAnswer::Unanswered, "9010", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both cases share one fixture, so the answers and requests of the first must go, or the
        // counts of 1 below would include them.
        answers.clear();
        gateway.clearRequests();
        gateway.setCommandScript(Command::MultiCodePayment, sim::walletPaymentScript(c.payment));
        // Scripted for the refusal as well, although that case must not inquire: an inquiry sent
        // by mistake would be recorded and caught by the isEmpty() check.
        gateway.setCommandScript(Command::Inquiry,
                                 sim::walletInquiryScript(sim::OrderState::NoOrder));
        startWalletPayment();
        ASSERT_TRUE(holdUpOnTheWalletScene(QStringLiteral("PAYCODE-0002")));
        // The alert has to be answered before the host hears anything. The refusal shows the
        // message for the gateway's code A02, the unanswered payment a text from the string table,
        // and each has its own button.
        if (c.payment == sim::WalletAnswer::Refused) {
            ASSERT_TRUE(
                answerAlert(BrCommunicator::errorMessage(QStringLiteral("A02")), text("kq_t_006")));
        } else {
            ASSERT_TRUE(answerAlert(text("Zorv_error_a3"), text("kq_t_004")));
        }
        ASSERT_TRUE(oneAnswer());
        const ZorvResponseDictionary& r = answers.front();
        EXPECT_EQ(r.text(R::status()), "failure") << r.toJson().toStdString();
        EXPECT_EQ(r.text(R::errorCode()), c.errorCode);
        EXPECT_FALSE(r.text(R::errorMessage()).isEmpty());
        if (c.resultCode) {
            EXPECT_EQ(r.text(R::resultCode()), c.resultCode);
        }
        EXPECT_EQ(bodies(Command::MultiCodePayment).size(), 1);
        const auto inquiries = bodies(Command::Inquiry);
        // A refusal settles the payment, so nothing is left to ask. Silence leaves the outcome
        // open, so one inquiry must go out with the same order reference as the lost payment;
        // another reference would ask about a different order.
        if (c.payment == sim::WalletAnswer::Unanswered) {
            ASSERT_EQ(inquiries.size(), 1);
            EXPECT_EQ(inquiries[0].value("orderReferenceID"),
                      bodies(Command::MultiCodePayment)[0].value("orderReferenceID"));
        } else {
            EXPECT_TRUE(inquiries.isEmpty());
        }
        EXPECT_FALSE(r.contains(R::paymentSource()));
        EXPECT_TRUE(hostScreenBack());
        handler.reset();
        drainEvents();
        // Takes the code out of the picture before the next case. Left there, it could be read as
        // soon as the next wallet scene starts its camera, before holdUpOnTheWalletScene() has
        // shown anything.
        phone->show(sim::pictureWithCodes(QSize(1280, 720), {}));
    }
}

} // namespace
