/*
 * Runs card payments through the iPos reader adapter, with a simulated reader on the audio side
 * and a fake gateway answering. The fixture lays its own settings over those of the card fixture,
 * plugs the reader in and waits until the adapter sees it. A test then shows the card-reading
 * scene, presents a card profile, taps Start and plays the person's part. Finish statuses,
 * recorded gateway requests and the state of the rig decide the result. Tests that loop call
 * restart() first in each pass, which tears the fixture down and sets it up again.
 */
#include "../card/CardFixture.h"

#include "gateway/BrCommunicator.h"
#include "gateway/PcHttpConfig.h"
#include "model/PcLanguageManager.h"
#include "model/PmTransactionEntity.h"
#include "platform/audio/MicrophonePermission.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "reader/ipos-adapter/PcCardReaderiPosController.h"
#include "scenes/card/IposReaderLink.h"
#include "scenes/card/PsCardRead.h"
#include "scenes/card/PsEmvAppliSelect.h"
#include "scenes/card/PsPaymentFailure.h"
#include "scenes/card/PsPaymentSuccess.h"
#include "scenes/framework/PcScreenServices.h"
#include "scenes/framework/PpEmvAppliSelectCell.h"
#include "scenes/framework/PsApplicationViewController.h"
#include "scenes/framework/SelectNextScene.h"
#include "sim/gateway/CommandReplies.h"
#include "support/SceneGrab.h"
#include "support/Tap.h"
#include "support/TestSupport.h"
#include "support/ipos/IPosAudioRig.h"

#include <functional>

using namespace zorv;
using namespace zorv::test;
using Command = TransactionCommandType;

namespace {

QString tr(const char* key) {
    return localizedString(QString::fromLatin1(key));
}

// The reader's own time-outs: no run here waits one out, and scaled down they
// ran out whenever a loaded machine held the audio link a few hundred
// milliseconds. The person and the gateway get 20 s.
ipos::IPosTiming jackTiming() {
    ipos::IPosTiming t;
    t.answerWaitMs = 20000;
    t.onlineAnswerMs = 20000;
    return t;
}

// The message sent here, "refused G12" for G12, is not what the reversal run expects on screen:
// that run looks for BrCommunicator's own text for the code.
sim::ScriptedReply refusal(const QString& code) {
    return sim::ScriptedReply::json(
        {{"status", "failure"}, {"resultCode", code}, {"message", "refused " + code}});
}

// A payment's card reading on the iPos reader: the real scenes, clicked as a
// person would, the adapter on the audio jack of a simulated reader that
// plays one of the trade profiles, and the fake gateway answering.
class JackCardReadTest : public CardSceneTest {
protected:
    // The base SetUp has to come first. It selects another reader type and fills the session with
    // an order, a card provider and an amount of 12345, which the lines below replace.
    void SetUp() override {
        CardSceneTest::SetUp();
        // The reader library logs on its own threads; the card fixture keeps
        // its lines for the main thread without a lock, so it hears only that
        // thread's.
        auto cardSink = std::make_shared<Log::Sink>();
        *cardSink = Log::setSink([cardSink](LogArea area, const QString& line) {
            // The thread is tested first, so other threads never read the kept sink. That sink is
            // filled in only when setSink returns, and until then a line finds it empty and is
            // dropped.
            if (isMainThread() && *cardSink)
                (*cardSink)(area, line);
        });
        // restart() empties only some of the scripts. Without this loop the EmvAuthorize reply of
        // the online decline run would still be in force in the runs after it.
        for (const auto command : {Command::Payment, Command::Capture, Command::EmvAuthorize,
                                   Command::EmvAdvice, Command::Inquiry})
            gateway.setCommandScript(command, {});
        PcHttpConfig::instance().setCardReaderType(CardReaderType::iPos);
        PmTransactionEntity& session = PmTransactionEntity::instance();
        // The base fixture presets an order and a provider. They are cleared so that a payment
        // here does not start out with card details it has not read.
        session.card.orderID.reset();
        session.card.cardProviderCode.clear();
        session.amount = 1000; // the profiles' amount
        // With the result view off, a successful run finishes straight after the signature or the
        // application choice, and the steps below have no success scene to dismiss.
        session.sdkPaymentParameters.showPaymentResultView = false;
        permission.setStatus(MicrophonePermission::Status::Authorized);
        adapter =
            PcCardReaderiPosController::create(&rig.facade(), rig.route(), permission,
                                               PcScreenServices::instance().iPosReaderStatusString);
        adapter->installScreenServices();
        // The adapter is made the current reader before the plug goes in, so the scenes and the
        // adapter are already joined when the reader appears.
        IposReaderLink::setCurrent(std::make_shared<IposReaderLink>(adapter));
        rig.plug();
        // The plug is noticed through the event loop, not at once, so a test may start only after
        // the adapter reports the reader.
        ASSERT_TRUE(runUntil([this] { return adapter->isPosExist(); }));
    }
    // The scenes go first, while the adapter they use still exists. The reader must then be done
    // with its reset and the rig settled before the plug is pulled, otherwise the unplugging would
    // cut into a running exchange. The adapter is released last.
    void TearDown() override {
        CardSceneTest::TearDown();
        IposReaderLink::setCurrent(nullptr);
        EXPECT_TRUE(runUntil([this] { return !adapter->isResetting() && rig.isSettled(); }));
        rig.unplug();
        drainEvents();
        adapter.reset();
        PcScreenServices::instance().resetForTesting();
        PcScreenServices::instance().iPosReaderStatusString.set(QString());
    }

