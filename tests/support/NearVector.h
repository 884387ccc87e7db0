#pragma once
#include <gtest/gtest.h>

#include "engine/Math.h"

namespace corvid::test {

// Each component within the tolerance of the expected one.
inline void ExpectNear(const kiln::Vector3& actual, const kiln::Vector3& expected, float tolerance = 1e-3f) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

}  // namespace corvid::test
