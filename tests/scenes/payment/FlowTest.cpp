/*
 * Walks through the entry part of a payment, from the choice of service over amount, plan and
 * instalment count to card reading, and checks the shared session along the way. The scenes are
 * operated by their own buttons and input fields, and each step looks up the scene now on top
 * before it goes on. The choice of the next scene is also tested directly, with a table of method
 * codes. Where the outcome depends on the merchant's plans, configure() runs before the scenes are
 * made. A last test saves pictures of the scenes for each device and language.
 */
#include "EntryFixture.h"

#include "gateway/PcHttpConfig.h"
#include "model/PcLanguageManager.h"
#include "model/PmTransactionEntity.h"
#include "platform/ui/Application.h"
#include "platform/ui/View.h"
#include "scenes/framework/PpServiceTypeSelect.h"
#include "scenes/payment/PaymentSceneChoice.h"
#include "scenes/payment/PaymentSceneMakers.h"
#include "scenes/payment/PsConditionSelect.h"
#include "scenes/payment/PsPaymentBoot.h"
#include "scenes/payment/PsPaymentEnter.h"
#include "scenes/payment/PsPaymentFrequency.h"
#include "scenes/payment/PsPaymentMethodSelect.h"
#include "scenes/payment/PsPaymentTimesSelect.h"
#include "scenes/payment/PsServiceTypeSelect.h"
#include "support/TestSupport.h"

#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

using namespace zorv;
using namespace zorv::test;

namespace {

class FlowTest : public EntryTest {
protected:
    // Finds a service by the tag on its button and not by its position. In these tests tag 1
    // selects method 001 and tag 2 method 010. Returns null when no cell has the tag.
    static Button* serviceButton(PsServiceTypeSelect* scene, qint64 tag) {
        for (int i = 0; i < scene->collectionView()->numberOfItems(); ++i) {
            auto* cell =
                qobject_cast<PpServiceTypeSelect*>(scene->collectionView()->cellForItem(i));
            if (cell && view::tag(cell->button()) == tag)
                return cell->button();
        }
        return nullptr;
    }
    // Searches the scene's whole view tree by object name; null when there is no such button.
    static Button* named(ViewController* scene, const char* name) {
        return scene->view()->findChild<Button*>(name);
    }
};

using P = PaymentPlan;

} // namespace

TEST_F(FlowTest, TheSceneChoiceForEachMethod) {
    // 001 has two plans, 010, 002 and A01 have one each. The other codes in the table below, such
    // as 030 and A03, are left out on purpose to reach the cases without a definition.
    configure({{"001", {{"10", {}}, {"61", {3, 6}}}},
               {"010", {{"80", {}}}},
               {"002", {{"21", {}}}},
               {"A01", {{"10", {}}}}});
    PmTransactionEntity& session = PmTransactionEntity::instance();
    session.amount = 900;
    session.goodsDescription = "Tickets";
    struct Case {
        const char* name;
        QString code;
        bool threeWay;
        QString next; // a stand-in's kind, "plans", "counts", or "" for none
        // Left empty where the case makes no statement about the session's plan.
        std::optional<PaymentPlan> plan;
    };
    // The same code can lead to different scenes: 002 goes straight to card reading, but to the
    // plan scene once the reader is three-way. A03 has no definition and gives no scene at all,
    // yet a three-way reader brings it to the plan scene too.
    const std::vector<Case> cases{
        {"card, two plans", "001", false, "plans", std::nullopt},
        {"card on a three-way MP200 takes the joined plans", "001", true, "plans", std::nullopt},
        {"contactless, one plan", "010", false, "PsCardRead", P::Revolving},
        {"UnionPay without lump, its one plan", "002", false, "PsCardRead", P::LumpWithBonus},
        {"UnionPay on a three-way MP200 takes the joined plans", "002", true, "plans",
         std::nullopt},
        {"no definition on a three-way MP200 takes the joined plans", "A03", true, "plans",
         std::nullopt},
        {"a wallet", "030", false, "PsReadQRPayment", std::nullopt},
        {"ANA", "A01", false, "memberNumberScene", std::nullopt},
        {"other airline", "AZZ", false, "memberNumberScene", std::nullopt},
        {"no definition", "040", false, "PsReadQRPayment", std::nullopt},
        {"no definition and not a wallet", "A03", false, "", std::nullopt},
    };
    for (const Case& c : cases) {
        PcHttpConfig::instance().setCardThreeWay(c.threeWay);
        // Set anew for each case, so that no plan is carried over from the one before. For 010 the
        // choice has to replace it with Revolving.
        session.paymentPlan = P::LumpWithBonus;
        const PaymentMethod method =
            PaymentMethod::fromCode(c.code, PaymentMethod::Category::Payment);
        session.paymentMethod = method;
        const auto scene = PaymentSceneChoice::sceneForPaymentMethod(method);
        // Null both when there is no scene and when the scene is a real one, such as
        // PsPaymentFrequency; the branches below tell these apart.
        const auto* standIn = dynamic_cast<StandInScene*>(scene.get());
        if (c.next.isEmpty()) {
            EXPECT_EQ(scene, nullptr) << c.name;
        } else if (c.next == "plans") {
            EXPECT_NE(dynamic_cast<PsPaymentFrequency*>(scene.get()), nullptr) << c.name;
        } else {
            EXPECT_TRUE(standIn && standIn->kind == c.next) << c.name;
        }
        if (c.plan) {
            EXPECT_EQ(session.paymentPlan, *c.plan) << c.name;
        }
        if (standIn && standIn->kind != "PsCardRead") {
            EXPECT_EQ(standIn->amount, 900) << c.name;
        }
    }
    session.paymentMethod = PaymentMethod::otherMileage();
    auto other = std::dynamic_pointer_cast<StandInScene>(
        PaymentSceneChoice::sceneForPaymentMethod(PaymentMethod::otherMileage()));
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->airline, Airline::Other);
    EXPECT_EQ(other->goodsDescription, "Tickets");
}