    // The card-reading scene, ready for Start after its first reset.
    PsCardRead* showCardRead() {
        auto made = std::make_shared<PsCardRead>();
        scene_ = made;
        SelectNextScene::pushWhenIdle(changer(), made);
        // Dropping the local pointer leaves the fixture with only a weak one, so the test does not
        // keep the scene alive and scene() turns null once the scene is destroyed.
        made.reset();
        // Null after 8 s without an enabled Start button. Callers have to assert on the result,
        // because startWith() uses the scene unchecked.
        if (!runUntil([this] { return activeAs<PsCardRead>() && startEnabled(); }, 8000))
            return nullptr;
        waitIdle();
        return scene();
    }
    PsCardRead* scene() const { return scene_.lock().get(); }
    bool startEnabled() const { return scene() && scene()->buttonStartReading->isEnabled(); }
    // Start tapped with `card` at the reader.
    void startWith(const sim::IPosCardProfile& card) {
        // The card is presented before the tap, so the reader already has its profile when the
        // trade begins.
        rig.present(card);
        tap(scene()->buttonStartReading);
    }
    bool waitingForCard() const {
        return scene() && scene()->cardReadLabel->text() == tr("Text_008_3");
    }
    template <typename T> bool waitFor(int ms = 8000) {
        // The changer is asked only once a T is active, and the wait goes on until the change of
        // scene is over, so taps do not land in mid-animation.
        return runUntil([this] { return activeAs<T>() && !changer()->isAnimating(); }, ms);
    }
    // The payment is over: one finish status, the reader back at rest.
    bool ended() {
        // One finish is enough to end this wait. Whether there was exactly one is for the caller
        // to check, after draining the events that are left.
        return runUntil(
            [this] { return !finishes.isEmpty() && !adapter->isResetting() && rig.isSettled(); });
    }

    // The adapter is created from the rig's facade and route and from the permission. Members are
    // destroyed in reverse order, so the adapter has to stay declared after both.
    IPosAudioRig rig{jackTiming()};
    MicrophonePermission permission;
    std::shared_ptr<PcCardReaderiPosController> adapter;

private:
    std::weak_ptr<PsCardRead> scene_;
};

} // namespace

