// The transaction's one level of input suspension.
#include "transaction/InputSuspension.h"
#include "platform/ui/Application.h"

#include <gtest/gtest.h>
#include <string>

using namespace zorv;

// Each case replays its steps on one token and measures the level against the one found at the
// start. In "hhrrh" the second hold and the second release change nothing, so the last hold leaves
// 1, and the token's destructor gives that back.
TEST(InputSuspension, HeldOnceAndReleasedOnceWhateverThePaths) {
    struct Case {
        std::string steps; // h: hold, r: release
        int levelAfter;
    } cases[] = {{"h", 1}, {"hh", 1}, {"hr", 0}, {"hrr", 0}, {"r", 0}, {"hrh", 1}, {"hhrrh", 1}};
    auto& app = Application::shared();
    const int base = app.ignoringLevel();
    for (const auto& c : cases) {
        {
            InputSuspension token;
            for (char step : c.steps)
                step == 'h' ? token.hold() : token.release();
            EXPECT_EQ(app.ignoringLevel() - base, c.levelAfter) << c.steps;
        }
        EXPECT_EQ(app.ignoringLevel(), base) << c.steps << ": released when the holder goes";
    }
}
