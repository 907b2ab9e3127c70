#include "MerchantAccount.h"
#include "scenes/payment/EntryFixture.h"

#include "api/ZorvPayment.h"
#include "gateway/PcHttpConfig.h"
#include "gateway/TransactionCommandType.h"
#include "model/PmPaymentConfigEntity.h"
#include "model/PmTransactionEntity.h"
#include "model/SdkPaymentProgress.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "scenes/framework/PcAlertControllerManager.h"
#include "scenes/framework/PsApplicationViewController.h"
#include "scenes/payment/PsPaymentBoot.h"
#include "scenes/payment/PsPaymentEnter.h"
#include "scenes/payment/PsPaymentFrequency.h"
#include "scenes/payment/PsPaymentTimesSelect.h"
#include "scenes/payment/PsServiceTypeSelect.h"
#include "sim/gateway/ConfigReplies.h"
#include "sim/gateway/FakeGateway.h"
#include "support/AnswerKeyShown.h"
#include "support/TestSupport.h"
#include "zorv/ZorvHandler.h"

#include <QJsonArray>
#include <algorithm>

using namespace zorv;
using namespace zorv::test;
using K = ZorvRequestParam;
using R = ZorvResponseParam;

namespace {

// Builds the gateway's configuration reply, with one definition for each method and one entry for
// each of its plans. Method 001 with plan 61 and counts 3, 6, 10 becomes a definition whose single
// entry has methodCode 61 and installmentsTimes [3, 6, 10]. A method without plans still gets an
// entry, with an empty jpoDefinition.
QJsonObject configJson(const std::vector<MethodPlans>& methods) {
    QJsonArray definitions;
    for (const MethodPlans& method : methods) {
        QJsonArray jpos;
        for (const auto& [code, counts] : method.plans) {
            QJsonArray times;
            for (qint64 count : counts)
                times.append(count);
            jpos.append(QJsonObject{{"methodCode", code}, {"installmentsTimes", times}});
        }
        definitions.append(
            QJsonObject{{"paymentMethodCode", method.code}, {"jpoDefinition", jpos}});
    }
    return {{"status", "success"}, {"resultCode", "000"}, {"paymentDefinition", definitions}};
}

// Payments through the facade: a host screen in a phone window, the fake
// gateway answering the configuration, recording makers for the scenes of
// other subsystems.
class PaymentOp : public EntryTest {
protected:
    void SetUp() override {
        // The stand-ins the entry fixture installs must outlast the payment's
        // own installation.
        ZorvPayment::installSceneModules();
        EntryTest::SetUp();
        ASSERT_TRUE(gateway.listenPlain());
        // The same account that header() sends; the two must agree for the gateway to accept the
        // sign-in.
        gateway.setAccount(kUser, kPassword);
        ASSERT_TRUE(gateway.pointLibraryHere(makeTempFolder("payment-gateway")));
        host = std::make_shared<StandInScene>("host");
        show(host);
        // The library looks to the key window for a screen to work on. While the host's screen is
        // in place the window's root is `changer`, which is how the tests tell that the library
        // hasn't taken over or has given the screen back.
        Application::shared().setKeyWindow(window.get());
    }
    void TearDown() override {
        // The handler goes and its queued work is run while the gateway and the window still
        // exist, before the base fixture is taken down.
        handler.reset();
        drainEvents();
        EntryTest::TearDown();
    }

    void configure(const std::vector<MethodPlans>& methods) {
        const QJsonObject reply = configJson(methods);
        // The reply is captured by value because the script runs when the request arrives, after
        // this function has returned.
        gateway.setCommandScript(TransactionCommandType::Config,
                                 [reply](const auto&) { return sim::ScriptedReply::json(reply); });
    }

    // Three-way is sent as "0" when off, not left out, so a row never depends on what the library
    // assumes for an absent key.
    ZorvRequestDictionary header(bool threeWay = false, const QString& reader = "ctMP200") const {
        ZorvRequestDictionary h;
        h.insert(K::userId(), kUser);
        h.insert(K::userPassword(), kPassword);
        h.insert(K::locale(), "en");
        h.insert(K::readerType(), reader);
        h.insert(K::cardThreeWay(), threeWay ? "1" : "0");
        return h;
    }

    // Starts a payment; answers are recorded in `answers`.
    void start(const ZorvRequestDictionary& request, bool threeWay = false,
               const QString& reader = "ctMP200") {
        handler = std::make_unique<ZorvHandler>();
        handler->startPayment(header(threeWay, reader), request,
                              [this](const ZorvResponseDictionary& r) {
                                  answers.push_back(r);
                                  // This runs inside the library's completion, after the answer is
                                  // recorded, so a test can call back into the handler at exactly
                                  // that moment.
                                  if (onAnswer)
                                      onAnswer();
                              });
    }