// An empty maker makes the choice return null. The amount scene then stays on top, but it has
// already stored the typed 300 in the session.
TEST_F(FlowTest, WithoutAnInstalledMakerThereIsNoScene) {
    PaymentSceneMakers::setCardReadMaker({});
    // With a single plan, the choice goes directly to card reading, the maker that was just taken
    // out, and does not stop at the plan scene.
    configure({{"001", {{"10", {}}}}});
    PmTransactionEntity::instance().paymentMethod = PaymentMethod::credit();
    EXPECT_EQ(PaymentSceneChoice::sceneForPaymentMethod(PaymentMethod::credit()), nullptr);
    auto scene = std::make_shared<PsPaymentEnter>();
    show(scene);
    QTest::keyClicks(scene->inputTotalPrice(), "300");
    tapAndSettle(scene->payButton());
    EXPECT_EQ(top(), scene.get()) << "nothing to push";
    EXPECT_EQ(PmTransactionEntity::instance().amount, 300);
}

TEST_F(FlowTest, FromServiceToCardReadingWithInstalments) {
    configure({{"001", {{"10", {}}, {"61", {3, 6, 10}}}}, {"010", {{"10", {}}}}, {"030", {}}});
    PmTransactionEntity& session = PmTransactionEntity::instance();
    // Asks for the amount scene between the choice of service and the plans.
    session.sdkPaymentParameters.showInputAmountView = true;
    auto services = std::make_shared<PsServiceTypeSelect>();
    show(services);
    tapAndSettle(serviceButton(services.get(), 1));

    auto* enter = topAs<PsPaymentEnter>();
    ASSERT_NE(enter, nullptr);
    QTest::keyClicks(enter->inputTotalPrice(), "1500");
    QTest::keyClick(enter->inputTotalPrice(), Qt::Key_Return);
    QTest::keyClicks(enter->inputDescription(), "Two coffees");
    // Return in the description submits the form: the plan scene follows without a tap on the pay
    // button.
    QTest::keyClick(enter->inputDescription(), Qt::Key_Return);
    ASSERT_TRUE(waitIdle());

    auto* plans = topAs<PsPaymentFrequency>();
    ASSERT_NE(plans, nullptr);
    tapAndSettle(named(plans, "buttonInstallment"));
    auto* counts = topAs<PsPaymentTimesSelect>();
    ASSERT_NE(counts, nullptr);
    ASSERT_EQ(counts->tableForSelector()->numberOfRows(), 3);
    // Rows follow the configured counts 3, 6 and 10, so row 1 stands for 6. The tap only selects;
    // the submit button below moves on.
    tap(counts->tableForSelector()->cellForRow(1));
    tapAndSettle(counts->buttonSubmit());

    ASSERT_NE(topStandIn(), nullptr);
    EXPECT_EQ(topStandIn()->kind, "PsCardRead");
    EXPECT_EQ(session.paymentMethod.code(), "001");
    EXPECT_EQ(session.amount, 1500);
    EXPECT_EQ(session.goodsDescription, "Two coffees");
    EXPECT_EQ(session.paymentPlan, P::Installment);
    // The code joins the plan's 61 with the count chosen above, written with two digits: 6 becomes
    // C06.
    EXPECT_EQ(session.jpoCode(), "61C06");
    // Services, amount, plans, counts and card reading are all still on the stack.
    EXPECT_EQ(depth(), 5);
}