TEST_F(JackCardReadTest, EveryRunEndsInOneFinishAndSuccessOnlyForMoneyTaken) {
    using Step = std::function<void()>;
    struct Run {
        const char* name;
        const char* card;
        std::function<void(sim::FakeGateway&)> gatewayScript;
        Step toTheEnd; // what the person does after Start
        QString finish;
        // Exact request counts for the listed commands. A zero demands that the command was not
        // sent, while a command left out is not checked.
        std::vector<std::pair<Command, int>> sent;
    };
    const auto none = [](sim::FakeGateway&) {
    };
    // A failed ASSERT inside a step leaves only the step, not the test. The loop goes on to
    // ended(), which then reports the run by name.
    const Step signs = [this] {
        ASSERT_TRUE(waitFor<PsSignature>());
        auto* signature = activeAs<PsSignature>();
        sign(signature->canvasView);
        tap(signature->buttonSubmit);
    };
    const Step choosesTheSecondApplication = [this] {
        ASSERT_TRUE(waitFor<PsEmvAppliSelect>());
        auto* list = activeAs<PsEmvAppliSelect>();
        EXPECT_EQ(list->appliList, QStringList({"VISA", "JCB"}));
        grabToPng(window.get(), "ipos_jack_application_list");
        // Rows count from zero, so row 1 is "JCB".
        tap(qobject_cast<PpEmvAppliSelectCell*>(list->appliListTable->cellForRow(1)));
    };
    const auto failsWith = [this](QString message) -> Step {
        // The message is captured by value because the step runs long after failsWith() has
        // returned.
        return [this, message] {
            ASSERT_TRUE(answerAlert(message, tr("kq_t_006")));
            ASSERT_TRUE(waitFor<PsPaymentFailure>());
        };
    };
    const auto issuerDeclines = [](sim::FakeGateway& g) {
        // Only emvData differs from the default reply to the same request, so the decline comes
        // from the card data and not from a failed call.
        g.setCommandScript(Command::EmvAuthorize, [](const sim::RecordedRequest& r) {
            QJsonObject reply = sim::defaultReply(Command::EmvAuthorize, r.json());
            reply.insert("emvData", "8A023035910A1A2B3C4D5E6F70803035");
            return sim::ScriptedReply::json(reply);
        });
    };
    // The gateway learns of the reversal from the advice and takes nothing.
    const auto reversed = [](sim::FakeGateway& g) {
        g.setCommandScript(Command::EmvAdvice,
                           [](const sim::RecordedRequest&) { return refusal("G12"); });
    };
    const Run runs[] = {
        {"swipe", "swipe", none, signs, "success", {{Command::Payment, 1}, {Command::Capture, 1}}},
        {"chip with application choice",
         "chip-two-apps",
         none,
         choosesTheSecondApplication,
         "success",
         {{Command::EmvAuthorize, 1}, {Command::EmvAdvice, 1}}},
        {"online decline",
         "chip-online",
         issuerDeclines,
         failsWith(tr("TR_DECLINED")),
         "Fail",
         {{Command::EmvAuthorize, 1}, {Command::EmvAdvice, 0}}},
        {"offline decline",
         "offline-decline",
         none,
         failsWith(tr("TR_DECLINED")),
         "Fail",
         {{Command::EmvAuthorize, 0}, {Command::EmvAdvice, 0}}},
        {"reversal",
         "accept-then-reversal",
         reversed,
         failsWith(BrCommunicator::errorMessage("G12")),
         "Fail",
         {{Command::EmvAuthorize, 1}, {Command::EmvAdvice, 1}}},
    };
    for (const Run& run : runs) {
        // The overrides of this fixture run too, so each pass has a new adapter and a freshly
        // plugged reader. The gateway script must follow, since SetUp empties it.
        restart();
        run.gatewayScript(gateway);
        ASSERT_TRUE(showCardRead()) << run.name;
        startWith(sim::cardProfile(run.card));
        run.toTheEnd();
        ASSERT_TRUE(ended()) << run.name;
        // A second finish still waiting in the event queue would arrive here and break the
        // comparison with the one-element list.
        drainEvents();
        EXPECT_EQ(finishes, QStringList{run.finish}) << run.name;
        EXPECT_EQ(rig.player()->mismatches(), QStringList()) << run.name;
        for (const auto& [command, count] : run.sent)
            EXPECT_EQ(sent(command), count) << run.name << " command " << int(command);
    }
}

