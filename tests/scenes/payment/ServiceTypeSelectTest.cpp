/*
 * Shows the grid of payment services for a list of method codes, taps a service and checks the
 * method recorded in the session and the scene that follows. Buttons are identified by their tag,
 * because their position depends on which services are offered. A tap is announced through
 * NotificationCenter, and the scene reacts by checking the reader where needed, recording the
 * method and moving on. The showInputAmountView flag decides whether amount entry comes first;
 * SetUp turns it on, and a test that resets the session has to turn it on again.
 */
#include "EntryFixture.h"

#include "gateway/PcHttpConfig.h"
#include "model/PcLanguageManager.h"
#include "model/PmTransactionEntity.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Device.h"
#include "platform/ui/View.h"
#include "reader/mp200/PcCardReaderMP200Controller.h"
#include "scenes/framework/PcAlertControllerManager.h"
#include "scenes/framework/PpAlertViewController.h"
#include "scenes/framework/PpServiceTypeSelect.h"
#include "scenes/payment/PsPaymentEnter.h"
#include "scenes/payment/PsServiceTypeSelect.h"
#include "support/TestSupport.h"

#include <QPushButton>

using namespace zorv;
using namespace zorv::test;

namespace {

class ServiceTypeSelectTest : public EntryTest {
protected:
    // The base class runs first, so its own preparation cannot undo the flag set after it.
    void SetUp() override {
        EntryTest::SetUp();
        PmTransactionEntity::instance().sdkPaymentParameters.showInputAmountView = true;
    }
    // Gives each code the single plan 10, so the tests differ in the services offered and not in
    // their plans. An empty list configures no method at all.
    PsServiceTypeSelect* open(const QStringList& codes) {
        std::vector<MethodPlans> methods;
        for (const QString& code : codes)
            methods.push_back({code, {{"10", {}}}});
        configure(methods);
        auto scene = std::make_shared<PsServiceTypeSelect>();
        show(scene);
        return scene.get();
    }
    static std::vector<qint64> tags(PsServiceTypeSelect* scene) {
        std::vector<qint64> out;
        for (int i = 0; i < scene->collectionView()->numberOfItems(); ++i)
            out.push_back(view::tag(button(scene, i)));
        return out;
    }
    // The result is null if there is no cell at that index or the cell is of another type, as
    // qobject_cast returns null in both cases.
    static QPushButton* button(PsServiceTypeSelect* scene, int i) {
        auto* cell = qobject_cast<PpServiceTypeSelect*>(scene->collectionView()->cellForItem(i));
        return cell ? cell->button() : nullptr;
    }
    // Taps the button of the service with `tag` and waits for the scene change.
    void choose(PsServiceTypeSelect* scene, qint64 tag) {
        for (int i = 0; i < scene->collectionView()->numberOfItems(); ++i)
            if (view::tag(button(scene, i)) == tag) {
                tapAndSettle(button(scene, i));
                // Stops at the first match: the tap may already have brought up another scene, so
                // the grid is not searched further.
                return;
            }
        // Records a failure without ending the test, so the caller's own checks still run and
        // report what was on screen.
        ADD_FAILURE() << "no button for service " << tag;
    }
    static QString recorded() { return PmTransactionEntity::instance().paymentMethod.code(); }
};

} // namespace

TEST_F(ServiceTypeSelectTest, ButtonsFollowTheConfigurationAndTheReader) {
    struct Case {
        const char* name;
        QStringList codes;
        bool threeWay;
        CardReaderType reader;
        std::vector<qint64> tags;
    };
    const QStringList five{"001", "010", "002", "030", "A01"};
    // Tags follow the codes: 001 is 1, 010 is 2, 002 is 3, 030 is 4, and A01, A02 and AZZ are 5, 6
    // and 7. The grid is ordered by tag and not by configuration, so AZZ, A02, A01 come out as 5,
    // 6, 7. On a three-way MP200 the 2 disappears, and 010 without 001 still yields the card
    // button 1.
    const std::vector<Case> cases{
        {"every kind", five, false, CardReaderType::MP200, {1, 2, 3, 4, 5}},
        {"three-way MP200 folds contactless into card",
         five,
         true,
         CardReaderType::MP200,
         {1, 3, 4, 5}},
        {"card put in front", {"010", "A02"}, true, CardReaderType::MP200, {1, 6}},
        {"the iPos keeps contactless", {"010", "A02"}, true, CardReaderType::iPos, {2, 6}},
        {"mileage airlines", {"AZZ", "A02", "A01"}, false, CardReaderType::MP200, {5, 6, 7}},
        {"nothing offered", {}, false, CardReaderType::MP200, {}},
    };
    for (const Case& c : cases) {
        // Both settings have to be in place before open, as the buttons are chosen for the flag
        // and reader in force at that time.
        PcHttpConfig::instance().setCardThreeWay(c.threeWay);
        PcHttpConfig::instance().setCardReaderType(c.reader);
        PsServiceTypeSelect* scene = open(c.codes);
        EXPECT_EQ(tags(scene), c.tags) << c.name;
        for (int i = 0; i < scene->collectionView()->numberOfItems(); ++i)
            EXPECT_FALSE(button(scene, i)->text().isEmpty()) << c.name;
    }
}

