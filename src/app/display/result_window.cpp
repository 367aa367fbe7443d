#include "tl/app/display/result_window.h"

#include <algorithm>
#include <cmath>

#include "tl/app/display/window_toolkit.h"
#include "tl/app/run/names.h"

namespace tl {
namespace {

constexpr double kLargestScreenShare = 0.9;
constexpr int kKeyPollMilliseconds = 100;

// True once the window is gone: closed with its close button (the window
// library then deletes it) or never there.
bool windowClosed(const WindowToolkit& toolkit) {
  try {
    return toolkit.visibility(kWindowTitle) < 1.0;
  } catch (const cv::Exception&) {
    return true;  // the window library keeps no window at all any more
  }
}

}  // namespace

cv::Size fittedWindowSize(const cv::Size& photograph, const cv::Size& screen) {
  if (photograph.width <= 0 || photograph.height <= 0) return photograph;
  if (screen.width <= 0 || screen.height <= 0) return photograph;
  const double scale = std::min({1.0, kLargestScreenShare * screen.width / photograph.width,
                                 kLargestScreenShare * screen.height / photograph.height});
  return cv::Size(std::max(1, static_cast<int>(std::lround(photograph.width * scale))),
                  std::max(1, static_cast<int>(std::lround(photograph.height * scale))));
}

ResultWindow::ResultWindow(const cv::Size& screen) : toolkit_(windowToolkit()), screen_(screen) {
  toolkit_.open(kWindowTitle);
}

ResultWindow::~ResultWindow() { toolkit_.closeAll(); }

void ResultWindow::show(const cv::Mat& copy) {
  // Closed by the user during the run: showing would open it again.
  if (closed_ || (shownOnce_ && windowClosed(toolkit_))) {
    closed_ = true;
    return;
  }
  shownOnce_ = true;
  toolkit_.show(kWindowTitle, copy);
  // The window library lays out a newly shown picture from its event loop:
  // let it, so that the size set next is not undone by that layout.
  toolkit_.waitKey(1);
  if (copy.size() != shownSize_) {
    shownSize_ = copy.size();
    const cv::Size size = fittedWindowSize(shownSize_, screen_);
    toolkit_.resize(kWindowTitle, size);
    toolkit_.waitKey(1);
  }
}

void ResultWindow::waitForKeyOrClose() {
  // Short waits in turn, so that a closed window ends the wait too.
  while (!closed_ && !windowClosed(toolkit_)) {
    if (toolkit_.waitKey(kKeyPollMilliseconds) >= 0) return;
  }
}

}  // namespace tl
