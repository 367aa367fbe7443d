#include "tl/app/run/job_count.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace tl {
namespace {

TEST(JobCount, RequestThenOpenMpVariableThenAffinity) {
  const unsigned processors = usableProcessorCount();
  EXPECT_GE(processors, 1u);
  struct Case {
    const char* variable;  // nullptr: unset
    unsigned requested;
    unsigned expected;  // 0: the usable processors
  };
  const Case cases[] = {
      {nullptr, 0, 0}, {nullptr, 3, 3}, {"6", 0, 6},  {"6", 2, 2},
      {" 5 ", 0, 5},   {"4,2", 0, 4},   {"0", 0, 0},  {"-3", 0, 0},
      {"two", 0, 0},   {"", 0, 0},      {"3x", 0, 0}, {"99999999999", 0, 0},
  };
  for (const Case& c : cases) {
    if (c.variable == nullptr) {
      unsetenv("OMP_NUM_THREADS");
    } else {
      setenv("OMP_NUM_THREADS", c.variable, 1);
    }
    EXPECT_EQ(resolveJobCount(c.requested), c.expected == 0 ? processors : c.expected)
        << (c.variable ? c.variable : "unset") << ", requested " << c.requested;
  }
  unsetenv("OMP_NUM_THREADS");
}

}  // namespace
}  // namespace tl