TEST_F(ServiceTypeSelectTest, ChoosingRecordsTheServicesMethod) {
    struct Case {
        const char* name;
        QStringList codes;
        bool threeWay;
        qint64 tag;
        QString method;
    };
    // A lone wallet is recorded under its own code. With two wallets, or when Z01 is configured
    // itself, the shared button records Z01. The card button records 001 even if it is there only
    // because 010 was configured.
    const std::vector<Case> cases{
        {"one wallet", {"001", "010", "002", "030", "A01"}, false, 4, "030"},
        {"two wallets", {"001", "030", "040"}, false, 4, "Z01"},
        {"multi-code offered", {"001", "030", "Z01"}, false, 4, "Z01"},
        {"card standing for contactless", {"010", "A02"}, true, 1, "001"},
        {"contactless", {"001", "010"}, false, 2, "010"},
    };
    for (const Case& c : cases) {
        PcHttpConfig::instance().setCardThreeWay(c.threeWay);
        PsServiceTypeSelect* scene = open(c.codes);
        choose(scene, c.tag);
        EXPECT_EQ(recorded(), c.method) << c.name;
        EXPECT_NE(topAs<PsPaymentEnter>(), nullptr) << c.name;
    }
}

TEST_F(ServiceTypeSelectTest, MileageGoesToItsOwnEntryWithTheAirline) {
    struct Case {
        qint64 tag;
        Airline airline;
    };
    // Although amount entry is switched on, mileage does not pass through PsPaymentEnter; the tag
    // decides the airline handed to its own scene.
    for (const Case& c :
         {Case{5, Airline::ANA}, Case{6, Airline::United}, Case{7, Airline::Other}}) {
        PsServiceTypeSelect* scene = open({"A01", "A02", "AZZ"});
        choose(scene, c.tag);
        ASSERT_NE(topStandIn(), nullptr);
        EXPECT_EQ(topStandIn()->kind, "PsMileAccrualEnter");
        EXPECT_EQ(topStandIn()->airline, c.airline);
    }
}

TEST_F(ServiceTypeSelectTest, WithoutAmountEntryTheMethodsOwnSceneFollows) {
    PmTransactionEntity& session = PmTransactionEntity::instance();
    // With amount entry switched off nobody types these values, so the test puts them into the
    // session itself.
    session.sdkPaymentParameters.showInputAmountView = false;
    session.amount = 700;
    session.goodsDescription = "Gift";
    struct Case {
        qint64 tag;
        const char* kind;
    };
    for (const Case& c :
         {Case{1, "PsCardRead"}, Case{4, "PsReadQRPayment"}, Case{5, "memberNumberScene"}}) {
        PsServiceTypeSelect* scene = open({"001", "030", "A01"});
        choose(scene, c.tag);
        ASSERT_NE(topStandIn(), nullptr) << c.kind;
        EXPECT_EQ(topStandIn()->kind, c.kind);
        EXPECT_EQ(topStandIn()->amount, QString(c.kind) == "PsCardRead" ? 0 : 700);
    }
    // Looks at the scene left by the last round, tag 5 for A01, which explains the ANA airline.
    EXPECT_EQ(topStandIn()->airline, Airline::ANA);
    EXPECT_EQ(topStandIn()->goodsDescription, "Gift");

    // A single plan the entry scenes do not offer: no scene, nothing pushed.
    configure({{"001", {{"10", {}}}}, {"010", {{"22", {}}}}});
    // Built by hand because open would give 010 the plan 10, and this case needs 22. The method is
    // recorded all the same, even though no scene follows.
    auto scene = std::make_shared<PsServiceTypeSelect>();
    show(scene);
    choose(scene.get(), 2);
    EXPECT_EQ(recorded(), "010");
    EXPECT_EQ(top(), scene.get());
}

