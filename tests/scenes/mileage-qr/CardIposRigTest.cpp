// The member card on the iPos reader, the whole way: the scene on the
// library's screen, the shared adapter and facade, the audio-jack modem and a
// simulated reader playing member cards and reader trouble, and the fake
// gateway answering the accrual.
#include "MileageFixture.h"

#include "gateway/APIManager.h"
#include "gateway/PcHttpConfig.h"
#include "model/PcLanguageManager.h"
#include "model/PmTransactionEntity.h"
#include "platform/audio/MicrophonePermission.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Application.h"
#include "reader/ipos-adapter/PcCardReaderiPosController.h"
#include "reader/ipos/MPOSService.h"
#include "scenes/framework/BcSceneChangerController.h"
#include "scenes/framework/PcSdkSceneController.h"
#include "scenes/mileage-qr/PsReadMenbersNumberCard.h"
#include "sim/gateway/MileageScripts.h"
#include "sim/gateway/SettlementScripts.h"
#include "support/TestSupport.h"
#include "support/ipos/IPosAudioRig.h"

#include <QJsonObject>
#include <functional>
#include <mutex>

using namespace zorv;
using namespace zorv::test;

namespace {

// Expected texts are looked up by key like this, so the checks hold whatever the wording behind a
// key is.
QString tr(const char* key) {
    return localizedString(QString::fromLatin1(key));
}

constexpr qint64 kAmount = 4500;
// What the simulated reader reports about itself and its swipes.
const QString kReaderId = QStringLiteral("A1B2C3D4E5F60718");
const QString kTrackKsn = QStringLiteral("FFFF9876543210E00001");

// A reader that answers the wait for a card with `replyId` and `result`
// instead of a card.
sim::IPosCardProfile readerAnswers(quint8 replyId, quint8 result = 0) {
    // A profile of a single step: the reader gives this one answer and no card. The name shows the
    // reply in hex, so readerAnswers(0x24, 1) is "reply 24 result 1".
    sim::CardStep step;
    step.replyId = replyId;
    step.result = result;
    return {QStringLiteral("reply %1 result %2").arg(replyId, 0, 16).arg(result), {step}};
}

PcCardReaderiPosController& adapter() {
    return PcCardReaderiPosController::instance();
}

IPosAudioRig& rig() {
    return IPosAudioRig::shared();
}

// Fixture around a rig and an adapter that are shared and outlive each test. What a test changes
// in them (plug, identity, microphone status, log sink) is put back in TearDown, and counters such
// as receivedCount() run on from test to test, so they are compared with an earlier reading and
// not with zero.
class CardIposRig : public MileageTest {
protected:
    void SetUp() override {
        MileageTest::SetUp();
        // The reader library logs on its own threads too.
        previousSink_ = Log::setSink([this](LogArea, const QString& line) {
            std::lock_guard guard(logMutex_);
            logLines_ << line;
        });
        PcHttpConfig::instance().setCardReaderType(CardReaderType::iPos);
        MicrophonePermission::shared().setStatus(MicrophonePermission::Status::Authorized);
        session().amount = kAmount;
        gateway.setCommandScript(TransactionCommandType::MileAccural,
                                 sim::mileAccrualScript(sim::MileageAnswer::Credited));
        // The rig first: the adapter's facade then finds the simulated jack.
        rig();
        adapter();
    }
    void TearDown() override {
        // The order matters: the base class ends the scenes first, then the reader finishes what
        // it was doing, and only then is it unplugged. The next test thus starts with no reader
        // and no work under way.
        MileageTest::TearDown();
        EXPECT_TRUE(settled());
        rig().unplug();
        EXPECT_TRUE(runUntil([] { return !adapter().isPosExist() && rig().isSettled(); }));
        drainEvents();
        rig().reader().setIdentity({});
        MicrophonePermission::shared().setStatus(MicrophonePermission::Status::Authorized);
        // Last, so that lines logged during the steps above still reach this fixture. It must
        // happen before the fixture goes, as the sink writes to its members.
        Log::setSink(previousSink_);
    }

