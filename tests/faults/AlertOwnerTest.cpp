// A refund asked for during a payment, and answered while the payment's
// alert waits to replace the reader's: the alert stays the payment's. The
// person at the screen, or the stand-in once the host took its window back
// on the refund's answer, meets it, and the payment answers its code once.
#include "FaultRig.h"
#include "HostTakeBack.h"

#include "model/PmTransactionEntity.h"
#include "platform/accessory/AccessoryManager.h"
#include "platform/ui/AlertController.h"
#include "scenes/framework/PcAlertControllerManager.h"
#include "scenes/payment/EntryFixture.h"
#include "sim/cards/CardProfile.h"
#include "sim/gateway/ConfigReplies.h"
#include "sim/mp200/Mp200Simulator.h"
#include "support/TestSupport.h"

#include <QUuid>

namespace zorv::test {
namespace {

using Command = TransactionCommandType;
using K = ZorvRequestParam;

class RefundDuringPayment : public TakeBackRig, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        TakeBackRig::SetUp();
        replaceAlertsOnTheClock();
        resetMp200Link();
        ASSERT_TRUE(reader.listen(QStringLiteral("zorv-alert-owner-") +
                                  QUuid::createUuid().toString(QUuid::Id128)));
    }
    void TearDown() override {
        player.reset();
        TakeBackRig::TearDown();
        PmTransactionEntity::instance().mp200TransactionObject.reset();
        resetMp200Link();
    }

    // A chip payment whose reader errs right behind the card, while the
    // card's authorisation is out; the gateway loses that authorisation's
    // answer once the reader's alert is up, and the host asks for a refund
    // then. Where `leaves`, the host takes its window back on the refund's
    // answer.
    void play(bool leaves) {
        QString error;
        auto card = sim::CardProfile::named(QStringLiteral("chip-approved"), &error);
        ASSERT_TRUE(card) << error.toStdString();
        card->steps["TransactionInit"].append(QJsonObject{
            {"ConnectionKind", "Error"}, {"ErrorCode", "EMVError"}, {"ErrorTriggerCode", "6A81"}});
        card->silentAfterEnding = true;
        player = std::make_unique<sim::CardProfilePlayer>(*card, reader, gateway);
        gateway.setCommandScript(Command::Config, sim::configScript("cardLump"));
        injectAt(Command::EmvAuthorize, 1, GatewayFault::CloseBeforeReply, std::nullopt,
                 [this, leaves] {
                     readerAlertUp = runUntil([this] { return screenNow() == "AlertController"; });
                     readerAlert = PcAlertControllerManager::instance().alertView();
                     lossMade = true;
                     // The payment's alert waits to replace the reader's
                     // until the refund has answered.
                     holdReplacements();
                     ZorvRequestDictionary refund;
                     refund.insert(K::orderId(), "ORDER-REFUNDED-1");
                     handler->requestRefund(header(nullptr), refund,
                                            [this, leaves](const ZorvResponseDictionary& r) {
                                                refundAnswers.push_back(r);
                                                if (leaves)
                                                    takeBack(Way::HandedBack);
                                            });
                 });

        setOnWatch([this] {
            if (!refundAnswers.empty())
                releaseReplacements();
        });
        plugInMp200(reader, "SN-ALERT-OWNER");
        readerActivity = [this] {
            return int(reader.received().size());
        };
        ZorvRequestDictionary request;
        request.insert(K::amount(), "1500");
        startDriver({true, {}, {}, {}});
        handler = std::make_unique<ZorvHandler>();
        handler->startPayment(header("ctMP200"), request, collect());
    }

    // Nobody taps the reader's alert: the lost answer takes it down,
    // however late a busy machine hears of it.
    bool personHeld() const override {
        const auto shown = PcAlertControllerManager::instance().alertView();
        return TakeBackRig::personHeld() || (shown && (!lossMade || shown == readerAlert.lock()));
    }

    sim::Mp200Simulator reader;
    std::unique_ptr<sim::CardProfilePlayer> player;
    bool readerAlertUp = false;
    bool lossMade = false;
    std::weak_ptr<AlertController> readerAlert;
    std::vector<ZorvResponseDictionary> refundAnswers;
};

TEST_P(RefundDuringPayment, ThePaymentKeepsItsAlertAndAnswersItsCodeOnce) {
    const bool leaves = GetParam();
    play(leaves);
    ASSERT_TRUE(endsWithOneAnswer());
    EXPECT_TRUE(readerAlertUp) << "the reader's alert was not up as the answer was lost";
    ASSERT_EQ(refundAnswers.size(), 1u);
    EXPECT_EQ(status(), "failure") << answer().toJson().toStdString();
    EXPECT_EQ(errorCode(), "1006");
    EXPECT_FALSE(gaveUp) << "the payment's alert never came up";
    EXPECT_TRUE(invariantsHold(1));
    if (leaves) {
        EXPECT_TRUE(tookBack());
        expectNothingLeftForTheNextWindow();
    }
}

INSTANTIATE_TEST_SUITE_P(Table, RefundDuringPayment, ::testing::Bool(), [](const auto& info) {
    return info.param ? std::string("HostLeavesOnTheRefund") : std::string("PersonStays");
});

} // namespace
} // namespace zorv::test