TEST_F(ServiceTypeSelectTest, OneColumnBelowTheThresholdTwoFromIt) {
    for (bool pad : {false, true}) {
        // The device has to be chosen before the scenes open, since the grid is measured for it.
        // Both layouts are checked on phone and pad with the same rules.
        useDevice(pad);
        // Three services stay below the column threshold, so each button takes the full width; the
        // seven opened later in this round exceed it.
        PsServiceTypeSelect* scene = open({"001", "010", "002"});
        CollectionView* grid = scene->collectionView();
        const int width = grid->width();
        EXPECT_EQ(scene->buttonWidth(), width);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(grid->cellForItem(i)->geometry().x(), 0);
        const int lineHeight = grid->collectionViewLayout().itemSize.height();
        EXPECT_GT(lineHeight, 0);
        // The second row starts one item height plus the line spacing of 5 down: a height of 60
        // would put it at 65.
        EXPECT_EQ(grid->cellForItem(1)->geometry().y(), lineHeight + 5);
        grab(window.get(),
             QString("PsServiceTypeSelect-one-column-en-%1").arg(pad ? "pad" : "phone"));

        scene = open({"001", "010", "002", "030", "A01", "A02", "AZZ"});
        grid = scene->collectionView();
        // For a grid 300 wide this is 147, so two buttons take 294 and leave 6 between them. An
        // odd width gives a fraction, 147.5 for 301, which the cell geometry cuts to 147.
        const double half = grid->width() / 2.0 - 3;
        EXPECT_DOUBLE_EQ(scene->buttonWidth(), half);
        EXPECT_EQ(grid->collectionViewLayout().minimumInteritemSpacing, 1);
        EXPECT_EQ(grid->collectionViewLayout().minimumLineSpacing, 5);
        const QRect first = grid->cellForItem(0)->geometry();
        const QRect second = grid->cellForItem(1)->geometry();
        const QRect third = grid->cellForItem(2)->geometry();
        EXPECT_EQ(first.width(), static_cast<int>(half));
        EXPECT_EQ(second.y(), first.y()) << "two to a line";
        // QRect::right is the last pixel inside the rectangle, so the free space is one less than
        // the difference. With the widths above, 153 - 146 - 1 gives 6.
        EXPECT_GE(second.x() - first.right() - 1, 1) << "at least 1 apart";
        EXPECT_EQ(second.right(), grid->width() - 1) << "a full line spans the grid";
        // The bottom is likewise the last pixel of the first line; one more reaches the free
        // space, and the line spacing of 5 follows.
        EXPECT_EQ(third.y(), first.bottom() + 1 + 5);
        grab(window.get(),
             QString("PsServiceTypeSelect-two-columns-en-%1").arg(pad ? "pad" : "phone"));
    }
}