    static PmTransactionEntity& session() { return PmTransactionEntity::instance(); }
    // True once the adapter's reset is over and the rig has come to rest; false if that does not
    // happen in the time runUntil allows. Tests call it before they check that nothing more
    // happened and before the next payment.
    static bool settled() {
        return runUntil([] { return !adapter().isResetting() && rig().isSettled(); });
    }
    // Returns when the adapter has noticed the reader, which comes some time after the plug goes
    // in.
    static bool plugIn() {
        rig().plug();
        return runUntil([] { return adapter().isPosExist(); });
    }

    // Each scene opened is a payment of its own.
    PsReadMenbersNumberCard* open() {
        startPayment("A01");
        auto scene = std::make_shared<PsReadMenbersNumberCard>();
        scene->airline = Airline::ANA;
        scene->amount = kAmount;
        scene->goodsDescription = QStringLiteral("Sushi");
        presentInLibraryScreen(scene);
        return scene.get();
    }
    // The scene with the reader reset and Start offered.
    PsReadMenbersNumberCard* openReady() {
        PsReadMenbersNumberCard* scene = open();
        // Start being enabled is not enough: the overlay must be gone and the adapter's reset over
        // before a test goes on to tap. A null return means this was not reached, so callers
        // assert the pointer first.
        if (!runUntil([scene] {
                return scene->buttonStartReading->isEnabled() && !isNetworkOverlayShown() &&
                       !adapter().isResetting();
            }))
            return nullptr;
        return scene;
    }
    static void swipe(PsReadMenbersNumberCard* scene, const sim::IPosCardProfile& card) {
        // The card is put in place before Start is tapped, so it is there when the reader is asked
        // for one. The amount goes in as decimal digits: 4500 becomes "4500".
        sim::TradeTerms terms = IPosAudioRig::anyTime();
        terms.amount = QByteArray::number(kAmount);
        rig().present(card, terms);
        tap(scene->buttonStartReading);
    }
    static bool waitingForCard(PsReadMenbersNumberCard* scene) {
        return runUntil([scene] { return scene->cardReadLabel->text() == tr("Text_052_1"); });
    }
    static QStringList mismatches() {
        // Also empty while the rig has no player, so an empty list says something only after a
        // card has been presented.
        return rig().player() ? rig().player()->mismatches() : QStringList();
    }
    // The error code the payment operation ends a failed payment with.
    QString paymentEndCode() {
        // Optional, to tell "not answered yet" from an empty code. With no answer in time the
        // result is a readable text that matches no expected code. The call ends the payment, so a
        // test makes it after its checks of the session.
        std::optional<QString> code;
        operation->setCompletionBlock([&code](const PcSdkSceneController::Response& r) {
            code = r.text(ZorvResponseParam::errorCode());
        });
        operation->finishWithTransactionError();
        runUntil([&code] { return code.has_value(); });
        return code.value_or(QStringLiteral("(no answer)"));
    }
    QStringList logLines() {
        // Hands out a copy made under the lock, so a test can walk through the lines while other
        // threads go on logging.
        std::lock_guard guard(logMutex_);
        return logLines_;
    }

private:
    Log::Sink previousSink_;
    std::mutex logMutex_;
    QStringList logLines_;
};

} // namespace

