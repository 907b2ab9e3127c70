// The library's window over a host's window: where it goes on the screen in
// its own form, and how it lies over the host for content that draws
// nothing of its own.
#include "platform/ui/HostedWindow.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewController.h"
#include "support/TestSupport.h"

#include <QGuiApplication>
#include <QScreen>
#include <gtest/gtest.h>

using namespace zorv;

namespace {

struct Placement {
    const char* name;
    QRect hostFrame;
    QSize frameSize;
    QRect available;
    QPoint expected; // the frame's top-left corner
};

class FrameOverHost : public ::testing::TestWithParam<Placement> {};

TEST_P(FrameOverHost, IsCentredOnTheHostAndKeptOnItsScreen) {
    const Placement& p = GetParam();
    const QRect frame = HostedWindow::frameOverHost(p.hostFrame, p.frameSize, p.available);
    EXPECT_EQ(frame, QRect(p.expected, p.frameSize));
}

const QSize kPhoneFrame(379, 671); // the phone's size and a frame of 2 px
const QSize kPadFrame(772, 1028);

INSTANTIATE_TEST_SUITE_P(
    Hosts, FrameOverHost,
    ::testing::Values(
        // Centred, it would stand 36 px above the screen.
        Placement{"HostAtTheOrigin", {0, 0, 800, 600}, kPhoneFrame, {0, 0, 800, 800}, {210, 0}},
        Placement{
            "RoomAllRound", {400, 300, 480, 400}, kPhoneFrame, {0, 0, 1280, 1024}, {450, 164}},
        Placement{
            "NearTheRightEdge", {1000, 300, 280, 400}, kPhoneFrame, {0, 0, 1280, 1024}, {901, 164}},
        Placement{
            "NearTheBottom", {400, 800, 480, 224}, kPhoneFrame, {0, 0, 1280, 1024}, {450, 353}},
        // A panel takes the top 24 px of the screen.
        Placement{"PartlyOffTheTopLeft",
                  {-300, -200, 400, 300},
                  kPhoneFrame,
                  {0, 24, 1280, 976},
                  {0, 24}},
        Placement{"OnASecondScreen",
                  {1300, 100, 400, 300},
                  kPhoneFrame,
                  {1280, 0, 1920, 1080},
                  {1310, 0}},
        // Taller than the screen: its title bar stays on it.
        Placement{"LargerThanTheScreen", {0, 0, 800, 600}, kPadFrame, {0, 0, 800, 800}, {14, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

// Embeds `content` in the window's empty root, as the library embeds its
// scenes: the window comes up.
void embed(HostedWindow& window, QWidget* content) {
    content->setParent(window.rootViewController()->view());
    content->show();
    test::drainEvents();
}

struct HostOnScreen {
    const char* name;
    QRect hostFrame;
    QSize windowSize;
};

class HostedWindowOnScreen : public ::testing::TestWithParam<HostOnScreen> {};

TEST_P(HostedWindowOnScreen, StaysInsideTheScreensAvailableGeometry) {
    const HostOnScreen& p = GetParam();
    QWidget host;
    host.resize(p.hostFrame.size());
    host.move(p.hostFrame.topLeft()); // a window's position is its frame's
    host.show();
    test::drainEvents();
    HostedWindow window(&host);
    window.resize(p.windowSize);
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // The second showing knows its own frame; the first one guesses it.
    for (int showing = 1; showing <= 2; ++showing) {
        SCOPED_TRACE(showing);
        auto content = std::make_unique<QWidget>();
        embed(window, content.get());
        ASSERT_TRUE(window.isVisible());
        const QRect frame = window.frameGeometry();
        if (frame.height() <= available.height())
            EXPECT_TRUE(available.contains(frame))
                << "frame at " << frame.x() << "," << frame.y() << ", " << frame.width() << "x"
                << frame.height();
        else
            EXPECT_EQ(frame.top(), available.top()) << "the title bar is off the screen";
        EXPECT_TRUE(available.contains(frame.topLeft()));
        content.reset();
        ASSERT_TRUE(test::runUntil([&] { return !window.isVisible(); }));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, HostedWindowOnScreen,
    ::testing::Values(HostOnScreen{"AtTheOrigin", {0, 0, 800, 600}, Screen::phoneSize},
                      HostOnScreen{
                          "InTheBottomRightCorner", {600, 560, 200, 240}, Screen::phoneSize},
                      HostOnScreen{"PartlyOffTheScreen", {-120, -60, 400, 300}, Screen::phoneSize},
                      HostOnScreen{"PadWindowOverASmallHost", {40, 40, 375, 667}, Screen::padSize}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HostedWindow, LiesOverTheHostForSeeThroughContentAndIsAWindowOfItsOwnAgainAfter) {
    QWidget host;
    host.setGeometry(100, 100, 640, 480);
    host.show();
    test::drainEvents();
    HostedWindow window(&host);
    const QSize ownSize = window.size();

    // Content holding a view that draws nothing of its own, as a scene
    // deep inside its containers does.
    auto clear = std::make_unique<QWidget>();
    HostedWindow::markSeeThrough(new QWidget(new QWidget(clear.get())));
    embed(window, clear.get());
    ASSERT_TRUE(window.isVisible());
    EXPECT_TRUE(window.liesOverHost());
    EXPECT_FALSE(window.isWindow()) << "a window of its own needs a compositor to be clear";
    EXPECT_EQ(window.parentWidget(), &host);
    EXPECT_EQ(window.geometry(), host.rect());
    EXPECT_FALSE(window.autoFillBackground());
    host.resize(720, 540);
    test::drainEvents();
    EXPECT_EQ(window.geometry(), host.rect()) << "the host grew and the library did not follow";

    clear.reset();
    ASSERT_TRUE(test::runUntil([&] { return !window.isVisible(); }));
    auto opaque = std::make_unique<QWidget>();
    embed(window, opaque.get());
    ASSERT_TRUE(window.isVisible());
    EXPECT_FALSE(window.liesOverHost());
    EXPECT_TRUE(window.isWindow());
    EXPECT_EQ(window.windowModality(), Qt::WindowModal);
    EXPECT_EQ(window.size(), ownSize);
}

} // namespace