    // The scene on top of the library's screen, once the configuration came.
    ViewController* firstScene() {
        // Waits for one of two ends: an answer, meaning that the payment is over before a scene
        // came, or a root screen that is no longer the host's and has finished its transition.
        // While the boot scene lies over the host the root is still `changer`, so it isn't taken
        // for the first scene. Null means that there is no scene to look at.
        EXPECT_TRUE(runUntil([this] {
            return !answers.empty() ||
                   (window->rootViewController() != changer.get() && currentSceneChanger() &&
                    !currentSceneChanger()->isAnimating());
        }));
        drainEvents();
        if (!answers.empty() || window->rootViewController() == changer.get())
            return nullptr;
        return currentSceneChanger()->activeSceneViewController();
    }

    // The scene the library shows inside the host's screen, if any.
    ViewController* embeddedScene() const {
        // Goes down from the host's changer to the library's changer inside it, then to the
        // application controller and its contents changer, whose active scene is the one on show.
        // The result is null when a link of that chain is absent, as after the boot scene has
        // gone.
        for (const auto& child : changer->childViewControllers())
            if (auto* library = qobject_cast<BcSceneChangerController*>(child.get()))
                for (const auto& inner : library->childViewControllers())
                    if (auto* c = qobject_cast<PsApplicationViewController*>(inner.get()))
                        return c->contentsChangerController()
                                   ? c->contentsChangerController()->activeSceneViewController()
                                   : nullptr;
        return nullptr;
    }

    bool oneAnswer() {
        // The first answer ends the wait, and the drain then lets a second one arrive, so a
        // payment that answers twice gives false.
        const bool came = runUntil([this] { return !answers.empty(); });
        drainEvents();
        return came && answers.size() == 1;
    }

    // The payment watches this status, so writing an ending value finishes it without playing the
    // scenes that would normally follow.
    static void setStatus(SdkPaymentProgress value) {
        PmTransactionEntity::instance().sdkPaymentFinishStatus.set(
            SdkPaymentProgresses::rawValue(value));
    }

    static ZorvRequestDictionary amount(const QString& value) {
        ZorvRequestDictionary d;
        d.insert(K::amount(), value);
        return d;
    }

    sim::FakeGateway gateway;
    std::shared_ptr<StandInScene> host;
    std::unique_ptr<ZorvHandler> handler;
    std::vector<ZorvResponseDictionary> answers;
    // Optional hook for a test that must act during the completion; empty unless a test sets it.
    std::function<void()> onAnswer;
};

// One request with its verdict. The keys are held by reference, which works because the accessors
// return lasting objects, not temporaries.
struct CheckCase {
    const char* name;
    std::vector<std::pair<const K&, QString>> request;
    const char* info; // Info.plist entries; null for the shipped ones
    int code;         // 0: accepted
    const char* key;
};

} // namespace

// A refused request must answer inside startPayment, show no scene and send nothing. An accepted
// one must reach a scene, and is then cancelled so that it leaves nothing running for the next
// row.
TEST_F(PaymentOp, RequestChecksAnswerBeforeStartReturnsAndSendNothing) {
    configure({{"001", {{"10", {}}}}});
    // An amount may be absent only when inputAmountView is "1". Limits include their own length:
    // with PriceMaxLength 4, "1000" passes and "10000" fails. The 20-digit amount fits its limit
    // of 20 but lies above the largest signed 64-bit number, 9223372036854775807, and is refused.
    // The last row breaks three rules at once and shows that the amount is judged first.
    const CheckCase cases[] = {
        {"no amount, no entry scene", {}, nullptr, 3301, "amount"},
        {"empty amount, entry scene off",
         {{K::amount(), ""}, {K::inputAmountView(), "0"}},
         nullptr,
         3301,
         "amount"},
        {"no amount, entry scene on", {{K::inputAmountView(), "1"}}, nullptr, 0, nullptr},
        {"no amount, entry switch 2",
         {{K::inputAmountView(), "2"}},
         nullptr,
         3303,
         "inputAmountView"},
        {"no amount, entry switch empty",
         {{K::inputAmountView(), ""}},
         nullptr,
         3303,
         "inputAmountView"},
        {"full-width digits", {{K::amount(), QStringLiteral("１０００")}}, nullptr, 3301, "amount"},
        {"Arabic-Indic digits", {{K::amount(), QStringLiteral("١٥٠٠")}}, nullptr, 3301, "amount"},
        {"negative", {{K::amount(), "-5"}}, nullptr, 3301, "amount"},
        {"20 digits",
         {{K::amount(), "12345678901234567890"}},
         "<key>PriceMaxLength</key><integer>20</integer>",
         3301,
         "amount"},
        {"longer than the limit",
         {{K::amount(), "10000"}},
         "<key>PriceMaxLength</key><integer>4</integer>",
         3301,
         "amount"},
        {"at the limit",
         {{K::amount(), "1000"}},
         "<key>PriceMaxLength</key><integer>4</integer>",
         0,
         nullptr},
        {"description one too long",
         {{K::amount(), "1500"}, {K::orderDescription(), "abcdef"}},
         "<key>DescriptionMaxLength</key><integer>5</integer>",
         3302,
         "orderDescription"},
        {"empty description",
         {{K::amount(), "1500"}, {K::orderDescription(), ""}},
         nullptr,
         0,
         nullptr},
        {"result switch empty",
         {{K::amount(), "1500"}, {K::completeView(), ""}},
         nullptr,
         3304,
         "completeView"},
        {"first failure wins",
         {{K::amount(), "x"}, {K::inputAmountView(), "7"}, {K::completeView(), "7"}},
         nullptr,
         3301,
         "amount"},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A row without entries sets the empty text, so that a limit from the row before doesn't
        // carry over.
        useInfoEntries(c.info ? c.info : "");
        gateway.clearRequests();
        answers.clear();
        ZorvRequestDictionary request;
        for (const auto& [key, value] : c.request)
            request.insert(key, value);
        start(request);
        if (c.code == 0) {
            EXPECT_TRUE(answers.empty());
            EXPECT_NE(firstScene(), nullptr);
            setStatus(SdkPaymentProgress::Cancel);
            ASSERT_TRUE(oneAnswer());
            EXPECT_EQ(answers[0].text(R::status()), "cancel");
        } else {
            // No events have been run since start(), so an answer found here was given during the
            // call itself.
            ASSERT_EQ(answers.size(), 1u) << "answered before start returned";
            EXPECT_EQ(answers[0].text(R::errorCode()), QString::number(c.code));
            EXPECT_FALSE(answers[0].text(R::errorMessage()).isEmpty()) << c.key;
            EXPECT_EQ(window->rootViewController(), changer.get()) << "no scene shown";
        }
        handler.reset();
        drainEvents();
        // Looked at only after the drain, so a request sent late would be seen too. Accepted rows
        // are left out because they do ask for the configuration.
        if (c.code != 0) {
            EXPECT_TRUE(gateway.requests().empty());
        }
    }
}