TEST_F(CardIposRig, MemberCardIsSentByTheTracksTheReaderFound) {
    struct Case {
        const char* card;
        const char* dataType;
        int stripeParts; // the reader's encrypted tracks, comma-separated
    };
    QString jis1Track;
    ASSERT_TRUE(plugIn());
    for (const Case& c : {Case{"member-jis2", "jis2", 3}, Case{"member-jis1", "jis1Track1", 1}}) {
        SCOPED_TRACE(c.card);
        // Makes accrualsSent() count for this card alone; without it the second pass would find
        // two.
        gateway.clearRequests();
        PsReadMenbersNumberCard* scene = openReady();
        ASSERT_TRUE(scene);
        swipe(scene, sim::cardProfile(c.card));
        ASSERT_TRUE(runUntil([this] { return onSuccessScene(); }));
        ASSERT_EQ(accrualsSent(), 1);
        const QJsonObject body = lastAccrual()->json();
        EXPECT_EQ(body.value("dataType").toString(), c.dataType);
        EXPECT_EQ(body.value("paymentMethodCode").toString(), "A01");
        EXPECT_EQ(body.value("cardReaderId").toString(), kReaderId);
        EXPECT_EQ(body.value("ksn").toString(), kTrackKsn);
        EXPECT_EQ(body.value("amount").toVariant().toLongLong(), kAmount);
        // Empty parts are kept in the split, so a value of the form "T1,T2," gives three parts
        // with an empty third. That is how an absent track 3 still counts towards the expected
        // size.
        const QStringList stripe = body.value("stripeData").toString().split(',');
        ASSERT_EQ(stripe.size(), c.stripeParts);
        // Track 1 as the reader gave it, track 2 with the JIS II card only,
        // no track 3.
        EXPECT_EQ(stripe[0].size(), 80);
        if (c.stripeParts == 3) {
            EXPECT_EQ(stripe[1].size(), 80);
            EXPECT_EQ(stripe[2], "");
            jis1Track = stripe[0];
        } else {
            EXPECT_EQ(stripe[0], jis1Track) << "the same JIS I track on both cards";
        }
        EXPECT_EQ(resultGoods()->mileageMembershipNo, sim::kMemberNumber);
        EXPECT_EQ(mismatches(), QStringList());
        const QString track2 = stripe.value(1);
        // Neither the encrypted tracks nor the key serial number may show up in the log. Case is
        // ignored because hex digits may be written either way.
        for (const QString& line : logLines()) {
            EXPECT_FALSE(line.contains(stripe[0], Qt::CaseInsensitive)) << line.toStdString();
            EXPECT_FALSE(!track2.isEmpty() && line.contains(track2, Qt::CaseInsensitive))
                << line.toStdString();
            EXPECT_FALSE(line.contains(kTrackKsn, Qt::CaseInsensitive)) << line.toStdString();
        }
        ASSERT_TRUE(waitIdle());
        // Ends this payment before the next pass opens one of its own; settled() then keeps the
        // reader's remaining work out of that pass.
        operation.reset();
        ASSERT_TRUE(settled());
    }
}

// One reader answer per way a failure reaches the scene: a transaction
// result, a decline (reported apart from its result), a reader error, a reply
// the library does not know. Each state carries the result it stands for.
TEST_F(CardIposRig, ReaderFailuresEndInTheFailureScene) {
    using R = TransactionResult;
    using E = ErrorPrefix;
    struct Case {
        const char* name;
        sim::IPosCardProfile reader;
        const char* key;
        // Each row sets exactly one of these two and leaves the other empty. Both are compared, so
        // a result must not come with a leftover error, nor an error with a result.
        std::optional<R> result = {};
        std::optional<E> error = {};
    };
    const Case cases[] = {
        {"cancelled on the reader", readerAnswers(0x28), "TR_CANCEL", R::Cancelled},
        {"ended without meaning", readerAnswers(0x48), "TR_TERMINATED", R::Terminated},
        {"declined", readerAnswers(0x34), "TR_DECLINED", R::Declined},
        {"MAC refused", readerAnswers(0x29), "IPOS_MAC_ERROR", std::nullopt, E::Mac},
        {"unknown reply", readerAnswers(0x5A), "IPOS_UNKNOWN", std::nullopt, E::Unknown},
    };
    ASSERT_TRUE(plugIn());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PsReadMenbersNumberCard* scene = openReady();
        ASSERT_TRUE(scene);
        // What the scene does not overwrite would show as a stale error.
        session().iPosErrorState = ErrorPrefix::NoMeaning;
        swipe(scene, c.reader);
        ASSERT_TRUE(runUntil([this] { return alert() != nullptr; }));
        EXPECT_EQ(alertText(), tr(c.key));
        EXPECT_TRUE(runUntil([] { return !isNetworkOverlayShown(); }));
        ASSERT_TRUE(tapAlertButton(tr("kq_t_006")));
        EXPECT_TRUE(onFailureScene());
        EXPECT_EQ(session().errorMessage, tr(c.key));
        EXPECT_EQ(session().iPosTransactionResult, c.result);
        EXPECT_EQ(session().iPosErrorState, c.error);
        // The failure comes before any card data exists, so nothing may have gone to the gateway.
        EXPECT_EQ(accrualsSent(), 0);
        EXPECT_EQ(mismatches(), QStringList());
        ASSERT_TRUE(waitIdle());
        operation.reset();
        ASSERT_TRUE(settled());
    }
}

