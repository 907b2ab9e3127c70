// The update over a merchant's own window, as the whole screen shows it (the
// offscreen platform composes every window into one grab): the host's screen
// stays in sight around and behind the indicator and the alerts, takes no
// input meanwhile, and is as it was afterwards.
#include "UpdateFixture.h"
#include "model/PcLanguageManager.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/Window.h"
#include "scenes/framework/ActivityIndicatorView.h"
#include "scenes/framework/PcAlertControllerManager.h"
#include "scenes/framework/PpAlertViewController.h"
#include "zorv/ZorvHandler.h"

#include <QApplication>
#include <QMap>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTest>

using namespace zorv;
using namespace zorv::test;

namespace {
using R = ZorvResponseParam;

constexpr int kStripe = 16;
const QColor kStripes[] = {QColor(250, 220, 60), QColor(90, 200, 250)};

// A shop whose whole screen is light stripes, with a button that has the
// focus and a shortcut of its own; it counts the presses and keys that
// reach the shop's own widget.
class StripedShop : public QWidget {
public:
    StripedShop() {
        button = new QPushButton(QStringLiteral("Next sale"), this);
        button->setGeometry(8, 8, 160, 32);
        QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
        auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_R), this);
        QObject::connect(shortcut, &QShortcut::activated, [this] { ++shortcuts; });
    }
    QPushButton* button;
    int clicks = 0;
    int shortcuts = 0;
    int inputs = 0;

protected:
    void mousePressEvent(QMouseEvent*) override { ++inputs; }
    void keyPressEvent(QKeyEvent*) override { ++inputs; }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        for (int x = 0, i = 0; x < width(); x += kStripe, ++i)
            painter.fillRect(x, 0, kStripe, height(), kStripes[i % 2]);
    }
};

QImage wholeScreen() {
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage();
}

QRect globalRect(const QWidget* w) {
    return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
}

// Whether `area` of the screen, but for `skipped`, shows the same now as
// before.
::testing::AssertionResult sameOnScreen(const QImage& before, const QImage& now, const QRect& area,
                                        const QList<QRect>& skipped = {}) {
    if (before.size() != now.size())
        return ::testing::AssertionFailure() << "the screen changed size";
    int differing = 0;
    QPoint first;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QPoint at(x, y);
            if (std::any_of(skipped.begin(), skipped.end(),
                            [&](const QRect& r) { return r.contains(at); }))
                continue;
            if (now.pixel(at) != before.pixel(at) && differing++ == 0)
                first = at;
        }
    if (differing == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << differing << " pixels differ, the first at " << first.x() << "," << first.y() << ": "
           << QColor(before.pixel(first)).name().toStdString() << " before, "
           << QColor(now.pixel(first)).name().toStdString() << " now";
}

class UpdateOverHost : public UpdateCall {
protected:
    StripedShop host;

    void SetUp() override {
        UpdateCall::SetUp();
        Device::current().setUserInterfaceIdiom(UserInterfaceIdiom::Phone);
        host.setGeometry(40, 50, 640, 480);
        host.show();
        host.activateWindow();
        host.button->setFocus();
        drainEvents();
        ZorvHandler::setHostWindow(&host);
    }
    void TearDown() override {
        PpAlertViewController::dismissAlert();
        drainEvents();
        ZorvHandler::setHostWindow(nullptr);
        Device::current().setUserInterfaceIdiom(std::nullopt);
        UpdateCall::TearDown();
    }
    static QWidget* libraryWindow() { return Application::shared().window(); }
    // No animation runs and the library takes input again.
    static bool settled() {
        drainEvents();
        return Animator::runningCount() == 0 &&
               !Application::shared().isIgnoringInteractionEvents();
    }