TEST_F(PaymentOp, TheBootSceneLiesOverTheHostWhileTheConfigurationIsFetched) {
    // The held reply keeps the configuration request open, so the boot scene stays up for as long
    // as the checks need it.
    gateway.enqueue(sim::ScriptedReply::held());
    start(amount("1500"));
    ASSERT_TRUE(runUntil([this] { return !gateway.requests().empty(); }));
    EXPECT_EQ(window->rootViewController(), changer.get()) << "host's screen stays";
    EXPECT_NE(dynamic_cast<PsPaymentBoot*>(embeddedScene()), nullptr);
    grab(window.get(), "payment-boot");
    const QJsonObject body = gateway.requests().front().json();
    EXPECT_EQ(gateway.requests().front().command, TransactionCommandType::Config);
    EXPECT_EQ(body.value("requestPaymentDefinition").toString(), "1");
    EXPECT_EQ(body.value("requestReportDefinition").toString(), "0");
    EXPECT_EQ(body.value("requestLocalizedText").toString(), "1");
    // The cancel comes while the gateway still owes its reply, and must be answered without
    // waiting for it.
    setStatus(SdkPaymentProgress::Cancel);
    ASSERT_TRUE(oneAnswer());
}

// One configuration and request with what should follow. A row sets either errorCode or scene and
// leaves the other null. sessionMethod is null where it isn't checked, as on the service
// selection, where the user has still to choose.
struct MethodCase {
    const char* name;
    std::vector<MethodPlans> config;
    bool threeWay;
    const char* reader;
    std::vector<std::pair<const K&, QString>> request;
    // What follows: an error code, or the first scene's kind.
    const char* errorCode;
    const char* scene;
    const char* sessionMethod;
    // The key of the error's text, where the code's own text tells another cause.
    const char* textKey = nullptr;
};

