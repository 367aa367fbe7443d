#include "tl/app/display/display.h"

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

namespace {

// The X display that windows would go to, or none: DISPLAY set, and Qt left
// to its X11 backend. Another Qt backend (wayland, eglfs, ...) could still
// fail and abort even with a working X display.
const char* windowDisplayName() {
  const char* displayName = std::getenv("DISPLAY");
  if (displayName == nullptr || displayName[0] == '\0') return nullptr;
  const char* qtPlatform = std::getenv("QT_QPA_PLATFORM");
  if (qtPlatform != nullptr && qtPlatform[0] != '\0' && std::strncmp(qtPlatform, "xcb", 3) != 0)
    return nullptr;
  return displayName;
}

}  // namespace

bool windowsCanBeShown() {
  const char* displayName = windowDisplayName();
  return displayName != nullptr && xDisplayAccepts(displayName);
}

std::unique_ptr<DisplayConnection> DisplayConnection::openForWindows() {
  const char* displayName = windowDisplayName();
  if (displayName == nullptr) return nullptr;
  Display* display = XOpenDisplay(displayName);
  if (display == nullptr) return nullptr;
  const int screen = DefaultScreen(display);
  return std::unique_ptr<DisplayConnection>(new DisplayConnection(
      display, cv::Size(DisplayWidth(display, screen), DisplayHeight(display, screen))));
}

DisplayConnection::DisplayConnection(void* display, cv::Size screenSize)
    : display_(display), screenSize_(screenSize) {}

DisplayConnection::~DisplayConnection() { XCloseDisplay(static_cast<Display*>(display_)); }

}  // namespace tl
