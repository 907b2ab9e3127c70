// Whole cards from the simulators' profiles, over the local socket in both
// message forms: each ends in exactly one answer to the host.
#include "TransactionFixture.h"

#include "model/PmTransactionEntity.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "scenes/framework/PcSdkSceneController.h"
#include "sim/cards/CardProfile.h"
#include "support/SceneGrab.h"
#include "support/TestSupport.h"

using namespace zorv;
using namespace zorv::test;
using Command = TransactionCommandType;
using Form = sim::Mp200SimConfig::MessageForm;

namespace {

struct Outcome {
    const char* profile;
    const char* status;    // of the host's answer; "" when either may come
    const char* errorCode; // "" when none is expected or any will do
    int fastPayments;      // -1: any number
    bool legacyToo = true; // the profile works in the legacy form as well
};

const Outcome kOutcomes[] = {
    {"magstripe-approved", "success", "", 1},
    {"magstripe-104-then-approved", "success", "", 2},
    {"magstripe-103", "failure", "9001", 1},
    {"magstripe-905", "failure", "", 1},
    {"magstripe-no-answer", "failure", "1006", 1},
    // The HTTP client sends the request again once on a dropped connection.
    {"magstripe-connection-dropped", "failure", "1006", -1},
    {"magstripe-garbage-split", "success", "", 1},
    {"unionpay-top-digits-9", "success", "", 0, false},
    {"reader-cancel", "failure", "9001", 0},
    // The approval that comes after the reader's cancel is withdrawn.
    {"magstripe-reader-cancel-in-flight", "failure", "9001", 1},
    {"disconnect-before-card", "failure", "5003", 0},
    // The card and the reader's loss race: the approval, when the card got
    // through first, stands; else the loss is reported. One answer either way.
    {"disconnect-after-card", "", "", -1},
    {"disconnect-after-refusal", "failure", "5003", 1},
    {"reader-error-emv-result-decline", "failure", "9004", 0},
    {"reader-error-pin-block", "failure", "9006", 0},
    {"reader-error-offline-decline", "failure", "9005", 0},
    {"reader-error-emvcl-error", "failure", "5203", 0},
    {"reader-error-emv-error", "failure", "", 0},
    {"reader-error-kms-error", "failure", "", 0},
    {"reader-error-msr-error-1201", "failure", "", 0},
    {"reader-error-msr-error-1202", "success", "", 1},
    {"reader-error-msr-track-error", "success", "", 1},
    {"reader-error-insert-not-icc", "success", "", 1},
    {"reader-error-insert-not-credit-card", "success", "", 1},
    {"reader-error-app-update-error", "success", "", 1},
    {"reader-error-union-pay-refund-unsupported-card", "success", "", 1},
    {"reader-error-payment-method-unsupported-card", "success", "", 1},
    {"reader-error-jpo-unsupported-card", "success", "", 1},
    {"chip-approved", "success", "", 0},
    {"chip-ic-choice-pin", "success", "", 0},
    {"chip-signature", "success", "", 0},
    {"chip-104-then-swipe", "success", "", 1},
    {"chip-103-then-approved", "success", "", 0},
    {"chip-905-to-advice", "failure", "", 0},
    {"chip-refused", "failure", "", 0},
    {"chip-authorize-no-answer", "failure", "1006", 0},
    {"chip-cancel-before-advice", "failure", "9001", 0},
    {"chip-declined-before-advice", "failure", "9004", 0},
    {"chip-advice-no-answer-captured", "success", "", 0},
    {"chip-advice-no-answer-not-captured", "failure", "9010", 0},
    {"contactless-captured", "success", "", 0},
    {"contactless-signature", "success", "", 0},
    {"contactless-no-answer-captured", "success", "", 0},
    {"contactless-no-answer-no-capture", "failure", "1006", 0},
};

class Cards : public TransactionTest, public ::testing::WithParamInterface<std::tuple<int, Form>> {
protected:
    // Taps every alert as a person would, and lets the card go on once the
    // scene it waits behind is up, until the host has its answer.
    bool playToTheAnswer(sim::CardProfilePlayer& player, const QString& grabName) {
        bool grabbed = false;
        for (int taps = 0; taps < 6;) {
            if (!runUntil([&] { return !answers.empty() || alert() != nullptr || player.paused(); },
                          8000))
                return false;
            if (!answers.empty())
                break;
            if (player.paused()) {
                if (!settle())
                    return false;
                player.release();
                continue;
            }
            ++taps;
            if (!grabbed) {
                runUntil([this] { return alert()->isViewLoaded(); });
                grabToPng(window.get(), grabName);
                grabbed = true;
            }
            // A request in flight keeps input suspended; its answer may end
            // the payment first.
            runUntil([] { return !Application::shared().isIgnoringInteractionEvents(); });
            if (operation->hasFinished())
                break;
            if (!tapAlert())
                return false;
        }
        // Nothing more comes after the answer.
        drainEvents();
        return runUntil([this] { return !answers.empty(); });
    }
    int count(Command command) const {
        int n = 0;
        for (const auto& r : gateway.requests())
            n += r.command == command;
        return n;
    }
};

std::string caseName(const ::testing::TestParamInfo<std::tuple<int, Form>>& info) {
    std::string name = kOutcomes[std::get<0>(info.param)].profile;
    for (char& c : name)
        if (c == '-')
            c = '_';
    return name + (std::get<1>(info.param) == Form::Json ? "_json" : "_legacy");
}

} // namespace