TEST_F(PaymentOp, MethodsDecideTheFirstScene) {
    const MethodPlans card{"001", {{"10", {}}}};
    const MethodPlans contactless{"010", {{"10", {}}}};
    const MethodPlans unionPay{"002", {{"10", {}}}};
    const std::pair<const K&, QString> pay{K::amount(), "1500"};
    // Several methods open the service selection, and a single one skips it. Its plans decide
    // next: plan 10 alone goes straight to card reading, plan 61 with counts to the choice of
    // times, and two plans, or none defined, to the choice of frequency. Amount entry comes before
    // all of that. A method named in the request narrows the offer to it, so the wallet offered
    // beside the card in one row is passed over.
    const MethodCase cases[] = {
        {"contactless alone, three-way MP200",
         {contactless},
         true,
         "ctMP200",
         {pay},
         nullptr,
         "PsCardRead",
         "001"},
        {"card, contactless, UnionPay, three-way MP200",
         {card, contactless, unionPay},
         true,
         "ctMP200",
         {pay},
         nullptr,
         "service",
         nullptr},
        {"same, three-way off",
         {card, contactless, unionPay},
         false,
         "ctMP200",
         {pay},
         nullptr,
         "service",
         nullptr},
        {"same, iPos",
         {card, contactless, unionPay},
         true,
         "iPOS",
         {pay},
         nullptr,
         "service",
         nullptr},
        {"contactless asked, card offered, three-way",
         {card},
         true,
         "ctMP200",
         {pay, {K::paymentMethodCode(), "010"}},
         nullptr,
         "PsCardRead",
         "001"},
        {"contactless asked, card offered, no three-way",
         {card},
         false,
         "ctMP200",
         {pay, {K::paymentMethodCode(), "010"}},
         "3305",
         nullptr,
         nullptr},
        {"empty method code is none",
         {card},
         false,
         "ctMP200",
         {pay, {K::paymentMethodCode(), ""}},
         nullptr,
         "PsCardRead",
         "001"},
        {"no method", {}, false, "ctMP200", {pay}, "1007", nullptr, nullptr},
        {"UnionPay, reader offline",
         {unionPay},
         false,
         "ctMP200",
         {pay},
         nullptr,
         "PsCardRead",
         "002"},
        {"card with instalments",
         {{"001", {{"61", {3, 6, 10}}}}},
         false,
         "ctMP200",
         {pay},
         nullptr,
         "times",
         "001"},
        {"card with instalments and bonus",
         {{"001", {{"22", {}}}}},
         false,
         "ctMP200",
         {pay},
         "1006",
         nullptr,
         nullptr,
         "Zorv_SDK_Error_MethodWithoutScene"},
        {"wallet without definition",
         {{"020", {}}, card},
         false,
         "ctMP200",
         {pay, {K::paymentMethodCode(), "001"}},
         nullptr,
         "PsCardRead",
         "001"},
        {"card without definition plans",
         {{"001", {}}},
         false,
         "ctMP200",
         {pay},
         nullptr,
         "frequency",
         "001"},
        {"two plans",
         {{"001", {{"10", {}}, {"80", {}}}}},
         false,
         "ctMP200",
         {pay},
         nullptr,
         "frequency",
         "001"},
        {"United mileage with amount entry",
         {{"A02", {}}},
         false,
         "ctMP200",
         {{K::inputAmountView(), "1"}},
         nullptr,
         "PsMileAccrualEnter",
         "A02"},
        {"card with amount entry",
         {card},
         false,
         "ctMP200",
         {{K::inputAmountView(), "1"}},
         nullptr,
         "enter",
         "001"},
    };
    for (const MethodCase& c : cases) {
        SCOPED_TRACE(c.name);
        answers.clear();
        made.clear();
        configure(c.config);
        ZorvRequestDictionary request;
        for (const auto& [key, value] : c.request)
            request.insert(key, value);
        start(request, c.threeWay, c.reader);
        // Called for failing rows too: it runs the events until the answer arrives and then
        // returns null, which those rows don't look at.
        ViewController* scene = firstScene();
        if (c.errorCode) {
            ASSERT_TRUE(oneAnswer());
            EXPECT_EQ(answers[0].text(R::errorCode()), c.errorCode);
            // 1006 is also the answer when the gateway gives no reply, so the code alone wouldn't
            // show which cause was meant. The text, looked up by its own key, tells them apart.
            if (c.textKey) {
                EXPECT_EQ(answers[0].text(R::errorMessage()), localizedString(c.textKey));
            }
            EXPECT_EQ(window->rootViewController(), changer.get()) << "host's screen back";
        } else {
            ASSERT_NE(scene, nullptr);
            const QString kind = c.scene;
            if (kind == "service")
                EXPECT_NE(dynamic_cast<PsServiceTypeSelect*>(scene), nullptr);
            else if (kind == "times") {
                auto* times = dynamic_cast<PsPaymentTimesSelect*>(scene);
                ASSERT_NE(times, nullptr);
                EXPECT_EQ(times->selectionElements, QList<qint64>({3, 6, 10}));
            } else if (kind == "frequency")
                EXPECT_NE(dynamic_cast<PsPaymentFrequency*>(scene), nullptr);
            else if (kind == "enter")
                EXPECT_NE(dynamic_cast<PsPaymentEnter*>(scene), nullptr);
            else {
                auto* standIn = dynamic_cast<StandInScene*>(scene);
                ASSERT_NE(standIn, nullptr);
                EXPECT_EQ(standIn->kind, kind);
                if (kind == "PsMileAccrualEnter") {
                    EXPECT_EQ(standIn->airline, Airline::United);
                }
            }
            // The session's method can differ from the one asked for: contactless 010 on a
            // three-way MP200 is carried on as card 001.
            if (c.sessionMethod) {
                EXPECT_EQ(PmTransactionEntity::instance().paymentMethod.code(), c.sessionMethod);
            }
            EXPECT_EQ(PmTransactionEntity::instance().sdkPaymentFinishStatus.get(), "doing");
            EXPECT_TRUE(answers.empty());
            setStatus(SdkPaymentProgress::Cancel);
            ASSERT_TRUE(oneAnswer());
        }
        handler.reset();
        drainEvents();
    }
}