// The host's amount and description only fill the form the first time. Once the user has paid with
// other values, those are kept in the session and come back for the next service, so the second
// form shows ¥1,500 and not the host's ¥300.
TEST_F(FlowTest, TheStoredAmountComesBackAfterChoosingAnotherService) {
    configure({{"001", {{"10", {}}, {"80", {}}}}, {"010", {{"10", {}}, {"80", {}}}}});
    PmTransactionEntity& session = PmTransactionEntity::instance();
    session.sdkPaymentParameters.showInputAmountView = true;
    session.sdkPaymentParameters.amount = 300;
    session.sdkPaymentParameters.orderDescription = "From the host";
    auto services = std::make_shared<PsServiceTypeSelect>();
    show(services);
    tapAndSettle(serviceButton(services.get(), 1));
    auto* enter = topAs<PsPaymentEnter>();
    ASSERT_NE(enter, nullptr);
    EXPECT_EQ(enter->inputTotalPrice()->text(), "¥300");
    // The fields are already filled from the host's parameters, so they are emptied before typing;
    // otherwise the new digits would join the old ones.
    enter->inputTotalPrice()->clear();
    enter->inputDescription()->clear();
    QTest::keyClicks(enter->inputTotalPrice(), "1500");
    QTest::keyClicks(enter->inputDescription(), "Flowers");
    tapAndSettle(enter->payButton());
    ASSERT_NE(topAs<PsPaymentFrequency>(), nullptr);

    // Two steps back, from the plans to the amount and from there to the services. top() is asked
    // again for each, because the first tap changes the scene the button has to be found in.
    tapAndSettle(named(top(), "buttonBack"));
    tapAndSettle(named(top(), "buttonBack"));
    ASSERT_EQ(top(), services.get());
    tapAndSettle(serviceButton(services.get(), 2));
    // Looked up again, since the amount scene used before was left with the back button.
    enter = topAs<PsPaymentEnter>();
    ASSERT_NE(enter, nullptr);
    EXPECT_EQ(session.paymentMethod.code(), "010");
    EXPECT_EQ(enter->inputTotalPrice()->text(), "¥1,500");
    EXPECT_EQ(enter->inputDescription()->text(), "Flowers");
}

TEST_F(FlowTest, CancelOnEveryEntrySceneEndsThePayment) {
    configure({{"001", {{"10", {}}, {"61", {3}}}}});
    struct Case {
        const char* name;
        std::shared_ptr<BsSceneBase> scene;
        const char* cancel;
    };
    auto months = std::make_shared<PsPaymentTimesSelect>();
    // Makes this scene offer months; the case is named after that.
    months->selectMonthOrTimes = true;
    const std::vector<Case> cases{
        {"service", std::make_shared<PsServiceTypeSelect>(), "buttonCancel"},
        {"amount", std::make_shared<PsPaymentEnter>(), "buttonCancel"},
        {"plan", std::make_shared<PsPaymentFrequency>(), "buttonCancel"},
        {"months", months, "buttonCancel"},
        {"check list", std::make_shared<PsPaymentMethodSelect>(), "cancelButton"},
    };
    for (const Case& c : cases) {
        // Each case begins with a reset session, so the "Cancel" read at its end is meant to come
        // from its own tap and not from the case before.
        PmTransactionEntity::instance().reset(false);
        PmTransactionEntity::instance().paymentMethod = PaymentMethod::credit();
        // Puts the scene at the bottom of a new changer, so there is nothing beneath it to return
        // to, and cancel must end the payment by itself.
        show(c.scene);
        Button* cancel = named(c.scene.get(), c.cancel);
        ASSERT_NE(cancel, nullptr) << c.name;
        EXPECT_TRUE(cancel->isVisible()) << c.name;
        // The check list names its buttons the other way round, homeButton instead of buttonHome.
        // Wrapping the literal in QByteArray makes this a comparison of text; two char pointers
        // would be compared by address.
        EXPECT_FALSE(named(c.scene.get(), c.scene->metaObject()->className() ==
                                                  QByteArray("zorv::PsPaymentMethodSelect")
                                              ? "homeButton"
                                              : "buttonHome")
                         ->isVisible())
            << c.name;
        tapAndSettle(cancel);
        EXPECT_EQ(PmTransactionEntity::instance().sdkPaymentFinishStatus.get(), "Cancel") << c.name;
        EXPECT_EQ(cancel->text(), localizedString("kq_t_005")) << c.name;
    }
}

