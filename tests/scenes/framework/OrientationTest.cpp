#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "scenes/framework/PcOrientationManager.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace zorv;

namespace {
class Orientation : public ::testing::Test {
protected:
    void SetUp() override { Device::current().setSystemVersion(QString("17.0")); }
    void TearDown() override {
        test::drainEvents();
        Device::current().setUserInterfaceIdiom(std::nullopt);
        Device::current().setSystemVersion(std::nullopt);
        PcOrientationManager::instance().resetForTesting();
    }
};
} // namespace

TEST_F(Orientation, MasksFollowTheDeviceAndTheRequest) {
    struct Row {
        UserInterfaceIdiom idiom;
        int request;
        unsigned mask;
    };
    const Row rows[] = {
        {UserInterfaceIdiom::Phone, 0, 2},  {UserInterfaceIdiom::Phone, 1, 2},
        {UserInterfaceIdiom::Phone, 2, 2},  {UserInterfaceIdiom::Phone, 3, 24},
        {UserInterfaceIdiom::Phone, 4, 24}, {UserInterfaceIdiom::Pad, 4, 30},
        {UserInterfaceIdiom::Pad, 1, 30},
    };
    PcOrientationManager& m = PcOrientationManager::instance();
    for (const Row& row : rows) {
        Device::current().setUserInterfaceIdiom(row.idiom);
        m.resetForTesting();
        EXPECT_EQ(m.supportedInterfaceOrientation(),
                  row.idiom == UserInterfaceIdiom::Pad ? 30u : 2u);
        m.requestOrientation(row.request);
        EXPECT_EQ(m.supportedInterfaceOrientation(), row.mask) << int(row.idiom) << row.request;
    }
}

TEST_F(Orientation, PadRunsTheCompletionBeforeTheRequestReturns) {
    Device::current().setUserInterfaceIdiom(UserInterfaceIdiom::Pad);
    PcOrientationManager& m = PcOrientationManager::instance();
    m.resetForTesting();
    bool ran = false;
    m.requestOrientation(4, [&] { ran = true; });
    EXPECT_TRUE(ran);
    EXPECT_FALSE(m.hasPendingCompletion());
}

TEST_F(Orientation, PendingCompletionRunsOnceBeforeTheStandingCallback) {
    Device::current().setUserInterfaceIdiom(UserInterfaceIdiom::Phone);
    PcOrientationManager& m = PcOrientationManager::instance();
    m.resetForTesting();
    std::vector<std::string> calls;
    m.setCatchRotate([&] { calls.push_back("standing"); });
    // Landscape asked of a phone held upright: the interface waits for a turn.
    m.requestOrientation(3, [&] { calls.push_back("first"); });
    m.requestOrientation(3, [&] { calls.push_back("second"); }); // replaces the first
    m.requestOrientation(3);                                     // keeps the second
    test::drainEvents();
    EXPECT_TRUE(m.hasPendingCompletion()) << "no rotation happened: still pending";
    m.notifyRotation();
    m.notifyRotation();
    EXPECT_EQ(calls, (std::vector<std::string>{"second", "standing", "standing"}));
    m.setCatchRotate({});
    m.notifyRotation();
    EXPECT_EQ(calls.size(), 3u);
    EXPECT_FALSE(PcOrientationManager::isLandscape());
}

// The signature asks for landscape; an answer that comes before the turn asks
// for portrait again. The interface never left portrait, so no rotation will
// come: the later request ends at once, the earlier one never runs.
TEST_F(Orientation, ARequestForTheOrientationTheInterfaceHasEndsAtOnce) {
    Device::current().setUserInterfaceIdiom(UserInterfaceIdiom::Phone);
    PcOrientationManager& m = PcOrientationManager::instance();
    m.resetForTesting();
    ASSERT_FALSE(PcOrientationManager::isLandscape());
    std::vector<std::string> calls;
    m.requestOrientation(3, [&] { calls.push_back("landscape"); });
    m.requestOrientation(1, [&] { calls.push_back("portrait"); });
    test::drainEvents();
    EXPECT_EQ(calls, std::vector<std::string>{"portrait"});
    EXPECT_FALSE(m.hasPendingCompletion());

    // A later request without a completion does not run one kept for the
    // other orientation.
    m.requestOrientation(3, [&] { calls.push_back("turned"); });
    m.requestOrientation(1);
    test::drainEvents();
    EXPECT_TRUE(m.hasPendingCompletion());
    EXPECT_EQ(calls.size(), 1u);
}