    // A merchant at the host's window while the update lies over it: a
    // click on its button, keys that would press it, its shortcut (also
    // while the library holds input back for an alert or a scene change)
    // and Tab, which stays among the library's controls.
    void pokeTheHost() {
        QWindow* shop = host.windowHandle();
        QTest::mouseClick(shop, Qt::LeftButton, {}, host.button->geometry().center());
        // The pointer leaves, or the button would show it hovering afterwards.
        QTest::mouseMove(shop, QPoint(600, 400));
        for (Qt::Key key : {Qt::Key_Space, Qt::Key_Return})
            QTest::keyClick(shop, key);
        QTest::keyClick(shop, Qt::Key_R, Qt::ControlModifier);
        Application::shared().beginIgnoringInteractionEvents();
        QTest::keyClick(shop, Qt::Key_R, Qt::ControlModifier);
        Application::shared().endIgnoringInteractionEvents();
        for (int i = 0; i < 4; ++i) {
            QTest::keyClick(shop, Qt::Key_Tab);
            EXPECT_EQ(Window::of(QApplication::focusWidget()), libraryWindow())
                << "Tab left the library for the host";
        }
        drainEvents();
    }

    // Points on the host's stripes, one per stripe and row, clear of the
    // host's own controls and of what is named in `covered`.
    QList<QPoint> stripeSamples(const QList<QRect>& covered) const {
        QList<QPoint> out;
        const QRect shop = globalRect(&host);
        QList<QRect> skip = covered;
        skip << globalRect(host.button);
        for (int y = shop.top() + 4; y < shop.bottom(); y += 24)
            for (int x = shop.left() + kStripe / 2; x < shop.right(); x += kStripe) {
                const QPoint at(x, y);
                if (std::none_of(skip.begin(), skip.end(), [&](const QRect& r) {
                        return r.adjusted(-4, -4, 4, 4).contains(at);
                    }))
                    out << at;
            }
        return out;
    }

    // The host's stripes seen through at most one even veil: every point of
    // a stripe colour shows one colour now, and the two stay far apart.
    static ::testing::AssertionResult stripesSeenThrough(const QImage& before, const QImage& now,
                                                         const QList<QPoint>& samples) {
        QMap<QRgb, QList<QPoint>> byStripe;
        for (const QPoint& p : samples)
            byStripe[before.pixel(p)] << p;
        if (byStripe.size() != 2)
            return ::testing::AssertionFailure() << "the host's stripes were not on screen before";
        const auto near = [](QRgb a, QRgb b, int tolerance) {
            return std::abs(qRed(a) - qRed(b)) <= tolerance &&
                   std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
                   std::abs(qBlue(a) - qBlue(b)) <= tolerance;
        };
        QList<QRgb> seen;
        for (auto it = byStripe.begin(); it != byStripe.end(); ++it) {
            const QRgb first = now.pixel(it.value().front());
            for (const QPoint& p : it.value())
                if (!near(now.pixel(p), first, 3))
                    return ::testing::AssertionFailure()
                           << "a stripe shows " << QColor(now.pixel(p)).name().toStdString()
                           << " at " << p.x() << "," << p.y() << " and "
                           << QColor(first).name().toStdString() << " at " << it.value().front().x()
                           << "," << it.value().front().y();
            seen << first;
        }
        const auto distance = [](QRgb a, QRgb b) {
            return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
                   std::abs(qBlue(a) - qBlue(b));
        };
        const int wasApart = distance(byStripe.firstKey(), byStripe.lastKey());
        if (distance(seen[0], seen[1]) * 4 < wasApart)
            return ::testing::AssertionFailure() << "the stripes are veiled past telling apart";
        return ::testing::AssertionSuccess();
    }
};
} // namespace

