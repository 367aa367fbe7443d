/*
 * Checks how a requested job count, the OMP_NUM_THREADS variable and the usable processors settle
 * on one number, and how the number of workers is then held to the work at hand. The table test
 * changes this process's environment before each call of resolveJobCount, so a row must set up its
 * own variable state and none may rely on the row before. The worker test is plain arithmetic and
 * needs no environment.
 */
#include "tl/app/run/job_count.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace tl {
namespace {

// One table for the counts taken and the counts refused: the request first,
// then OMP_NUM_THREADS, then the processors this process may run on.
TEST(JobCount, RequestThenOpenMpVariableThenAffinity) {
  const unsigned processors = usableProcessorCount();
  EXPECT_GE(processors, 1u);
  struct Case {
    const char* variable;  // nullptr: unset
    unsigned requested;
    unsigned expected;    // 0: the usable processors
    const char* refusal;  // nullptr: taken
  };
  const Case cases[] = {
      {nullptr, 0, 0, nullptr},
      {nullptr, 3, 3, nullptr},
      {"6", 0, 6, nullptr},
      {"6", 2, 2, nullptr},
      {" 5 ", 0, 5, nullptr},
      {"4,2", 0, 4, nullptr},
      {"0", 0, 0, nullptr},
      {"-3", 0, 0, nullptr},
      {"two", 0, 0, nullptr},
      {"", 0, 0, nullptr},
      {"3x", 0, 0, nullptr},
      {"08", 0, 0, nullptr},
      {"0x10", 0, 0, nullptr},
      {"+4", 0, 0, nullptr},
      {"1024", 0, 1024, nullptr},
      {"99999999999", 7, 7, nullptr},
      // Counts above the most are refused.
      {nullptr, 1025, 0, "--jobs: 1025 jobs, more than the most of 1024"},
      {nullptr, 4294967295u, 0, "--jobs: 4294967295 jobs, more than the most of 1024"},
      {"1025", 0, 0, "OMP_NUM_THREADS: 1025 jobs, more than the most of 1024"},
      {" 100000000,2", 0, 0, "OMP_NUM_THREADS: 100000000 jobs, more than the most of 1024"},
      {"99999999999999999999999", 0, 0,
       "OMP_NUM_THREADS: 99999999999999999999999 jobs, more than the most of 1024"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.variable ? c.variable : "unset") + ", requested " +
                 std::to_string(c.requested));
    // Unset and set to an empty string are separate rows, so nullptr must remove what the previous
    // row left behind.
    if (c.variable == nullptr) {
      unsetenv("OMP_NUM_THREADS");
    } else {
      setenv("OMP_NUM_THREADS", c.variable, 1);
    }
    const Result<unsigned> jobs = resolveJobCount(c.requested);
    if (c.refusal != nullptr) {
      ASSERT_FALSE(jobs);
      EXPECT_EQ(jobs.reason(), c.refusal);
    } else {
      ASSERT_TRUE(jobs) << jobs.reason();
      // A row such as {"08", 0, 0} thus expects the processor count, which differs between
      // machines.
      EXPECT_EQ(*jobs, c.expected == 0 ? processors : c.expected);
    }
  }
  unsetenv("OMP_NUM_THREADS");
}

TEST(JobCount, WorkersNeverOutnumberThePhotographs) {
  EXPECT_EQ(workersFor(1024, 4), 4u);
  EXPECT_EQ(workersFor(3, 4), 3u);
  // No photographs still gives one worker, not zero.
  EXPECT_EQ(workersFor(8, 0), 1u);
  EXPECT_EQ(workersFor(1, 1000), 1u);
}

}  // namespace
}  // namespace tl
