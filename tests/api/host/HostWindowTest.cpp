// A merchant's own top-level widget handed to the library through the public
// facade: whole payments on the simulated MP200 and the fake gateway show the
// library's screens over it and leave it as the host had it, whatever the
// payment's end; a payment with no host window still answers once.
#include "model/PmTransactionEntity.h"
#include "platform/accessory/AccessoryManager.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/Window.h"
#include "scenes/payment/EntryFixture.h"
#include "sim/cards/CardProfile.h"
#include "sim/gateway/ConfigReplies.h"
#include "sim/gateway/FakeGateway.h"
#include "sim/mp200/Mp200Simulator.h"
#include "support/Tap.h"
#include "support/TestSupport.h"
#include "zorv/ZorvHandler.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QUuid>
#include <algorithm>
#include <gtest/gtest.h>

using namespace zorv;
using Command = zorv::TransactionCommandType;
using K = ZorvRequestParam;
using R = ZorvResponseParam;

namespace {

// A card the reader is asked for and never presents.
const QByteArray kNoCard = R"({"reader": {"appVersion": "11"}, "steps": {}})";

// What the host can see of its own widget.
struct HostState {
    QWidget* parent;
    QRect geometry;
    bool visible;
    QWidget* centralWidget;
    // Compares all four members, so a change of parent, position, size, visibility or central
    // widget is enough to fail a test.
    bool operator==(const HostState&) const = default;
};

HostState stateOf(QMainWindow& w) {
    return {w.parentWidget(), w.geometry(), w.isVisible(), w.centralWidget()};
}

// Holds the two ends the library talks to, a fake gateway and a simulated reader, and the host's
// window between them. pay() fills `player` and `handler`, and completions add to `answers`. The
// player is given the reader and the gateway, so it is declared after them and is destroyed before
// them.
class HostWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // The device idiom, the animator's mode and the reader link are shared by the whole
        // process, so TearDown has to undo them for the next test.
        Device::current().setUserInterfaceIdiom(UserInterfaceIdiom::Phone);
        Animator::setInstant(true);
        test::resetMp200Link();
        gateway.setAccount("merchant-7", "pass-7");
        gateway.setRefuseBadBodies(true);
        ASSERT_TRUE(gateway.listenPlain());
        ASSERT_TRUE(gateway.pointLibraryHere(test::makeTempFolder("host-gateway")));
        // A new name for each test keeps tests running side by side from meeting on one local
        // socket.
        ASSERT_TRUE(reader.listen(QStringLiteral("zorv-host-") +
                                  QUuid::createUuid().toString(QUuid::Id128)));
        host.setCentralWidget(new QLabel(QStringLiteral("shop")));
        host.setGeometry(40, 50, 640, 480);
        host.show();
        test::drainEvents();
    }
    void TearDown() override {
        // The player and the handler go first and their queued events are run while the host,
        // reader and gateway still exist; only then is the host window withdrawn.
        player.reset();
        handler.reset();
        test::drainEvents();
        ZorvHandler::setHostWindow(nullptr);
        PmTransactionEntity::instance().mp200TransactionObject.reset();
        test::resetMp200Link();
        Animator::setInstant(false);
        Device::current().setUserInterfaceIdiom(std::nullopt);
    }

    // Plugs the reader in, playing `card`, and asks for 1,500 yen.
    void pay(const sim::CardProfile& card) {
        // The card is in place before the reader is attached, and the reader is attached before
        // the payment starts, so the payment finds both ready.
        player = std::make_unique<sim::CardProfilePlayer>(card, reader, gateway);
        gateway.setCommandScript(Command::Config, sim::configScript("cardLump"));
        AccessoryEndpoint endpoint;
        endpoint.kind = AccessoryEndpoint::Kind::LocalSocket;
        // The endpoint repeats the simulator's own socket path and protocol string, so that the
        // library connects to this simulator.
        endpoint.address = reader.socketPath();
        endpoint.name = QStringLiteral("MP200");
        endpoint.protocolStrings = {reader.config().protocolString};
        endpoint.serialNumber = QStringLiteral("SN-HOST");
        AccessoryManager::shared().attach(endpoint);

        ZorvRequestDictionary header;
        header.insert(K::userId(), "merchant-7");
        header.insert(K::userPassword(), "pass-7");
        header.insert(K::locale(), "en");
        header.insert(K::readerType(), "ctMP200");
        ZorvRequestDictionary request;
        request.insert(K::amount(), "1500");
        // The assignment builds the new handler before it destroys an old one. A test that pays
        // twice therefore resets `handler` itself in between.
        handler = std::make_unique<ZorvHandler>();
        handler->startPayment(header, request,
                              [this](const ZorvResponseDictionary& r) { answers.push_back(r); });
    }
    static sim::CardProfile card(const char* name) {
        if (QByteArray(name) == "no-card")
            return sim::CardProfile::fromJson(kNoCard, "no-card").value_or(sim::CardProfile{});
        QString error;
        auto named = sim::CardProfile::named(name, &error);
        // An unknown profile name is recorded as a failure here, with the lookup's error text, and
        // an empty profile is returned so that the caller can go on.
        EXPECT_TRUE(named) << error.toStdString();
        return named.value_or(sim::CardProfile{});
    }
    // The library's window, while it shows a screen over the host.
    static QWidget* libraryWindowShown() {
        // Null both when there is no window and when it is hidden, so tests can poll the same
        // function for the screens coming up and for their going.
        QWidget* w = Application::shared().window();
        return w && w->isVisible() ? w : nullptr;
    }
    // Taps the visible button of that name once one is up.
    static bool tap(const char* name) {
        // `button` is filled in by the predicate, which runUntil calls again until it holds. A
        // button counts only when the window is up, no animation runs and interaction isn't
        // ignored, since a tap before that could be lost. If several match, the last one found is
        // tapped.
        QAbstractButton* button = nullptr;
        const bool found = test::runUntil([&] {
            QWidget* w = libraryWindowShown();
            if (!w || Animator::runningCount() > 0 ||
                Application::shared().isIgnoringInteractionEvents())
                return false;
            for (auto* b : w->findChildren<QAbstractButton*>(QString::fromLatin1(name)))
                if (b->isVisibleTo(w) && b->isEnabled())
                    button = b;
            return button != nullptr;
        });
        if (found)
            test::tap(button);
        return found;
    }

    sim::FakeGateway gateway;
    sim::Mp200Simulator reader;
    std::unique_ptr<sim::CardProfilePlayer> player;
    QMainWindow host;
    std::unique_ptr<ZorvHandler> handler;
    std::vector<ZorvResponseDictionary> answers;
};