// The answers after which the customer swipes again, one after the other on
// one scene; the last swipe reads the card.
TEST_F(CardIposRig, RetriesAndTrackErrorsOfferStartAgain) {
    struct Case {
        const char* name;
        sim::IPosCardProfile reader;
        bool alerts; // a retry alert; else a line under the picture
        const char* key;
    };
    const Case cases[] = {
        {"reader command timed out", readerAnswers(0x25), true, "IPOS_CMD_TIMEOUT"},
        {"no card in time", readerAnswers(0x24, 1), true, "IPOS_TIMEOUT"},
        {"no card data", sim::cardProfile("no-card-data"), true, "TR_NONE"},
        {"no track 2", readerAnswers(0x40), false, "error_txt_1"},
        {"not a chip card", sim::cardProfile("error-31"), false, "TR_NOT_ICC"},
    };
    ASSERT_TRUE(plugIn());
    // Opened once, outside the loop: each row has to leave this same scene fit for another swipe.
    PsReadMenbersNumberCard* scene = openReady();
    ASSERT_TRUE(scene);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        swipe(scene, c.reader);
        if (c.alerts) {
            ASSERT_TRUE(runUntil([this] { return alert() != nullptr; }));
            EXPECT_EQ(alertText(), tr(c.key));
            // While the alert is up Start stays off; it comes back after the alert is answered,
            // which the wait below the branches checks.
            EXPECT_FALSE(scene->buttonStartReading->isEnabled());
            ASSERT_TRUE(tapAlertButton(tr("kq_t_006")));
            EXPECT_TRUE(scene->errorMessageLabel->text().isEmpty());
        } else {
            // With no alert to wait for, the line under the picture is the sign that the answer
            // has arrived.
            ASSERT_TRUE(runUntil([scene] { return !scene->errorMessageLabel->text().isEmpty(); }));
            EXPECT_EQ(scene->errorMessageLabel->text(), tr(c.key));
            EXPECT_EQ(alert(), nullptr);
        }
        ASSERT_TRUE(runUntil([scene] { return scene->buttonStartReading->isEnabled(); }));
        EXPECT_EQ(scene->cardReadLabel->text(), tr("Text_052_4"));
        EXPECT_TRUE(runUntil([] { return !isNetworkOverlayShown(); }));
        EXPECT_EQ(top(), scene);
        // The word ended with its reading: no later ending answers with it.
        EXPECT_EQ(session().iPosTransactionResult, std::nullopt);
        EXPECT_EQ(session().iPosErrorState, std::nullopt);
        EXPECT_EQ(mismatches(), QStringList());
        ASSERT_TRUE(settled());
    }
    // Requests are not cleared in this test, so this zero covers all the rows together, and the
    // good swipe that follows brings the count to one.
    EXPECT_EQ(accrualsSent(), 0);
    swipe(scene, sim::cardProfile("member-jis2"));
    ASSERT_TRUE(runUntil([this] { return onSuccessScene(); }));
    EXPECT_EQ(accrualsSent(), 1);
}