// Folding drops contactless when credit is already listed and otherwise puts credit in its place.
// Credit, contactless, UnionPay becomes credit, UnionPay; UnionPay, contactless becomes UnionPay,
// credit, with the order kept.
TEST_F(PaymentOp, ContactlessFoldsIntoCardOnlyOnAThreeWayMp200) {
    const QList<PaymentMethod> both{PaymentMethod::credit(), PaymentMethod::contactless(),
                                    PaymentMethod::unionPay()};
    const QList<PaymentMethod> onlyContactless{PaymentMethod::unionPay(),
                                               PaymentMethod::contactless()};
    PcHttpConfig::instance().setCardThreeWay(true);
    EXPECT_EQ(ZorvPayment::foldContactless(both),
              QList<PaymentMethod>({PaymentMethod::credit(), PaymentMethod::unionPay()}));
    EXPECT_EQ(ZorvPayment::foldContactless(onlyContactless),
              QList<PaymentMethod>({PaymentMethod::unionPay(), PaymentMethod::credit()}));
    // The two conditions are broken one at a time, first the reader type and then the three-way
    // switch, to show that either one alone leaves the list as it was.
    PcHttpConfig::instance().setCardReaderType(CardReaderType::iPos);
    EXPECT_EQ(ZorvPayment::foldContactless(both), both);
    PcHttpConfig::instance().setCardReaderType(CardReaderType::MP200);
    PcHttpConfig::instance().setCardThreeWay(false);
    EXPECT_EQ(ZorvPayment::foldContactless(both), both);
}

TEST_F(PaymentOp, AWalletListedOnlyByTheMultiCodeDefinitionOpensTheQrScene) {
    // configure() writes only paymentDefinition, so a wallet listed by the multi-code definition
    // needs a scripted reply of its own.
    gateway.setCommandScript(TransactionCommandType::Config, sim::configScript("multiCode"));
    ZorvRequestDictionary request = amount("1500");
    request.insert(K::paymentMethodCode(), "030");
    start(request);
    auto* scene = dynamic_cast<StandInScene*>(firstScene());
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->kind, "PsReadQRPayment");
    EXPECT_EQ(scene->method.code(), "030");
    // The request gave the amount as text; the scene gets it as a number.
    EXPECT_EQ(scene->amount, 1500);
    EXPECT_TRUE(PmTransactionEntity::instance().sdkPaymentParameters.onlyPaymentMethodCode);
    setStatus(SdkPaymentProgress::Cancel);
    ASSERT_TRUE(oneAnswer());
}

TEST_F(PaymentOp, UnionPayNeedsAReaderApplicationOfVersionFive) {
    // "4" is too old and "----" isn't a number at all; both are refused with 1008, and "5" is
    // accepted. The check concerns a connected reader: with the reader offline, UnionPay goes on
    // to card reading, as the table of first scenes above shows.
    const char* versions[] = {"4", "----", "5"};
    for (const char* version : versions) {
        SCOPED_TRACE(version);
        answers.clear();
        // A fresh reader for each version, ready before the payment starts so that its version can
        // be known by the time the method is judged.
        SimulatedMp200 reader(version);
        ASSERT_TRUE(reader.ready());
        configure({{"002", {{"10", {}}}}});
        start(amount("1500"));
        ViewController* scene = firstScene();
        if (QString(version) == "5") {
            ASSERT_NE(scene, nullptr);
            setStatus(SdkPaymentProgress::Cancel);
            ASSERT_TRUE(oneAnswer());
        } else {
            ASSERT_TRUE(oneAnswer());
            EXPECT_EQ(answers[0].text(R::errorCode()), "1008");
        }
        // The handler goes before `reader`, which is destroyed at the end of this pass.
        handler.reset();
        drainEvents();
    }
}

