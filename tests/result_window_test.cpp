#include "tl/app/display/result_window.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace tl
