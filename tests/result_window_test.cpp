#include "tl/app/display/result_window.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "tl/app/display/toolkit_exit.h"

namespace tl {
namespace {

TEST(ResultWindow, FitsThePhotographIntoNinetyPercentOfTheScreen) {
  struct Case {
    cv::Size photograph, screen, expected;
  };
  const Case cases[] = {
      {{640, 360}, {800, 600}, {640, 360}},     // fits: its own size
      {{1600, 900}, {800, 600}, {720, 405}},    // too wide: 90 % of the width, aspect kept
      {{1000, 2000}, {1920, 1080}, {486, 972}}, // too tall: 90 % of the height
      {{720, 540}, {800, 600}, {720, 540}},     // exactly 90 %
      {{1280, 720}, {}, {1280, 720}},           // no screen known
      {{1, 50000}, {800, 600}, {1, 540}},       // never narrower than a pixel
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fittedWindowSize(c.photograph, c.screen), c.expected) << c.photograph << c.screen;
  }
}

// A static object still in use by a worker when the process ends, as the
// image library's are while photographs are at work: its destructor running
// would pull it from under the worker (here it aborts at once).
struct SharedWithWorkers {
  std::atomic<bool> alive{true};
  ~SharedWithWorkers() {
    alive = false;
    std::abort();
  }
};

// A run whose window toolkit calls exit(1) while a worker is busy, after
// standard error has been given a line it has not yet flushed.
void toolkitEndsMidRun(int statusIfArmed, bool disarmed) {
  static SharedWithWorkers shared;  // its destructor registered before the exit handler
  std::thread([] {
    while (shared.alive) std::this_thread::yield();
    std::abort();
  }).detach();
  endAtOnceIfToolkitEnds(statusIfArmed);
  if (disarmed) endAsUsualIfToolkitEnds();
  static char buffer[256];
  std::setvbuf(stderr, buffer, _IOFBF, sizeof buffer);
  std::fputs("reported so far\n", stderr);
  std::exit(1);
}

TEST(ResultWindowDeathTest, ToolkitEndingTheProcessSkipsTheDestructorsUnderTheWorkers) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // During the run: the toolkit's status 1, the buffered line kept.
  EXPECT_EXIT(toolkitEndsMidRun(1, false), ::testing::ExitedWithCode(1), "reported so far");
  // During the wait after a complete run: the run's own status.
  EXPECT_EXIT(toolkitEndsMidRun(0, false), ::testing::ExitedWithCode(0), "reported so far");
  // Once the window is gone, exit() runs its destructors as usual.
  EXPECT_EXIT(toolkitEndsMidRun(1, true), ::testing::KilledBySignal(SIGABRT), "");
}

}  // namespace
}  // namespace tl
