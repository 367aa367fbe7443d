/*
 * Compares formatTimingLine's whole output, down to the space before the line break, with lines
 * written out by hand.
 */
#include <gtest/gtest.h>

#include "tl/app/output/timing_line.h"

namespace tl {
namespace {

TEST(TimingLine, GivesTheTimeAndItsShareOfTheFrameNumber) {
  struct Case {
    const char* name;
    int64_t elapsedMs;
    int frameNumber;
    const char* line;
  };
  // The second figure is the elapsed seconds divided by frameNumber: 250 ms at frame 3 gives 0.25
  // / 3 = 0.083333.
  const Case cases[] = {
      {"a.jpg", 250, 3, "current frame:a.jpg; total time: 0.250000s, argv time:0.083333s \n"},
      {"B.JPG", 0, 1, "current frame:B.JPG; total time: 0.000000s, argv time:0.000000s \n"},
      // Past 2^24 ms a single-precision reading would lose the last millisecond.
      {"long run.jpg", 16777217, 2,
       "current frame:long run.jpg; total time: 16777.217000s, argv time:8388.608500s \n"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(formatTimingLine(c.name, c.elapsedMs, c.frameNumber), c.line) << c.name;
}

TEST(TimingLine, HoldsNamesOfAnyLength) {
  // A line buffer of fixed size would cut a name this long.
  const std::string name(5000, 'n');
  EXPECT_EQ(formatTimingLine(name + ".jpg", 1, 1),
            "current frame:" + name + ".jpg; total time: 0.001000s, argv time:0.001000s \n");
}

}  // namespace
}  // namespace tl