TEST_F(PaymentOp, ConfigurationFailuresAlertThenAnswerOnTheirButton) {
    struct Case {
        const char* name;
        sim::ScriptedReply reply;
        const char* errorCode;
        const char* resultCode; // as shownKey() writes it
    };
    // The two codes come from different places. Without a reply the library supplies 1006 as the
    // error and there is no gateway result to give, written as "-". With a refusal both carry the
    // gateway's own code, even when that is the empty text.
    const Case cases[] = {
        {"no reply", sim::ScriptedReply::endWith(sim::ScriptedReply::Ending::Close), "1006", "-"},
        {"refused", sim::ScriptedReply::json({{"status", "failure"}, {"resultCode", "A03"}}), "A03",
         "A03"},
        // The gateway's code as it gave it: none, the empty text.
        {"refused without a code", sim::ScriptedReply::json({{"status", "failure"}}), "", "\"\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        answers.clear();
        gateway.enqueue(c.reply);
        start(amount("1500"));
        ASSERT_TRUE(runUntil([] { return PcAlertControllerManager::isShowingAlert(); }));
        drainEvents();
        auto alert = PcAlertControllerManager::instance().alertView();
        ASSERT_TRUE(alert);
        EXPECT_FALSE(alert->title().has_value());
        // The alert shows the text kept in the session, and has no title.
        EXPECT_EQ(alert->message(), PmTransactionEntity::instance().errorMessage);
        grab(window.get(), QStringLiteral("payment-config-failure-") + c.errorCode);
        EXPECT_TRUE(answers.empty()) << "the alert waits for its button";
        ASSERT_EQ(alert->buttons().size(), 1);
        // A tap made while interaction is still ignored would be lost, and the payment would then
        // wait for its button for good.
        ASSERT_TRUE(runUntil([] { return !Application::shared().isIgnoringInteractionEvents(); }));
        tap(alert->buttons().front());
        ASSERT_TRUE(oneAnswer());
        // shownKey() writes an empty text as two quote marks, so an empty expected code is put in
        // the same form before comparing.
        EXPECT_EQ(test::shownKey(answers[0], R::errorCode()), *c.errorCode ? c.errorCode : "\"\"");
        EXPECT_EQ(test::shownKey(answers[0], R::resultCode()), c.resultCode);
        EXPECT_EQ(window->rootViewController(), changer.get());
        EXPECT_EQ(embeddedScene(), nullptr) << "boot scene gone";
        handler.reset();
        drainEvents();
    }
}

TEST_F(PaymentOp, AConfigurationFailureWithoutAScreenEndsAtOnce) {
    // Without a key window there is nowhere to show the alert, so the failure must be answered
    // directly instead of waiting for a button that can't be tapped.
    Application::shared().setKeyWindow(nullptr);
    gateway.enqueue(sim::ScriptedReply::endWith(sim::ScriptedReply::Ending::Close));
    start(amount("1500"));
    ASSERT_TRUE(oneAnswer());
    EXPECT_EQ(answers[0].text(R::errorCode()), "1006");
}

TEST_F(PaymentOp, EachEndingStatusAnswersOnceAndLaterOnesAreDropped) {
    configure({{"001", {{"10", {}}}}});
    // One ending and whether an order number was known by then. The answer names the order only if
    // it was: the first row cancels without one and must have no such key, the second cancels
    // after one and must have it.
    struct Case {
        SdkPaymentProgress end;
        bool orderKnown;
        const char* status;
    };
    const Case cases[] = {
        {SdkPaymentProgress::Cancel, false, "cancel"},
        {SdkPaymentProgress::Cancel, true, "cancel"},
        {SdkPaymentProgress::Fail, true, "failure"},
        {SdkPaymentProgress::Success, true, "success"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.status) + (c.orderKnown ? " after an order" : ""));
        answers.clear();
        start(amount("1500"));
        ASSERT_NE(firstScene(), nullptr);
        // Neither of these is an ending, so the payment must stay open and give no answer.
        setStatus(SdkPaymentProgress::Doing);
        setStatus(SdkPaymentProgress::Idle);
        drainEvents();
        EXPECT_TRUE(answers.empty());
        PmTransactionEntity& session = PmTransactionEntity::instance();
        // A card payment that succeeds with no step recorded answers with status and result code
        // only. Capture gives the success row a key set that includes the order.
        session.paymentProcess = PaymentProcess::Capture;
        if (c.orderKnown)
            session.card.orderID = QStringLiteral("ORD-55");
        session.card.qlrsResultCode = QStringLiteral("G12");
        // The second ending is written before the events run again and always differs from the
        // first, so the status checked below shows that the first one won and the other was
        // dropped.
        setStatus(c.end);
        setStatus(c.end == SdkPaymentProgress::Success ? SdkPaymentProgress::Fail
                                                       : SdkPaymentProgress::Success);
        ASSERT_TRUE(oneAnswer());
        EXPECT_EQ(answers[0].text(R::status()), c.status);
        EXPECT_EQ(answers[0].contains(R::orderId()), c.orderKnown);
        if (c.orderKnown) {
            EXPECT_EQ(answers[0].text(R::orderId()), "ORD-55");
        }
        EXPECT_EQ(window->rootViewController(), changer.get());
        handler.reset();
        drainEvents();
        // The shared status is back at "idle" once the handler is gone, which leaves the session
        // ready for the next row's payment.
        EXPECT_EQ(session.sdkPaymentFinishStatus.get(), "idle");
    }
}

