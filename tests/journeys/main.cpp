// Each journey runs on an X server of its own (tests/support/private-display), where this
// program starts openbox before the viewer's first window, as a desktop session would.
#include <gtest/gtest.h>

#include <cstdio>

#include "journeys/Desk.h"
#include "support/ChildProcess.h"
#include "support/Deadline.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests)) {
        return RUN_ALL_TESTS();
    }
    corvinel::journeys::Desk desk;
    if (!desk.ok()) {
        std::fprintf(stderr, "journeys: no display\n");
        return 1;
    }
    corvinel::ChildProcess openbox;
    if (!openbox.start("openbox", {}) ||
        !openbox.waitFor([&] { return desk.managed(); }, corvinel::deadline::kDefault)) {
        std::fprintf(stderr, "journeys: openbox did not start: %s%s\n", openbox.why().c_str(),
                     openbox.errorOutput().c_str());
        return 1;
    }
    return RUN_ALL_TESTS();
}