TEST_F(UpdateOverHost, TheHostStaysInSightBehindTheIndicatorAndTheAlertsAndComesBackAsItWas) {
    offerThreeFiles();
    server.enqueue({sim::TmsReply::Ending::Hold, 200, "text/xml", {}});
    reader.plugIn();
    const QImage before = wholeScreen();
    callUpdate(true);
    ASSERT_TRUE(runUntil([] { return alertSays(localizedString("Dialog_032_1")) && settled(); }));
    ASSERT_TRUE(runUntil([&] { return server.requests().size() == 1; }));

    // The progress: the alert over the host's stripes, with the spinner
    // inside its card and none elsewhere.
    QWidget* card = alert()->view()->findChild<QWidget*>(QStringLiteral("alertCard"));
    ASSERT_NE(card, nullptr);
    const QRect cardOnScreen = globalRect(card);
    QList<QWidget*> spinners;
    for (auto* spinner : libraryWindow()->findChildren<ActivityIndicatorView*>())
        if (spinner->isVisible())
            spinners << spinner;
    ASSERT_EQ(spinners.size(), 1) << "one spinner shows";
    EXPECT_TRUE(cardOnScreen.contains(globalRect(spinners[0]))) << "the spinner is in the card";
    const QImage during = wholeScreen();
    EXPECT_TRUE(stripesSeenThrough(before, during, stripeSamples({cardOnScreen})));
    const QPoint inCard(12, card->height() / 2);
    EXPECT_EQ(QColor(during.pixel(cardOnScreen.topLeft() + inCard)),
              QColor(card->grab().toImage().pixel(inCard)))
        << "the alert is on top";
    // Drawn in the card's ink, not in the white meant for the dark panel.
    const QImage cardImage = card->grab().toImage();
    const QRgb ground = cardImage.pixel(inCard);
    const QRect spinnerInCard(spinners[0]->mapTo(card, QPoint()), spinners[0]->size());
    int darker = 0;
    for (int y = spinnerInCard.top(); y <= spinnerInCard.bottom(); ++y)
        for (int x = spinnerInCard.left(); x <= spinnerInCard.right(); ++x)
            darker += qGray(cardImage.pixel(x, y)) + 64 < qGray(ground);
    EXPECT_GT(darker, 20) << "the spinner shows against the card";

    pokeTheHost();
    EXPECT_EQ(host.clicks, 0);
    EXPECT_EQ(host.inputs, 0);
    EXPECT_EQ(host.shortcuts, 0);

    // The list comes, the files go, and the result sits over the host too.
    server.answerHeld();
    ASSERT_TRUE(runUntil([&] { return !sent("AppBTUpdateLaunchUpdater").isEmpty(); }));
    ASSERT_TRUE(runUntil([&] { return !alert(); }));
    clock.advanceMs(UpdateTiming::shared().successAlertDelayMs);
    ASSERT_TRUE(runUntil([] { return alertSays("was updated") && settled(); }));
    card = alert()->view()->findChild<QWidget*>(QStringLiteral("alertCard"));
    EXPECT_TRUE(stripesSeenThrough(before, wholeScreen(), stripeSamples({globalRect(card)})));
    press();
    ASSERT_TRUE(runUntil([&] { return !answers.empty(); }));
    ASSERT_TRUE(runUntil([] { return !libraryWindow()->isVisible() && settled(); }));
    EXPECT_EQ(answers.front().text(R::status()), "success");

    EXPECT_TRUE(sameOnScreen(before, wholeScreen(), globalRect(&host)))
        << "the host's screen is not as it was";
    EXPECT_EQ(QApplication::focusWidget(), host.button) << "the host's focus is not back";
    EXPECT_EQ(host.geometry(), QRect(40, 50, 640, 480));
}

TEST_F(UpdateOverHost, ASilentUpdateLeavesTheHostsScreenUntouched) {
    offerThreeFiles();
    server.enqueue({sim::TmsReply::Ending::Hold, 200, "text/xml", {}});
    reader.plugIn();
    const QImage before = wholeScreen();
    callUpdate(false);
    ASSERT_TRUE(runUntil([&] { return server.requests().size() == 1 && settled(); }));
    ASSERT_TRUE(libraryWindow()->isVisible()) << "the update's scene is up";
    // The host's button has given its focus to the library.
    EXPECT_TRUE(sameOnScreen(before, wholeScreen(), globalRect(&host), {globalRect(host.button)}))
        << "the silent update showed something over the host";
    pokeTheHost();
    EXPECT_EQ(host.clicks, 0);
    EXPECT_EQ(host.inputs, 0);
    EXPECT_EQ(host.shortcuts, 0);

    server.answerHeld();
    ASSERT_TRUE(runUntil([&] { return !answers.empty(); }));
    EXPECT_EQ(answers.front().text(R::status()), "success");
    ASSERT_TRUE(runUntil([] { return !libraryWindow()->isVisible() && settled(); }));
    EXPECT_TRUE(sameOnScreen(before, wholeScreen(), globalRect(&host)));
    EXPECT_EQ(QApplication::focusWidget(), host.button);
}
