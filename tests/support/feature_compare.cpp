/*
 * Compares two feature vectors bit by bit and reports the first difference as a gtest failure.
 */
#include "feature_compare.h"

#include <cstdio>
#include <cstring>

namespace tl::testing {

::testing::AssertionResult sameBits(const FeatureVector& actual, const FeatureVector& expected) {
  if (actual.size() != expected.size()) {
    return ::testing::AssertionFailure()
           << "holds " << actual.size() << " values, expected " << expected.size();
  }
  for (std::size_t i = 0; i < actual.size(); ++i) {
    // Unlike ==, this tells 0.0f from -0.0f and accepts a NaN with the same bits.
    if (std::memcmp(&actual[i], &expected[i], sizeof(float)) != 0) {
      char text[96];
      // %a shows the exact value, and nine digits are enough to identify a float.
      std::snprintf(text, sizeof text, "value %zu is %a (%.9g), expected %a (%.9g)", i,
                    static_cast<double>(actual[i]), static_cast<double>(actual[i]),
                    static_cast<double>(expected[i]), static_cast<double>(expected[i]));
      return ::testing::AssertionFailure() << text;
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace tl::testing
