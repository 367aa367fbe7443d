// The window that shows each annotated copy as it is done, when a display
// is reachable.
#pragma once

#include <memory>
#include <opencv2/core.hpp>

#include "tl/app/display/display.h"
#include "tl/app/display/window_toolkit.h"

namespace tl {

// The size of the picture area for a photograph of `photograph` pixels on
// a screen of `screen` pixels: the photograph's own size, scaled down with
// its aspect kept when it would cover more than 90 % of the screen's width
// or height. An empty screen leaves the photograph's size.
cv::Size fittedWindowSize(const cv::Size& photograph, const cv::Size& screen);

class ResultWindow {
 public:
  // Opens the (resizable) window on `display`'s screen; the connection then
  // watches the window for as long as it is open. Throws ModuleUnavailable
  // when the window toolkit module cannot be loaded. Should the toolkit end
  // the process while the window lives (it does when its display connection
  // breaks), the process ends at once with status 1, with what was reported
  // so far and without its destructors (toolkit_exit.h).
  explicit ResultWindow(std::unique_ptr<DisplayConnection> display);
  ~ResultWindow();
  ResultWindow(const ResultWindow&) = delete;
  ResultWindow& operator=(const ResultWindow&) = delete;

  // Shows `copy`, sizing the window to it whenever the photographs' size
  // changes; the user may resize it afterwards. Once the window has been
  // closed or has gone from the display, nothing more is shown.
  void show(const cv::Mat& copy);
  // Waits until a key is pressed in the window or the window is closed,
  // destroyed or gone with its display connection. Should the window
  // toolkit end the process meanwhile (it does when its display connection
  // breaks), the process ends with `runStatus`.
  void waitForKeyOrClose(int runStatus);

 private:
  // True once the window has been closed or has gone from the display.
  bool gone();

  const WindowToolkit& toolkit_;
  std::unique_ptr<DisplayConnection> display_;
  cv::Size screen_;
  cv::Size shownSize_;
  bool shownOnce_ = false;
  bool closed_ = false;
};

}  // namespace tl