TEST_F(PaymentOp, ANewPaymentFromInsideTheCompletionIsRefused) {
    configure({{"001", {{"10", {}}}}});
    // Kept apart from `answers`, so the first payment can still be checked for a single answer.
    // The second one starts on the same handler while the first completion is running, and is
    // refused through its own callback.
    std::vector<ZorvResponseDictionary> second;
    onAnswer = [&] {
        onAnswer = nullptr;
        handler->startPayment(header(), amount("100"),
                              [&](const ZorvResponseDictionary& r) { second.push_back(r); });
    };
    start(amount("1500"));
    ASSERT_NE(firstScene(), nullptr);
    setStatus(SdkPaymentProgress::Cancel);
    ASSERT_TRUE(oneAnswer());
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].text(R::errorCode()), "3999");
}

namespace {

// The answer expected for one method and process. The exact number of keys catches one added or
// lost that the two lists of names don't mention.
struct SetCase {
    const char* name;
    const char* method;
    PaymentProcess process;
    int keys;
    std::vector<const char*> present;
    std::vector<const char*> absent;
};

// The table names keys by their raw text, so that is what is compared: the order appears as
// "orderID", not under its accessor's name.
bool hasKey(const ZorvResponseDictionary& r, const char* text) {
    const QList<R> keys = r.keys();
    return std::any_of(keys.begin(), keys.end(), [&](const R& k) { return k.rawValue() == text; });
}

// Fills in the same finished payment for each row, so differences between the answers come from
// the method and the process alone.
void fillSession(PmTransactionEntity& s) {
    s.card.qlrsResultCode = QStringLiteral("000");
    s.card.orderID = QStringLiteral("ORD-1500");
    s.orderReferenceId = QStringLiteral("KXNQBLWE-1");
    s.amount = 1500;
    s.totalAmount = QStringLiteral("1500");
    s.card.paymentTime = QStringLiteral("20261214120000");
    s.card.cardProviderCode = QStringLiteral("V");
    s.card.jpo = QStringLiteral("10");
    s.card.centerProcessId = QStringLiteral("CP1");
    s.card.cupRequestTime = QStringLiteral("20261214115959");
    s.card.txnCryptogram = QStringLiteral("ABCD");
    s.card.emvAppId = QStringLiteral("A0000000031010");
}

} // namespace

TEST_F(PaymentOp, SuccessAnswersCarryExactlyTheKeysOfTheirKind) {
    configure({{"001", {{"10", {}}}}});
    // For cards and UnionPay the process decides the set, and the counts bear out the names:
    // UnionPay's 18 against the card's 16 matches centerProcessId and cupRequestTime, present in
    // one and absent in the other. Wallets and mileage have their own sets even with process None.
    // A card with None, or a method code that isn't known, leaves just status and resultCode.
    const SetCase cases[] = {
        {"stripe card",
         "001",
         PaymentProcess::FastPayment,
         16,
         {"acquirerCode"},
         {"centerProcessId", "cupRequestTime", "emvAppId"}},
        {"stripe UnionPay",
         "002",
         PaymentProcess::FastPayment,
         18,
         {"centerProcessId", "cupRequestTime"},
         {"emvAppId"}},
        {"capture",
         "001",
         PaymentProcess::Capture,
         25,
         {"emvAppId", "cvmr"},
         {"centerProcessId", "cupRequestTime", "txnCryptogram"}},
        {"contactless authorisation",
         "010",
         PaymentProcess::EmvclAuthorize,
         25,
         {"tsi"},
         {"txnCryptogram"}},
        {"EMV advice",
         "001",
         PaymentProcess::EmvAdvice,
         28,
         {"centerProcessId", "cupRequestTime", "txnCryptogram"},
         {"paymentSource"}},
        {"inquiry",
         "001",
         PaymentProcess::Inquiry,
         45,
         {"mileageMembershipNo", "lastUseDate", "settledCurrency"},
         {}},
        {"card before any step",
         "001",
         PaymentProcess::None,
         2,
         {"status", "resultCode"},
         {"orderID"}},
        {"unknown method", "", PaymentProcess::Capture, 2, {"status", "resultCode"}, {"orderID"}},
        {"wallet 020",
         "020",
         PaymentProcess::None,
         24,
         {"settledAmount", "paymentSource"},
         {"cardNumber"}},
        {"wallet 021", "021", PaymentProcess::None, 21, {"centerMerchantName"}, {"settledAmount"}},
        {"mileage", "A01", PaymentProcess::None, 12, {"usageType"}, {"cardNumber", "jpo"}},
    };
    for (const SetCase& c : cases) {
        SCOPED_TRACE(c.name);
        answers.clear();
        start(amount("1500"));
        ASSERT_NE(firstScene(), nullptr);
        PmTransactionEntity& session = PmTransactionEntity::instance();
        // Written after the first scene is up, so that these values replace what the payment put
        // in the session while starting. The method and process come last and override what the
        // configuration chose.
        fillSession(session);
        session.paymentMethod = PaymentMethod::fromCode(c.method);
        session.paymentProcess = c.process;
        setStatus(SdkPaymentProgress::Success);
        // Closing the scenes happens inside setStatus, and the completion follows from the event
        // loop. The host therefore has its own screen back by the time its callback runs.
        EXPECT_EQ(window->rootViewController(), changer.get()) << "scenes closed at once";
        EXPECT_TRUE(answers.empty()) << "the answer comes a turn later";
        ASSERT_TRUE(oneAnswer());
        const ZorvResponseDictionary& r = answers[0];
        EXPECT_EQ(r.size(), c.keys) << r.toJson().toStdString();
        EXPECT_EQ(r.text(R::status()), "success");
        EXPECT_EQ(r.text(R::resultCode()), "000");
        for (const char* key : c.present)
            EXPECT_TRUE(hasKey(r, key)) << key;
        for (const char* key : c.absent)
            EXPECT_FALSE(hasKey(r, key)) << key;
        // Answers of two keys hold only the status and the result code, so there is no amount or
        // order to compare.
        if (c.keys > 2) {
            EXPECT_EQ(r.text(R::amount()), "1500");
            EXPECT_EQ(r.text(R::orderId()), "ORD-1500");
        }
        handler.reset();
        drainEvents();
    }
}

