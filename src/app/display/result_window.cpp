#include "tl/app/display/result_window.h"

#include <algorithm>
#include <cmath>

#include "tl/app/display/toolkit_exit.h"
#include "tl/app/display/window_toolkit.h"
#include "tl/app/run/names.h"
#include "tl/app/run/stop_request.h"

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

// The toolkit's own status when it ends the process during the run.
constexpr int kToolkitEndStatus = 1;

}  // namespace

cv::Size fittedWindowSize(const cv::Size& photograph, const cv::Size& screen) {
  if (photograph.width <= 0 || photograph.height <= 0) return photograph;
  if (screen.width <= 0 || screen.height <= 0) return photograph;
  const double scale = std::min({1.0, kLargestScreenShare * screen.width / photograph.width,
                                 kLargestScreenShare * screen.height / photograph.height});
  return cv::Size(std::max(1, static_cast<int>(std::lround(photograph.width * scale))),
                  std::max(1, static_cast<int>(std::lround(photograph.height * scale))));
}

ResultWindow::ResultWindow(std::unique_ptr<DisplayConnection> display)
    : toolkit_(windowToolkit()), display_(std::move(display)), screen_(display_->screenSize()) {
  toolkit_.open(kWindowTitle);
  // From here on the toolkit may end the process while workers run.
  endAtOnceIfToolkitEnds(kToolkitEndStatus);
  gone();  // starts watching, after the toolkit has set up its connection
}

ResultWindow::~ResultWindow() {
  // A toolkit without its display connection ends the process on the next
  // call that reaches its event loop.
  if (!display_->windowGone(kWindowTitle)) toolkit_.closeAll();
  endAsUsualIfToolkitEnds();
}

bool ResultWindow::gone() {
  if (!closed_ && display_->windowGone(kWindowTitle)) closed_ = true;
  return closed_;
}

void ResultWindow::show(const cv::Mat& copy) {
  // Closed by the user during the run: showing would open it again. Gone
  // from the display: the toolkit must not be called again.
  if (gone() || (shownOnce_ && windowClosed(toolkit_))) {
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

void ResultWindow::waitForKeyOrClose(int runStatus) {
  // Past the run, the toolkit ending the wait ends it with the run's status.
  endAtOnceIfToolkitEnds(runStatus);
  // Short waits in turn, so that a closed or vanished window, or a stop
  // asked by a signal, ends the wait too.
  while (!gone() && requestedStopSignal() == 0 && !windowClosed(toolkit_)) {
    if (toolkit_.waitKey(kKeyPollMilliseconds) >= 0) break;
  }
}

}  // namespace tl
