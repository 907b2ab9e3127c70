/*
 * Checks that a request with the indicator on holds back its callbacks and its log block until the
 * overlay has closed, and that it still answers when no overlay is installed.
 */
#include "GatewayFixture.h"

#include "gateway/NetworkIndicator.h"
#include "support/TestSupport.h"

using namespace zorv;
using namespace zorv::test;

class Indicator : public GatewayFixture {};

TEST_F(Indicator, CallbacksWaitUntilTheOverlayHasGone) {
    int shown = 0;
    std::function<void()> pendingClose;
    // The close hook only stores the block it is given, so the test decides when the overlay has
    // gone.
    NetworkIndicator::install(
        {[&] { ++shown; }, [&](std::function<void()> block) { pendingClose = block; }, {}, {}});
    auto o = std::make_shared<Outcome>();
    BrCommunicator::EntityCallback success, failure;
    BrCommunicator::ErrorCallback error;
    wire(o, success, failure, error);
    BrCommunicator communicator;
    communicator.request(TransactionCommandType::Config, QJsonObject{}, true, success, failure,
                         error, PmCommonEntity::staticClass());
    EXPECT_EQ(shown, 1);
    ASSERT_TRUE(runUntil([&] { return bool(pendingClose); }));
    drainEvents();
    EXPECT_EQ(o->calls, 0);
    // Nothing is logged before the overlay has gone either.
    EXPECT_FALSE(logText().contains("BrCommunicator request"));
    // Running the block delivers the report directly: the count is read with no event loop in
    // between.
    pendingClose();
    EXPECT_EQ(o->calls, 1);
    EXPECT_EQ(o->kind, Outcome::Success);
    // The hooks refer to locals of this test, so they are taken out before those end.
    NetworkIndicator::install({});
}

TEST_F(Indicator, WithoutAnOverlayInstalledTheRequestStillAnswers) {
    BrCommunicator communicator;
    const Outcome o = send(communicator, TransactionCommandType::Config, QJsonObject{}, true);
    EXPECT_EQ(o.kind, Outcome::Success);
}