TEST_F(PaymentOp, AnOptionalFieldWithoutValueIsNullNotEmptyNorMissing) {
    configure({{"001", {{"10", {}}}}});
    start(amount("1500"));
    ASSERT_NE(firstScene(), nullptr);
    PmTransactionEntity& session = PmTransactionEntity::instance();
    session.paymentMethod = PaymentMethod::credit();
    session.paymentProcess = PaymentProcess::Capture;
    // Two kinds of missing value are set up. Optional fields are reset and should be answered as
    // null; cardType is a plain text and should stay an empty text. orderReferenceId is a plain
    // text as well, yet when empty it is answered as null. jpo isn't touched here and is null too.
    session.card.cardNumber.reset();
    session.card.cvmr.reset();
    session.card.cardType.clear();
    session.card.orderID.reset();
    session.orderReferenceId.clear();
    // The completing answer gave the empty text as its code: so does the
    // success.
    session.card.qlrsResultCode = QString();
    setStatus(SdkPaymentProgress::Success);
    ASSERT_TRUE(oneAnswer());
    const ZorvResponseDictionary& r = answers[0];
    EXPECT_EQ(test::shownKey(r, R::resultCode()), "\"\"");
    // Neither an order nor a reference is ever named with the empty text.
    for (const R* key :
         {&R::cardNumber(), &R::cvmr(), &R::orderId(), &R::orderReferenceId(), &R::jpo()}) {
        SCOPED_TRACE(key->rawValue().toStdString());
        // Presence is checked first, so that null below means a key with a null value and not a
        // key left out.
        ASSERT_TRUE(r.contains(*key));
        EXPECT_TRUE(r.value(*key).isNull()) << r.toJson().toStdString();
    }
    ASSERT_TRUE(r.contains(R::cardType()));
    EXPECT_FALSE(r.value(R::cardType()).isNull());
    EXPECT_EQ(r.text(R::cardType()), "");
    // The null must survive in the JSON as well: the key is written, not dropped.
    EXPECT_TRUE(r.toJson().contains("\"orderID\""));
}

TEST_F(PaymentOp, CancelPressedOnTheFirstSceneAnswersOnceAndGivesTheScreenBack) {
    struct Case {
        const char* name;
        std::vector<MethodPlans> config;
        bool amountEntry;
    };
    // Each row is set up to open a different first scene: two methods need a choice of service, a
    // missing amount needs the entry scene, and two plans for one method need a choice of plan.
    const Case cases[] = {
        {"service selection", {{"001", {{"10", {}}}}, {"002", {{"10", {}}}}}, false},
        {"amount entry", {{"001", {{"10", {}}}}}, true},
        {"plan selection", {{"001", {{"10", {}}, {"80", {}}}}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        answers.clear();
        configure(c.config);
        // The entry row sends no amount at all, only the switch that lets the scene ask for it.
        ZorvRequestDictionary request =
            c.amountEntry ? ZorvRequestDictionary{{K::inputAmountView(), "1"}} : amount("1500");
        start(request);
        ViewController* scene = firstScene();
        ASSERT_NE(scene, nullptr);
        grab(window.get(), QStringLiteral("payment-first-") + QString(c.name).replace(' ', '-'));
        // The button is looked up by its object name, so the three scenes must all keep calling it
        // buttonCancel.
        auto* cancel = scene->view()->findChild<Button*>("buttonCancel");
        ASSERT_NE(cancel, nullptr);
        ASSERT_TRUE(runUntil([] { return !Application::shared().isIgnoringInteractionEvents(); }));
        tap(cancel);
        // The tap goes through the scene's own handling instead of setStatus(), so this covers the
        // path from the button to the host's answer.
        ASSERT_TRUE(oneAnswer());
        EXPECT_EQ(answers[0].text(R::status()), "cancel");
        EXPECT_EQ(window->rootViewController(), changer.get());
        handler.reset();
        drainEvents();
    }
}
