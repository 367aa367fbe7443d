// Whether the program may open windows.
#pragma once

#include <chrono>
#include <memory>
#include <opencv2/core.hpp>
#include <string>

#include "tl/io/result.h"

namespace tl {

// How long an X display may take to answer a connection before the run
// goes on without windows.
constexpr std::chrono::milliseconds kDisplayAnswerLimit{3000};

// True when the X display `name` accepts a connection and answers within
// kDisplayAnswerLimit.
bool xDisplayAccepts(const std::string& name);

// A connection to the X display that windows go to, held open until the
// window library has made its own: an X server whose last client leaves
// resets, and refuses new connections for a moment meanwhile (a bare Xvfb
// does), so a probe that connects and leaves could make the window library
// fail to connect just after.
class DisplayConnection {
 public:
  // The connection when windows can be shown: DISPLAY names an X display
  // that accepts a connection and the window toolkit (Qt) is left to its
  // X11 backend. Qt aborts the whole process when it cannot reach its
  // display, so this is decided before the first window call; a session
  // that offers only WAYLAND_DISPLAY gets no windows. None otherwise, and
  // the problem when the display was named but did not answer in time.
  static Result<std::unique_ptr<DisplayConnection>> openForWindows();
  ~DisplayConnection();
  DisplayConnection(const DisplayConnection&) = delete;
  DisplayConnection& operator=(const DisplayConnection&) = delete;

  // The size in pixels of the display's default screen.
  cv::Size screenSize() const { return screenSize_; }

  // True once this process's top-level window titled `title`, seen on the
  // display before, has been destroyed there (by another client, or with
  // its client killed by the window manager), or once this connection to
  // the display is lost. False while the window is there or has not been
  // seen yet. The window library's own state tells none of these.
  bool windowGone(const std::string& title);

 private:
  DisplayConnection(void* display, cv::Size screenSize);
  void* display_;
  cv::Size screenSize_;
  unsigned long watched_ = 0;  // the window found, 0 before
  int searches_ = 0;           // for the window, so far
  bool gone_ = false;          // the window found was destroyed
  bool lost_ = false;          // set by the connection's I/O error handling
};

}  // namespace tl