// One way for a payment to end: the card to play, the control to tap and the status the host
// should get. The name becomes the end of the test's name, so it may hold only letters, digits and
// underscores.
struct Ending {
    const char* name;
    const char* card;
    const char* tap; // a control to tap once the screens are up; "": none
    const char* status;
};

class HostWindowEnding : public HostWindow, public ::testing::WithParamInterface<Ending> {};

TEST_P(HostWindowEnding, ScreensShowOverTheHostAndLeaveItAsItWas) {
    const Ending& e = GetParam();
    // Taken before the widget is handed over, so a change made by setHostWindow itself would show
    // as well.
    const HostState before = stateOf(host);
    // A child is handed in on purpose: the library has to climb from it to the top-level widget.
    ZorvHandler::setHostWindow(host.centralWidget());
    EXPECT_EQ(ZorvHandler::hostWindow(), &host) << "the top-level widget is the host";

    pay(card(e.card));
    ASSERT_TRUE(test::runUntil([] { return libraryWindowShown() != nullptr; }))
        << "the library's screens never showed";
    EXPECT_EQ(libraryWindowShown()->parentWidget(), &host);
    EXPECT_TRUE(libraryWindowShown()->isWindow());
    if (*e.tap) {
        ASSERT_TRUE(tap(e.tap));
    }
    ASSERT_TRUE(test::runUntil([this] { return !answers.empty(); }, 20000)) << "no answer";
    // Gives a second answer the chance to arrive, which the count below would then catch.
    test::drainEvents();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers.front().text(R::status()), e.status)
        << answers.front().toJson().toStdString();

    // The window may still be closing when the answer comes, so this waits for it. The host is
    // compared after that and once more after it is withdrawn, as either step could disturb it.
    EXPECT_TRUE(test::runUntil([] { return libraryWindowShown() == nullptr; }))
        << "the library's window stayed up";
    EXPECT_EQ(stateOf(host), before);
    ZorvHandler::setHostWindow(nullptr);
    test::drainEvents();
    EXPECT_EQ(ZorvHandler::hostWindow(), nullptr);
    EXPECT_EQ(Application::shared().window(), nullptr);
    EXPECT_EQ(stateOf(host), before);
    // Application may have forgotten the window while it still hangs on the host as a child, so
    // the host's own children are searched too.
    EXPECT_TRUE(host.findChildren<Window*>().isEmpty()) << "the library left a window behind";
}

