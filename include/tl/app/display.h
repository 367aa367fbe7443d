// Whether the program may open windows.
#pragma once

#include <opencv2/core.hpp>
#include <string>

namespace tl {

// True when the X display `name` accepts a connection.
bool xDisplayAccepts(const std::string& name);

// The size in pixels of the default screen of the X display `name`; empty
// when it cannot be reached.
cv::Size screenSize(const std::string& name);

// True when windows can be shown: DISPLAY names an X display that accepts a
// connection and the window toolkit (Qt) is left to its X11 backend.
// Qt aborts the whole process when it cannot reach its display, so this is
// decided before the first window call. A session that offers only
// WAYLAND_DISPLAY gets no windows: Qt's default backend here is X11.
bool windowsCanBeShown();

}  // namespace tl