TEST_F(JackCardReadTest, UnpluggingTheReaderMidTradeFailsThePaymentOnce) {
    ASSERT_TRUE(showCardRead());
    // The reader falls silent at the start of the profile, which holds the trade at the waiting
    // text until the plug is pulled.
    startWith(sim::silentAt(sim::cardProfile("swipe"), 0));
    ASSERT_TRUE(runUntil([this] { return waitingForCard(); }));
    grabToPng(window.get(), "ipos_jack_waiting_for_card");
    rig.unplug();
    ASSERT_TRUE(runUntil([] { return alert() != nullptr; }));
    grabToPng(window.get(), "ipos_jack_reader_lost");
    ASSERT_TRUE(answerAlert(tr("CardReaderError_TransactionFail"), tr("kq_t_006")));
    ASSERT_TRUE(waitFor<PsPaymentFailure>());
    ASSERT_TRUE(ended());
    drainEvents();
    EXPECT_EQ(finishes, QStringList{"Fail"});
    EXPECT_EQ(PmTransactionEntity::instance().iPosTransactionResult,
              TransactionResult::DeviceError);
    // The reader was lost before any card data came, so nothing may have reached the gateway.
    EXPECT_TRUE(gateway.requests().empty());
}

TEST_F(JackCardReadTest, BackCancelAndAContainerAbortResetTheReader) {
    enum class Leave { Back, Cancel, CancelTwice, Abort };
    for (const Leave leave : {Leave::Back, Leave::Cancel, Leave::CancelTwice, Leave::Abort}) {
        restart();
        ASSERT_TRUE(showCardRead());
        startWith(sim::silentAt(sim::cardProfile("swipe"), 0));
        ASSERT_TRUE(runUntil([this] { return waitingForCard(); }));
        // Without this check the idle state expected at the end would prove nothing, as the reader
        // might never have left it.
        ASSERT_FALSE(adapter->isIdle()) << "the reader is in its trade";
        int aborted = 0;
        switch (leave) {
        case Leave::Back:
            tap(scene()->buttonBack);
            break;
        case Leave::Cancel:
            tap(scene()->buttonCancel);
            break;
        case Leave::CancelTwice:
            // The second tap comes while the reader's reset is under way,
            // and lands on the overlay the first brought up.
            tap(scene()->buttonCancel);
            EXPECT_FALSE(test::tryTap(scene()->buttonCancel));
            break;
        case Leave::Abort:
            ASSERT_TRUE(PsApplicationViewController::current());
            // The callback counts into a local of this pass, so it has to run before the pass
            // ends. The wait and drainEvents() below give it the time.
            PsApplicationViewController::current()->abortTransaction(scene(), [&] { ++aborted; });
            break;
        }
        // ended() would not do here, because it waits for a finish status and Back and Abort give
        // none.
        ASSERT_TRUE(runUntil([this] { return !adapter->isResetting() && rig.isSettled(); }));
        drainEvents();
        EXPECT_TRUE(adapter->isIdle()) << int(leave);
        EXPECT_GE(rig.player()->exits(), 1) << int(leave) << ": the reader was told to leave";
        const bool cancelled = leave == Leave::Cancel || leave == Leave::CancelTwice;
        EXPECT_EQ(finishes, cancelled ? QStringList{"Cancel"} : QStringList()) << int(leave);
        EXPECT_EQ(aborted, leave == Leave::Abort ? 1 : 0);
        EXPECT_TRUE(gateway.requests().empty()) << int(leave);
    }
}