TEST_F(CardIposRig, ReaderWithoutIdentityFailsAndSendsNothing) {
    // Keeps the simulated reader's other default details and blanks the posId alone. It is set
    // before the reader is plugged in, so the adapter does not get to meet it with an id; TearDown
    // restores the default.
    sim::IPosReaderSim::Identity nameless;
    nameless.posId.clear();
    rig().reader().setIdentity(nameless);
    ASSERT_TRUE(plugIn());
    PsReadMenbersNumberCard* scene = openReady();
    ASSERT_TRUE(scene);
    // A card at the reader: no trade may take it.
    swipe(scene, sim::cardProfile("member-jis2"));
    ASSERT_TRUE(runUntil([this] { return alert() != nullptr; }));
    EXPECT_EQ(alertText(), tr("GetCardReaderIdFail"));
    ASSERT_TRUE(tapAlertButton(tr("kq_t_006")));
    EXPECT_TRUE(onFailureScene());
    ASSERT_TRUE(settled());
    // Lets late events run before the checks that nothing was sent and no card step was taken;
    // checked at once, they could pass too early.
    drainEvents();
    EXPECT_EQ(accrualsSent(), 0);
    EXPECT_EQ(rig().player()->stepsTaken(), 0) << "the reader was asked for no card";
}

TEST_F(CardIposRig, BadSwipeShowsItsLineAndTheNextSwipeCounts) {
    ASSERT_TRUE(plugIn());
    PsReadMenbersNumberCard* scene = openReady();
    ASSERT_TRUE(scene);
    QString lineWhenSent;
    const sim::FakeGateway::Script credited = sim::mileAccrualScript(sim::MileageAnswer::Credited);
    // The script runs when the accrual arrives, while the card scene still stands, and that is the
    // moment to read its line: by the time the test sees the success scene the reading is over.
    // The captured locals stay alive because the test waits for the answer.
    gateway.setCommandScript(TransactionCommandType::MileAccural,
                             [&](const sim::RecordedRequest& r) {
                                 lineWhenSent = scene->errorMessageLabel->text();
                                 return credited(r);
                             });
    // One tap of Start covers both swipes of this profile; the customer does not have to start
    // again after the bad one.
    swipe(scene, sim::cardProfile("bad-swipe-then-good"));
    ASSERT_TRUE(runUntil([this] { return onSuccessScene(); }));
    EXPECT_EQ(lineWhenSent, tr("CardReadingFailed"));
    EXPECT_EQ(accrualsSent(), 1);
    EXPECT_EQ(mismatches(), QStringList());
}

TEST_F(CardIposRig, PullingTheReaderOutMidSwipeFailsWith5107) {
    ASSERT_TRUE(plugIn());
    PsReadMenbersNumberCard* scene = openReady();
    ASSERT_TRUE(scene);
    // Out and in again while Start is offered: only the guide follows.
    rig().unplug();
    ASSERT_TRUE(runUntil([scene] { return !scene->buttonStartReading->isEnabled(); }));
    EXPECT_EQ(scene->cardReadLabel->text(), tr("Text_008_6"));
    drainEvents();
    EXPECT_EQ(alert(), nullptr);
    ASSERT_TRUE(plugIn());
    ASSERT_TRUE(runUntil([scene] { return scene->buttonStartReading->isEnabled(); }));
    EXPECT_EQ(scene->cardReadLabel->text(), tr("Text_052_4"));

    // The reader falls silent at its first step, so the scene stays at the waiting text and the
    // plug is certain to be pulled during the swipe.
    swipe(scene, sim::silentAt(sim::cardProfile("member-jis2"), 0));
    ASSERT_TRUE(waitingForCard(scene));
    rig().unplug();
    ASSERT_TRUE(runUntil([this] { return alert() != nullptr; }));
    EXPECT_EQ(alertText(), tr("CardReaderError_TransactionFail"));
    EXPECT_EQ(session().iPosTransactionResult, TransactionResult::DeviceError);
    ASSERT_TRUE(tapAlertButton(tr("kq_t_006")));
    EXPECT_TRUE(onFailureScene());
    ASSERT_TRUE(settled());
    // The message and the result are checked again after late events have run: a second report of
    // the same lost reader must neither raise another alert nor replace them.
    drainEvents();
    EXPECT_EQ(alert(), nullptr) << "one alert for one lost reader";
    EXPECT_EQ(session().errorMessage, tr("CardReaderError_TransactionFail"));
    EXPECT_EQ(session().iPosTransactionResult, TransactionResult::DeviceError);
    EXPECT_EQ(paymentEndCode(), "5107");
    EXPECT_EQ(accrualsSent(), 0);
}