TEST_P(Cards, EndInExactlyOneAnswer) {
    const Outcome& o = kOutcomes[std::get<0>(GetParam())];
    const Form form = std::get<1>(GetParam());
    if (form == Form::Legacy && !o.legacyToo)
        GTEST_SKIP() << "the legacy form carries no leading digits";
    QString error;
    const auto profile = sim::CardProfile::named(o.profile, &error);
    ASSERT_TRUE(profile) << error.toStdString();
    sim::CardProfilePlayer player(*profile, reader, gateway);
    reader.config().messageForm = form;
    SignatureStandIn::completes = true;

    showCardRead();
    startTransaction();
    ASSERT_TRUE(playToTheAnswer(player, QString("transaction-card-") + o.profile));

    ASSERT_EQ(answers.size(), 1u);
    const ZorvResponseDictionary& a = answers.front();
    if (*o.status) {
        EXPECT_EQ(a.text(ZorvResponseParam::status()), o.status);
    }
    if (*o.errorCode) {
        EXPECT_EQ(a.text(ZorvResponseParam::errorCode()), o.errorCode);
    }
    if (o.fastPayments >= 0) {
        EXPECT_EQ(count(Command::Payment), o.fastPayments);
    }
    if (QString(o.status) == "success" && o.fastPayments > 0) {
        EXPECT_EQ(count(Command::Capture), 1);
        const auto* capture = lastRequest(Command::Capture);
        ASSERT_NE(capture, nullptr);
        EXPECT_TRUE(capture->isMultipart()) << "the signature travels with the capture";
        EXPECT_EQ(capture->json().value("orderID").toString(),
                  PmTransactionEntity::instance().card.orderID.value_or("-"));
    }
    for (const auto& r : gateway.requests())
        EXPECT_TRUE(r.bodyProblems.isEmpty()) << r.bodyProblems.join("; ").toStdString();
    // The wait may end on the turn after the answer; it must not be left behind.
    EXPECT_TRUE(runUntil([&] { return !transaction->holdsInputSuspension(); }, 3000));
}

INSTANTIATE_TEST_SUITE_P(Profiles, Cards,
                         ::testing::Combine(::testing::Range(0, int(std::size(kOutcomes))),
                                            ::testing::Values(Form::Json, Form::Legacy)),
                         caseName);

TEST(CardProfiles, EveryBuiltInProfileLoads) {
    const QStringList names = sim::CardProfile::names();
    EXPECT_TRUE(names.contains("magstripe-approved"));
    for (const QString& name : names) {
        QString error;
        EXPECT_TRUE(sim::CardProfile::named(name, &error)) << error.toStdString();
    }
    QString error;
    EXPECT_FALSE(sim::CardProfile::named("no-such-card", &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(
        sim::CardProfile::fromJson(R"({"steps":{"TransactionInit":[{"x":1}]}})", "bad", &error));
    EXPECT_FALSE(sim::CardProfile::fromJson(R"({"gateway":{"NoSuchCommand":[]}})", "bad", &error));
    EXPECT_FALSE(sim::CardProfile::fromJson("[]", "bad", &error));
}
