/*
 * Asks the X server whether windows can be shown and how large its screen is. Each question opens
 * a connection of its own and closes it before returning, so nothing is kept between calls.
 */
#include "tl/app/display.h"

#include <X11/Xlib.h>

#include <cstdlib>
#include <cstring>

namespace tl {

bool xDisplayAccepts(const std::string& name) {
  Display* display = XOpenDisplay(name.c_str());
  if (display == nullptr) return false;
  XCloseDisplay(display);
  return true;
}

cv::Size screenSize(const std::string& name) {
  Display* display = XOpenDisplay(name.c_str());
  // An empty size tells the caller that the display could not be opened.
  if (display == nullptr) return cv::Size();
  const int screen = DefaultScreen(display);
  const cv::Size size(DisplayWidth(display, screen), DisplayHeight(display, screen));
  XCloseDisplay(display);
  return size;
}

bool windowsCanBeShown() {
  const char* displayName = std::getenv("DISPLAY");
  if (displayName == nullptr || displayName[0] == '\0') return false;
  // Another Qt backend (wayland, eglfs, ...) could still fail and abort even
  // with a working X display.
  const char* qtPlatform = std::getenv("QT_QPA_PLATFORM");
  // Only the first three characters are compared, so longer values starting with xcb pass too.
  if (qtPlatform != nullptr && qtPlatform[0] != '\0' && std::strncmp(qtPlatform, "xcb", 3) != 0)
    return false;
  return xDisplayAccepts(displayName);
}

}  // namespace tl