// The three rows end in the three statuses. The approved card needs no tap; the card that is never
// presented leaves the payment waiting until buttonCancel is tapped; the lost reader brings up an
// alert whose first button ends the payment.
INSTANTIATE_TEST_SUITE_P(Endings, HostWindowEnding,
                         ::testing::Values(Ending{"payment", "chip-approved", "", "success"},
                                           Ending{"cancel", "no-card", "buttonCancel", "cancel"},
                                           Ending{"failure", "disconnect-before-card",
                                                  "alertButton0", "failure"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HostWindow, APaymentWithNoHostWindowIsCancelledAndTheNextOneRuns) {
    ASSERT_EQ(ZorvHandler::hostWindow(), nullptr);
    pay(card("chip-approved"));
    ASSERT_TRUE(test::runUntil([this] { return !answers.empty(); }, 20000)) << "no answer";
    test::drainEvents();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers.front().text(R::status()), "cancel");
    EXPECT_TRUE(gateway.requests().empty()) << "cancelled before anything was asked of the gateway";

    // Drops the cancelled payment and what it still had queued, then its answer. Without the
    // clear, the next wait would end at once on the old "cancel".
    handler.reset();
    test::drainEvents();
    answers.clear();
    ZorvHandler::setHostWindow(&host);
    pay(card("chip-approved"));
    ASSERT_TRUE(test::runUntil([this] { return !answers.empty(); }, 20000)) << "no answer";
    EXPECT_EQ(answers.front().text(R::status()), "success");
    // By now anything the cancelled payment had sent would have arrived too.
    EXPECT_EQ(std::count_if(gateway.requests().begin(), gateway.requests().end(),
                            [](const auto& r) { return r.command == Command::Config; }),
              1)
        << "the configuration is asked for once, by the payment that ran";
}

// The progress dialog asked for here needs a window to show in. With none, the update ends in one
// "cancel", although this test never attaches a reader.
TEST_F(HostWindow, AReaderUpdateWithDialogsAndNoHostWindowIsCancelled) {
    ASSERT_EQ(ZorvHandler::hostWindow(), nullptr);
    ZorvRequestDictionary header;
    header.insert(K::userId(), "merchant-7");
    header.insert(K::userPassword(), "pass-7");
    header.insert(K::readerType(), "ctMP200");
    ZorvRequestDictionary request;
    request.insert(K::progressDialog(), "1");
    handler = std::make_unique<ZorvHandler>();
    handler->requestReaderAppUpdateBT(
        header, request, [this](const ZorvResponseDictionary& r) { answers.push_back(r); });
    ASSERT_TRUE(test::runUntil([this] { return !answers.empty(); }, 10000)) << "no answer";
    test::drainEvents();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers.front().text(R::status()), "cancel");
}

// A widget left hidden in the library's window shows nothing: the window over
// the host goes with the last widget on show.
TEST_F(HostWindow, AHiddenWidgetLeftInTheLibrarysWindowDoesNotKeepItUp) {
    ZorvHandler::setHostWindow(&host);
    Window* window = Application::shared().window();
    ASSERT_NE(window, nullptr);
    ASSERT_FALSE(window->isVisible());
    auto* shown = new QWidget(window);
    shown->show();
    ASSERT_TRUE(test::runUntil([window] { return window->isVisible(); }));
    // Showing a child brought the window up. The hidden one is added while that child is still on
    // show, so after `shown` is deleted the window still has a child, and only a check of what is
    // visible lets it close.
    auto* hidden = new QWidget(window);
    hidden->hide();
    delete shown;
    EXPECT_TRUE(test::runUntil([window] { return !window->isVisible(); }))
        << "an empty window stayed over the host";
    delete hidden;
}

// The host is destroyed without being withdrawn first. Both pointers must read null straight after
// reset(), with no turn of the event loop in between, so that nothing can reach the dead widget.
TEST_F(HostWindow, DestroyingTheHostTakesItBack) {
    auto other = std::make_unique<QWidget>();
    ZorvHandler::setHostWindow(other.get());
    ASSERT_NE(Application::shared().window(), nullptr);
    other.reset();
    EXPECT_EQ(ZorvHandler::hostWindow(), nullptr);
    EXPECT_EQ(Application::shared().window(), nullptr);
}

} // namespace
