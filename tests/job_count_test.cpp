/*
 * Checks how the number of jobs is settled: an explicit request first, then OMP_NUM_THREADS, then
 * the usable processors. The tests rewrite that variable case by case, so they share process-wide
 * state and unset it when done.
 */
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
  // A request of 0 means none was made. Blanks around the number are skipped and a list gives its
  // first entry, so "4,2" means 4. Signs, leading zeros and trailing letters make the variable
  // count as unset. With a request of 7, the oversized variable is not even refused.
  const Case cases[] = {
      {nullptr, 0, 0}, {nullptr, 3, 3}, {"6", 0, 6},  {"6", 2, 2},
      {" 5 ", 0, 5},   {"4,2", 0, 4},   {"0", 0, 0},  {"-3", 0, 0},
      {"two", 0, 0},   {"", 0, 0},      {"3x", 0, 0}, {"08", 0, 0},
      {"0x10", 0, 0},  {"+4", 0, 0},    {"1024", 0, 1024}, {"99999999999", 7, 7},
  };
  for (const Case& c : cases) {
    if (c.variable == nullptr) {
      unsetenv("OMP_NUM_THREADS");
    } else {
      setenv("OMP_NUM_THREADS", c.variable, 1);
    }
    std::string refusal;
    EXPECT_EQ(resolveJobCount(c.requested, refusal), c.expected == 0 ? processors : c.expected)
        << (c.variable ? c.variable : "unset") << ", requested " << c.requested;
    EXPECT_EQ(refusal, "");
  }
  unsetenv("OMP_NUM_THREADS");
}

TEST(JobCount, CountsAboveTheMostAreRefused) {
  struct Case {
    const char* variable;  // nullptr: unset
    unsigned requested;
    const char* refusal;
  };
  // The refusal names the source of the count and repeats its digits, even where they exceed 64
  // bits.
  const Case cases[] = {
      {nullptr, 1025, "--jobs: 1025 jobs, more than the most of 1024"},
      {nullptr, 4294967295u, "--jobs: 4294967295 jobs, more than the most of 1024"},
      {"1025", 0, "OMP_NUM_THREADS: 1025 jobs, more than the most of 1024"},
      {" 100000000,2", 0, "OMP_NUM_THREADS: 100000000 jobs, more than the most of 1024"},
      {"99999999999999999999999", 0,
       "OMP_NUM_THREADS: 99999999999999999999999 jobs, more than the most of 1024"},
  };
  for (const Case& c : cases) {
    if (c.variable == nullptr) {
      unsetenv("OMP_NUM_THREADS");
    } else {
      setenv("OMP_NUM_THREADS", c.variable, 1);
    }
    std::string refusal;
    EXPECT_EQ(resolveJobCount(c.requested, refusal), std::nullopt) << c.refusal;
    EXPECT_EQ(refusal, c.refusal);
  }
  unsetenv("OMP_NUM_THREADS");
}

// The smaller of jobs and photographs, but at least one: 8 jobs for 0 photographs still give 1
// worker.
TEST(JobCount, WorkersNeverOutnumberThePhotographs) {
  EXPECT_EQ(workersFor(1024, 4), 4u);
  EXPECT_EQ(workersFor(3, 4), 3u);
  EXPECT_EQ(workersFor(8, 0), 1u);
  EXPECT_EQ(workersFor(1, 1000), 1u);
}

}  // namespace
}  // namespace tl
