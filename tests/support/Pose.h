// Comparing camera poses in tests.
#pragma once

#include <gtest/gtest.h>

#include "core/Camera.h"

namespace corvinel {

// Compares each component separately, so a failure names the one that differs; angles are compared
// as plain numbers, without wrapping full turns.
inline void expectPose(const Orientation& o, const Orientation& want, double tolerance = 1e-9) {
    EXPECT_NEAR(o.x, want.x, tolerance);
    EXPECT_NEAR(o.y, want.y, tolerance);
    EXPECT_NEAR(o.z, want.z, tolerance);
    EXPECT_NEAR(o.longitude, want.longitude, tolerance);
    EXPECT_NEAR(o.latitude, want.latitude, tolerance);
}

}  // namespace corvinel