TEST_F(ServiceTypeSelectTest, UnionPayNeedsAReaderThatCanTakeIt) {
    using Form = sim::Mp200SimConfig::MessageForm;
    struct Case {
        const char* name;
        const char* version; // none: no reader connected
        sim::Mp200SimConfig::MessageForm form;
        bool refused;
    };
    // Acceptance takes both a version of at least 5 and a form other than the legacy one. The
    // version is compared as a number: as text, "11" would sort before "5" and be refused. A text
    // such as "5a" counts as too old, while no connected reader at all lets the choice pass.
    const std::vector<Case> cases{
        {"version 4", "4", Form::ByVersion, true},
        {"version 4 in JSON", "4", Form::Json, true},
        {"version 5 in the legacy form", "5", Form::Legacy, true},
        {"version 5 in JSON", "5", Form::Json, false},
        {"version 11", "11", Form::ByVersion, false},
        {"a version that is no number", "5a", Form::Json, true},
        {"no reader", nullptr, Form::ByVersion, false},
    };
    for (const Case& c : cases) {
        // Brings the recorded method back to its default, so a method accepted in one case cannot
        // pass for the result of the next.
        PmTransactionEntity::instance().reset(false);
        PmTransactionEntity::instance().sdkPaymentParameters.showInputAmountView = true;
        // Lives for one round only. Its destruction at the end disconnects the simulated reader,
        // so the case without a reader does not find the one before.
        std::unique_ptr<SimulatedMp200> reader;
        if (c.version) {
            reader = std::make_unique<SimulatedMp200>(c.version, c.form);
            ASSERT_TRUE(reader->ready()) << c.name;
        }
        PsServiceTypeSelect* scene = open({"001", "002"});
        choose(scene, 3);
        auto alert = PcAlertControllerManager::instance().alertView();
        // A refusal must leave the session as it was, with credit still recorded. This differs
        // from a method without a scene, which is recorded before the choice comes to nothing.
        if (c.refused) {
            ASSERT_NE(alert, nullptr) << c.name;
            EXPECT_EQ(alert->message(), localizedString("Dialog_004_1")) << c.name;
            ASSERT_EQ(alert->buttons().size(), 1) << c.name;
            EXPECT_EQ(alert->buttons().front()->text(), localizedString("kq_t_006"));
            EXPECT_EQ(recorded(), PaymentMethod::credit().code()) << c.name << ": nothing recorded";
            EXPECT_EQ(top(), scene) << c.name;
            if (QString(c.version) == "4")
                grab(window.get(), "PsServiceTypeSelect-unionpay-alert-en-phone");
            // Gives up the test's own hold on the alert first, so that it does not outlive its
            // dismissal here.
            alert.reset();
            PpAlertViewController::dismissAlert();
            // Dismissal takes time, and an alert still showing would be found by the next case and
            // taken for its own.
            ASSERT_TRUE(runUntil([] { return !PcAlertControllerManager::isShowingAlert(); }));
        } else {
            EXPECT_EQ(alert, nullptr) << c.name;
            EXPECT_EQ(recorded(), "002") << c.name;
            EXPECT_NE(topAs<PsPaymentEnter>(), nullptr) << c.name;
        }
        ASSERT_TRUE(waitIdle());
    }
}

TEST_F(ServiceTypeSelectTest, NotificationsWithoutAUsableButtonDoNothing) {
    PsServiceTypeSelect* scene = open({"001", "010"});
    // Each object fails in one way only: this is a real button with a tag that is not offered, and
    // the label below has an offered tag but is no button.
    QPushButton stranger;
    view::setTag(&stranger, 3); // UnionPay: not offered here
    QLabel notAButton;
    view::setTag(&notAButton, 1);
    // Taking a plain QObject pointer stores the same variant type for each sender, including the
    // null one. The last post further down leaves out the key altogether.
    auto post = [](QObject* object) {
        NotificationCenter::defaultCenter().post(
            PpServiceTypeSelect::tappedNotification,
            {{PpServiceTypeSelect::objectKey, QVariant::fromValue(object)}});
    };
    post(&stranger);
    post(&notAButton);
    post(nullptr);
    NotificationCenter::defaultCenter().post(PpServiceTypeSelect::tappedNotification, {});
    // Lets any queued reaction run first; otherwise the checks could pass before a wrong scene
    // change had even begun.
    drainEvents();
    EXPECT_TRUE(waitIdle());
    EXPECT_EQ(top(), scene);
    EXPECT_EQ(recorded(), PaymentMethod::credit().code());
}

TEST_F(ServiceTypeSelectTest, TheGridStillAnswersAfterComingBack) {
    PsServiceTypeSelect* scene = open({"001", "010"});
    choose(scene, 2);
    ASSERT_NE(topAs<PsPaymentEnter>(), nullptr);
    // Returning must leave the scene listening for taps, which the second choice proves.
    changer->popScene();
    ASSERT_TRUE(waitIdle());
    ASSERT_EQ(top(), scene);
    choose(scene, 1);
    EXPECT_EQ(recorded(), "001");
    EXPECT_NE(topAs<PsPaymentEnter>(), nullptr);
    // Two scenes mean the grid and one entry scene. A tap handled twice, for instance by an
    // observer registered again on return, would make the stack deeper.
    EXPECT_EQ(depth(), 2);
}