TEST_F(CardIposRig, PullingTheReaderOutDuringTheAccrualLeavesItsOneEnding) {
    // The card has been read: the accrual's answer alone ends the payment.
    const struct RestoreTiming {
        // The session is shared, so the short timeout has to be undone for later tests. A
        // destructor does it even when a failed ASSERT leaves the test early.
        ~RestoreTiming() { APIManager::sharedSession().timing = APIManager::Timing{}; }
    } restoreTiming;
    // The held reply below does not arrive, so the request ends by this timeout. 1.5 seconds keeps
    // the test short and fits well inside the 8 seconds allowed for the alert.
    APIManager::sharedSession().timing.requestTimeoutMs = 1500;
    ASSERT_TRUE(plugIn());
    PsReadMenbersNumberCard* scene = openReady();
    ASSERT_TRUE(scene);
    // The reader is pulled out from inside the gateway's script, which makes sure that the accrual
    // has already been sent by then.
    gateway.setCommandScript(TransactionCommandType::MileAccural, [](const sim::RecordedRequest&) {
        rig().unplug();
        return sim::ScriptedReply::held();
    });
    // Answering the alert leads to an inquiry instead of a second accrual. It reports the order as
    // captured, so the payment ends in success with accrualsSent() still at one.
    gateway.setCommandScript(TransactionCommandType::Inquiry,
                             sim::inquiryScript(sim::OrderState::Captured));
    swipe(scene, sim::cardProfile("member-jis2"));
    ASSERT_TRUE(runUntil([this] { return accrualsSent() == 1; }));
    ASSERT_TRUE(runUntil([] { return !adapter().isPosExist(); }));
    ASSERT_TRUE(runUntil([this] { return alert() != nullptr; }, 8000));
    EXPECT_EQ(alertText(), tr("Zorv_error_a4")) << "the lost answer, not the lost reader";
    ASSERT_TRUE(tapAlertButton(tr("kq_t_004")));
    ASSERT_TRUE(runUntil([this] { return onSuccessScene(); }));
    ASSERT_TRUE(settled());
    drainEvents();
    EXPECT_EQ(alert(), nullptr);
    EXPECT_TRUE(onSuccessScene());
    EXPECT_EQ(accrualsSent(), 1);
}

// The card went to the gateway with the accrual, which credits it; before
// the answer the reader ends on its own. The accrual's answer is the one
// ending, the miles go once, and no Start is offered while they are out.
TEST_F(CardIposRig, ReaderEndingWhileTheAccrualIsOutLeavesItsOneEnding) {
    struct Case {
        const char* name;
        std::function<void()> readerEnds;
    };
    const Case cases[] = {
        {"reader error",
         [] {
             // Calls the facade directly, so the ending arrives without the simulated reader
             // having to play it.
             rig().facade().onError(ErrorPrefix::Unknown);
         }},
        {"reader result",
         [] {
             rig().facade().onRequestTransactionResult(TransactionResult::Terminated);
         }},
        {"unplugged",
         [] {
             rig().unplug();
         }},
        {"unplugged and plugged in again",
         [] {
             rig().unplug();
             // The loss has to be noticed before the reader is plugged in again; otherwise the
             // adapter might see no change at all.
             runUntil([] { return !adapter().isPosExist(); });
             rig().plug();
         }},
    };
    ASSERT_TRUE(plugIn());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gateway.clearRequests();
        PsReadMenbersNumberCard* scene = openReady();
        ASSERT_TRUE(scene);
        const sim::FakeGateway::Script credited =
            sim::mileAccrualScript(sim::MileageAnswer::Credited);
        // Starts as true, so the check after the swipe fails if the script did not run and nothing
        // was sampled.
        bool startOfferedWhileOut = true;
        gateway.setCommandScript(TransactionCommandType::MileAccural,
                                 [&](const sim::RecordedRequest& r) {
                                     // The whole ending takes place inside the gateway's script:
                                     // the reader ends, its events are worked off, Start is
                                     // sampled, and only then does the credited answer go out.
                                     c.readerEnds();
                                     // The scene hears of it before the answer.
                                     settled();
                                     drainEvents();
                                     startOfferedWhileOut = scene->buttonStartReading->isEnabled();
                                     return credited(r);
                                 });
        swipe(scene, sim::cardProfile("member-jis2"));
        ASSERT_TRUE(runUntil([this] { return onSuccessScene(); }));
        EXPECT_FALSE(startOfferedWhileOut);
        ASSERT_TRUE(settled());
        drainEvents();
        EXPECT_EQ(alert(), nullptr) << "an ending of the reader's beside the accrual's";
        EXPECT_TRUE(onSuccessScene());
        EXPECT_EQ(accrualsSent(), 1);
        EXPECT_EQ(resultGoods()->mileageMembershipNo, sim::kMemberNumber);
        ASSERT_TRUE(waitIdle());
        operation.reset();
        // After the "unplugged" row there is no reader left, and the next row needs one. The rows
        // that keep theirs skip this.
        if (!adapter().isPosExist()) {
            ASSERT_TRUE(plugIn());
        }
        ASSERT_TRUE(settled());
    }
}

