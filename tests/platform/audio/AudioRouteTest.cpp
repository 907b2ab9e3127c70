/*
 * Drives a loopback route by hand and checks what its listeners hear, then swaps the process-wide
 * route for a local one and back. Results are compared straight after the calls, so listeners have
 * to be called before plug and unplug return.
 */
#include "platform/audio/AudioRoute.h"

#include <gtest/gtest.h>

using namespace zorv;

TEST(LoopbackAudioRoute, PlugAndUnplugReachListenersWithTheRouteName) {
    LoopbackAudioRoute route;
    std::vector<std::pair<AudioRouteChange::Kind, QString>> seen;
    const int handle = route.addListener(
        [&](const AudioRouteChange& c) { seen.emplace_back(c.kind, c.routeName); });

    EXPECT_EQ(route.currentRoute(), "Speaker");
    route.plug("Headphones");
    EXPECT_EQ(route.currentRoute(), "Headphones");
    route.unplug();
    route.removeListener(handle);
    // The listener is already gone, so this changes the route without adding a third entry to
    // seen.
    route.plug();

    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], std::make_pair(AudioRouteChange::Kind::Plugged, QString("Headphones")));
    EXPECT_EQ(seen[1], std::make_pair(AudioRouteChange::Kind::Unplugged, QString("Speaker")));
    EXPECT_EQ(route.currentRoute(), "Headset");
}

TEST(LoopbackAudioRoute, AListenerMayRemoveItselfWhileCalled) {
    LoopbackAudioRoute route;
    int calls = 0;
    // Declared before the lambda, which captures it by reference and so sees the id assigned once
    // addListener returns.
    int handle = 0;
    handle = route.addListener([&](const AudioRouteChange&) {
        ++calls;
        route.removeListener(handle);
    });
    route.plug();
    route.unplug();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(route.listenerCount(), 0);
}

TEST(AudioRoute, SharedRouteCanBeReplacedAndRestored) {
    LoopbackAudioRoute mine;
    AudioRoute& builtIn = AudioRoute::shared();
    AudioRoute::setShared(&mine);
    EXPECT_EQ(&AudioRoute::shared(), &mine);
    AudioRoute::setShared(nullptr);
    EXPECT_EQ(&AudioRoute::shared(), &builtIn);
}