// The boot view becomes a child of the host's own widget here, without a scene changer or the
// fixture's window.
TEST_F(FlowTest, TheBootSceneSitsOverTheHostsScreen) {
    QWidget host;
    host.resize(window->size());
    auto* hostLayout = new QVBoxLayout(&host);
    auto* hostLabel = new QLabel(QStringLiteral("Register 3 — Order #1024"), &host);
    hostLayout->addWidget(hostLabel);
    hostLabel->setStyleSheet("font-size: 22px; color: #333;");
    host.show();
    auto boot = std::make_shared<PsPaymentBoot>();
    EXPECT_EQ(boot->loadError(), "");
    QWidget* bootView = boot->view();
    bootView->setParent(&host);
    bootView->setGeometry(host.rect());
    // Needed because setParent hides a widget, even one that was visible before.
    bootView->show();
    drainEvents();
    grab(&host, "PsPaymentBoot-over-host-phone");
    EXPECT_EQ(host.childAt(host.rect().center())->window(), &host);
    // childAt returns the topmost child at a point. At the label's centre that is no longer the
    // label, so the boot view lies above it.
    EXPECT_NE(host.childAt(hostLabel->geometry().center()), hostLabel) << "the host is covered";
}

// Every scene in every layout and language, for a person to look at.
TEST_F(FlowTest, EveryScreenLoadsOnPhoneAndPadInEnglishAndJapanese) {
    configure({{"001", {{"10", {}}, {"23", {}}, {"61", {3, 6, 10, 12}}, {"80", {}}}},
               {"010", {{"10", {}}}},
               {"002", {{"10", {}}}},
               {"030", {}},
               {"A01", {}}});
    for (bool pad : {false, true}) {
        for (LanguageTypeInApp language :
             {LanguageTypeInApp::ENGLISH, LanguageTypeInApp::JAPANESE}) {
            // Goes first in each round: it drops the last round's scenes together with their
            // window. Language and session follow before any new scene is created, so each scene
            // is built with them.
            useDevice(pad);
            PcLanguageManager::instance().setCurrentLanguage(language);
            // Keeps the pictures of the four rounds apart, as in "-en-phone" or "-ja-pad".
            const QString suffix = QString("-%1-%2").arg(
                language == LanguageTypeInApp::ENGLISH ? "en" : "ja", pad ? "pad" : "phone");
            PmTransactionEntity& session = PmTransactionEntity::instance();
            session.reset(false);
            session.sdkPaymentParameters.showInputAmountView = true;
            session.paymentMethod = PaymentMethod::credit();

            auto boot = std::make_shared<PsPaymentBoot>();
            show(boot);
            grab(window.get(), "PsPaymentBoot" + suffix);

            auto services = std::make_shared<PsServiceTypeSelect>();
            show(services);
            grab(window.get(), "PsServiceTypeSelect" + suffix);

            tapAndSettle(serviceButton(services.get(), 1));
            auto* enter = topAs<PsPaymentEnter>();
            ASSERT_NE(enter, nullptr);
            EXPECT_EQ(enter->loadError(), "");
            QTest::keyClicks(enter->inputTotalPrice(), "12800");
            // In the amount field, Return does not leave the scene; the description is typed next
            // and the pay button submits.
            QTest::keyClick(enter->inputTotalPrice(), Qt::Key_Return);
            QTest::keyClicks(enter->inputDescription(), "Gift");
            grab(window.get(), "PsPaymentEnter" + suffix);
            tapAndSettle(enter->payButton());

            auto* plans = topAs<PsPaymentFrequency>();
            ASSERT_NE(plans, nullptr);
            EXPECT_EQ(plans->loadError(), "");
            grab(window.get(), "PsPaymentFrequency" + suffix);
            tapAndSettle(named(plans, "buttonBonusMonth"));
            auto* months = topAs<PsPaymentTimesSelect>();
            ASSERT_NE(months, nullptr);
            EXPECT_EQ(months->loadError(), "");
            // The seventh row exists only because this list holds months; the four counts
            // configured for 61 would give four rows.
            tap(months->tableForSelector()->cellForRow(6));
            grab(window.get(), "PsPaymentTimesSelect-months" + suffix);

            // An empty scene in a new changer, there only to have the check list pushed over it.
            auto wallets = std::make_shared<BsSceneBase>();
            show(wallets);
            PsPaymentMethodSelect::Builder()
                .setItems(
                    {std::make_shared<PsPaymentMethodSelect::Item>(PaymentMethod::payPay(), true),
                     std::make_shared<PsPaymentMethodSelect::Item>(PaymentMethod::auPay(), false),
                     std::make_shared<PsPaymentMethodSelect::Item>(PaymentMethod::merpay(), false)})
                .show(wallets.get(), BcSceneChangerTransitionStyle::PagingRightToLeft);
            // The builder's show() returns while the transition may still be running, unlike the
            // fixture's show(), which waits by itself.
            ASSERT_TRUE(waitIdle());
            ASSERT_NE(topAs<PsPaymentMethodSelect>(), nullptr);
            EXPECT_EQ(topAs<PsPaymentMethodSelect>()->loadError(), "");
            grab(window.get(), "PsPaymentMethodSelect" + suffix);
        }
    }
}