TEST_F(CardIposRig, WithoutAReaderStartWaitsForOne) {
    // Taken before the scene opens, as the shared reader has been counting since earlier tests;
    // what matters is that the number does not grow.
    const int heard = rig().reader().receivedCount();
    PsReadMenbersNumberCard* scene = open();
    drainEvents();
    EXPECT_FALSE(scene->buttonStartReading->isEnabled());
    EXPECT_EQ(scene->cardReadLabel->text(), tr("Text_008_6"));
    EXPECT_FALSE(isNetworkOverlayShown());
    EXPECT_EQ(rig().reader().receivedCount(), heard) << "no reset without a reader";
    ASSERT_TRUE(plugIn());
    ASSERT_TRUE(runUntil([scene] { return scene->buttonStartReading->isEnabled(); }));
    EXPECT_EQ(scene->cardReadLabel->text(), tr("Text_052_4"));
}

TEST_F(CardIposRig, RefusedMicrophoneEndsThePaymentWith3003) {
    ASSERT_TRUE(plugIn());
    // The adapter's reset after plugging in also reaches the reader, so it has to be over before
    // the count is taken.
    ASSERT_TRUE(settled());
    const int heard = rig().reader().receivedCount();
    // Changed after the reader is plugged in and at rest, so the refusal is met by the opening
    // scene and not by the plugging in.
    MicrophonePermission::shared().setStatus(MicrophonePermission::Status::Restricted);
    PsReadMenbersNumberCard* scene = open();
    ASSERT_TRUE(runUntil([this] { return alert() != nullptr; }));
    EXPECT_EQ(alertText(), tr("MicOffAlert"));
    ASSERT_TRUE(tapAlertButton("OK"));
    EXPECT_FALSE(scene->buttonStartReading->isEnabled());
    EXPECT_EQ(rig().reader().receivedCount(), heard) << "the reader heard nothing";
    EXPECT_EQ(session().sdkPaymentFinishStatus.get(), "Fail");
    EXPECT_EQ(paymentEndCode(), "3003");
}

TEST_F(CardIposRig, PracticeCreditsNothing) {
    // Set before the scene opens. The reader's part runs as in a real payment, with one step
    // taken, but the accrual is left out: the result has the amount and no member number.
    session().placticeMode = true;
    ASSERT_TRUE(plugIn());
    PsReadMenbersNumberCard* scene = openReady();
    ASSERT_TRUE(scene);
    swipe(scene, sim::cardProfile("member-jis2"));
    ASSERT_TRUE(runUntil([this] { return onSuccessScene(); }));
    ASSERT_TRUE(settled());
    drainEvents();
    EXPECT_EQ(accrualsSent(), 0);
    EXPECT_EQ(rig().player()->stepsTaken(), 1) << "the card was read";
    EXPECT_EQ(resultGoods()->amount, kAmount);
    EXPECT_TRUE(resultGoods()->mileageMembershipNo.isEmpty());
}

