/*
 * Sets the shared state before each test and, once the test has run, turns every problem the
 * gateway noted in a request body into a failure that names the path.
 */
#include "RequestFixture.h"

#include "gateway/NetworkIndicator.h"
#include "model/PmTransactionEntity.h"

namespace zorv::test {

void RequestFixture::SetUp() {
    GatewayFixture::SetUp();
    gateway.setRefuseBadBodies(true);
    PmTransactionEntity::instance().reset(false);
    NetworkIndicator::install({[this] { ++overlaysShown; },
                               {},
                               [this] {
                                   ++progressBarsShown;
                                   return [](double) {
                                   };
                               },
                               {}});
}

void RequestFixture::TearDown() {
    // The installed callbacks capture this fixture, so they are replaced before it is destroyed.
    NetworkIndicator::install({});
    for (const auto& r : gateway.requests())
        EXPECT_TRUE(r.bodyProblems.isEmpty())
            << r.path.toStdString() << ": " << r.bodyProblems.join("; ").toStdString();
    GatewayFixture::TearDown();
}

} // namespace zorv::test
