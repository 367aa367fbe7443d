// Bit-for-bit comparison of descriptor values.
#pragma once

#include <gtest/gtest.h>

#include "tl/core/types.h"

namespace tl::testing {

// Success when both hold the same number of values with identical bits;
// otherwise names the length difference or the first differing position.
::testing::AssertionResult sameBits(const FeatureVector& actual, const FeatureVector& expected);

}  // namespace tl::testing