TEST_F(CardIposRig, RetryInputCodeStartsANewSwipe) {
    ASSERT_TRUE(plugIn());
    PsReadMenbersNumberCard* scene = openReady();
    ASSERT_TRUE(scene);
    const sim::FakeGateway::Script refused =
        sim::mileAccrualScript(sim::MileageAnswer::Refused, "115");
    const sim::FakeGateway::Script credited = sim::mileAccrualScript(sim::MileageAnswer::Credited);
    int answered = 0;
    // The first accrual is refused with 115 and any later one is credited, so success can be
    // reached only by a second accrual.
    gateway.setCommandScript(
        TransactionCommandType::MileAccural,
        [&](const sim::RecordedRequest& r) { return ++answered == 1 ? refused(r) : credited(r); });
    swipe(scene, sim::cardProfile("member-jis2"));
    ASSERT_TRUE(runUntil([this] { return alert() != nullptr; }));
    EXPECT_EQ(accrualsSent(), 1);
    // The customer takes the other card; the merchant answers the message.
    sim::TradeTerms terms = IPosAudioRig::anyTime();
    // Presented by hand and not through swipe(), which would tap Start as well. Here the tap on
    // the alert's button alone has to begin the new reading.
    terms.amount = QByteArray::number(kAmount);
    rig().present(sim::cardProfile("member-jis1"), terms);
    ASSERT_TRUE(tapAlertButton(tr("kq_t_006")));
    ASSERT_TRUE(runUntil([this] { return onSuccessScene(); }));
    ASSERT_EQ(accrualsSent(), 2);
    // The first card was JIS II, so this type shows that the second accrual carries the newly read
    // card and does not repeat the first one's data.
    EXPECT_EQ(lastAccrual()->json().value("dataType").toString(), "jis1Track1");
    EXPECT_EQ(mismatches(), QStringList());
}

// The reading as the merchant sees it, on a phone and on a pad (written out
// with ZORV_GRAB=1).
TEST_F(CardIposRig, ScreensOfTheReading) {
    for (const bool pad : {false, true}) {
        const QString device = pad ? QStringLiteral("pad") : QStringLiteral("phone");
        SCOPED_TRACE(device.toStdString());
        // Names each picture by state and device, for example "mileage-card-ipos-ready-phone".
        const auto shot = [&](const char* state) {
            grab(window.get(), QStringLiteral("mileage-card-ipos-%1-%2").arg(state, device));
        };
        useDevice(pad);
        // Needed in each pass, because a pass ends with the reader pulled out.
        ASSERT_TRUE(plugIn());
        PsReadMenbersNumberCard* scene = openReady();
        ASSERT_TRUE(scene);
        EXPECT_EQ(scene->loadError(), "");
        EXPECT_TRUE(scene->buttonStartReading->isVisible());
        shot("ready");

        swipe(scene, readerAnswers(0x40));
        // Waits for Start as well as for the line, since the next swipe taps it.
        ASSERT_TRUE(runUntil([scene] {
            return !scene->errorMessageLabel->text().isEmpty() &&
                   scene->buttonStartReading->isEnabled();
        }));
        EXPECT_TRUE(scene->errorMessageLabel->isVisible());
        shot("track-error");

        swipe(scene, readerAnswers(0x25));
        ASSERT_TRUE(runUntil([this] { return alert() != nullptr; }));
        shot("retry-alert");
        ASSERT_TRUE(tapAlertButton(tr("kq_t_006")));

        swipe(scene, sim::silentAt(sim::cardProfile("member-jis2"), 0));
        ASSERT_TRUE(waitingForCard(scene));
        // Closing the overlay is a scene change of its own, which ends a moment
        // after the texts of the scene below have changed.
        EXPECT_TRUE(runUntil([] { return !isNetworkOverlayShown(); }));
        shot("waiting");

        rig().unplug();
        ASSERT_TRUE(runUntil([this] { return alert() != nullptr; }));
        shot("reader-lost");
        ASSERT_TRUE(tapAlertButton(tr("kq_t_006")));
        ASSERT_TRUE(waitIdle());
        operation.reset();
        ASSERT_TRUE(settled());
    }
}
