#include "tl/app/display/display.h"

#include <X11/Xlib.h>

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

namespace tl {

namespace {

// What a connection attempt on its own thread hands back, for as long as
// either side still holds it.
struct ConnectionAttempt {
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  bool abandoned = false;
  Display* display = nullptr;
};

// XOpenDisplay(name), given up after `limit`: an X server that accepts the
// connection but never answers would otherwise hold the run for ever. The
// attempt given up goes on on its own thread and closes what it gets.
Display* openDisplayWithin(const std::string& name, std::chrono::milliseconds limit,
                           bool& timedOut) {
  timedOut = false;
  auto attempt = std::make_shared<ConnectionAttempt>();
  try {
    std::thread([attempt, name] {
      Display* display = XOpenDisplay(name.c_str());
      std::lock_guard<std::mutex> lock(attempt->mutex);
      if (attempt->abandoned) {
        if (display != nullptr) XCloseDisplay(display);
        return;
      }
      attempt->display = display;
      attempt->done = true;
      attempt->finished.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    return XOpenDisplay(name.c_str());  // no thread to spare: wait here
  }
  std::unique_lock<std::mutex> lock(attempt->mutex);
  if (!attempt->finished.wait_for(lock, limit, [&] { return attempt->done; })) {
    attempt->abandoned = true;
    timedOut = true;
    return nullptr;
  }
  return attempt->display;
}

}  // namespace

bool xDisplayAccepts(const std::string& name) {
  bool timedOut = false;
  Display* display = openDisplayWithin(name, kDisplayAnswerLimit, timedOut);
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

std::unique_ptr<DisplayConnection> DisplayConnection::openForWindows(std::string* why) {
  const char* displayName = windowDisplayName();
  if (displayName == nullptr) return nullptr;
  bool timedOut = false;
  Display* display = openDisplayWithin(displayName, kDisplayAnswerLimit, timedOut);
  if (timedOut && why != nullptr) {
    *why = "does not answer within " + std::to_string(kDisplayAnswerLimit.count() / 1000) +
           " s, so no window is shown";
  }
  if (display == nullptr) return nullptr;
  const int screen = DefaultScreen(display);
  return std::unique_ptr<DisplayConnection>(new DisplayConnection(
      display, cv::Size(DisplayWidth(display, screen), DisplayHeight(display, screen))));
}

DisplayConnection::DisplayConnection(void* display, cv::Size screenSize)
    : display_(display), screenSize_(screenSize) {}

DisplayConnection::~DisplayConnection() { XCloseDisplay(static_cast<Display*>(display_)); }

}  // namespace tl
