#include "tl/app/display/display.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "tl/app/display/server_answer.h"

namespace tl {

namespace {

// XOpenDisplay(name), unless the server is asked first and does not answer
// within `limit` (`timedOut`).
Display* openDisplayWithin(const std::string& name, std::chrono::milliseconds limit,
                           bool& timedOut) {
  int probe = -1;
  timedOut = askXServer(name, limit, probe) == ServerAnswer::Silent;
  Display* display = timedOut ? nullptr : XOpenDisplay(name.c_str());
  if (probe >= 0) ::close(probe);
  return display;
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

Result<std::unique_ptr<DisplayConnection>> DisplayConnection::openForWindows() {
  const char* displayName = windowDisplayName();
  if (displayName == nullptr) return std::unique_ptr<DisplayConnection>();
  bool timedOut = false;
  Display* display = openDisplayWithin(displayName, kDisplayAnswerLimit, timedOut);
  if (timedOut) {
    return Problem{"does not answer within " + std::to_string(kDisplayAnswerLimit.count() / 1000) +
                   " s, so no window is shown"};
  }
  if (display == nullptr) return std::unique_ptr<DisplayConnection>();
  const int screen = DefaultScreen(display);
  return std::unique_ptr<DisplayConnection>(new DisplayConnection(
      display, cv::Size(DisplayWidth(display, screen), DisplayHeight(display, screen))));
}

DisplayConnection::DisplayConnection(void* display, cv::Size screenSize)
    : display_(display), screenSize_(screenSize) {}

DisplayConnection::~DisplayConnection() {
  // Closed even when lost: once an I/O error's exit handler has returned,
  // Xlib sends and reads nothing more on the connection, and closing frees
  // what it holds.
  XCloseDisplay(static_cast<Display*>(display_));
}

namespace {

// A request about a window that has just gone fails with BadWindow; that
// is an answer here, not a fault. Xlib's default handler would end the
// process.
int ignoreRequestError(Display*, XErrorEvent*) { return 0; }

// Xlib's default ends the process when a connection breaks: here it only
// marks this connection lost, so that the run goes on without a window.
int quietConnectionError(Display*) { return 0; }
void markConnectionLost(Display*, void* lost) { *static_cast<bool*>(lost) = true; }

// The 32-bit CARDINAL property `name` of `window`, or -1.
long cardinalProperty(Display* display, Window window, Atom name) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  long value = -1;
  if (XGetWindowProperty(display, window, name, 0, 1, False, XA_CARDINAL, &type, &format, &count,
                         &after, &data) == Success &&
      data != nullptr && format == 32 && count == 1) {
    value = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
  }
  if (data != nullptr) XFree(data);
  return value;
}

// The text property `name` of `window` (any 8-bit type), or empty.
std::string textProperty(Display* display, Window window, Atom name) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string text;
  if (XGetWindowProperty(display, window, name, 0, 1024, False, AnyPropertyType, &type, &format,
                         &count, &after, &data) == Success &&
      data != nullptr && format == 8) {
    text.assign(reinterpret_cast<const char*>(data), count);
  }
  if (data != nullptr) XFree(data);
  return text;
}

// The atoms a window is recognised by.
struct WindowMarks {
  Atom pid;
  Atom name;
};

// This process's window titled `title` among `parent` and the windows below
// it down to `depth` levels (a window manager puts a frame between the root
// and the window), or 0.
Window findOwnWindow(Display* display, const WindowMarks& marks, Window parent,
                     const std::string& title, int depth) {
  if (cardinalProperty(display, parent, marks.pid) == static_cast<long>(getpid()) &&
      (textProperty(display, parent, marks.name) == title ||
       textProperty(display, parent, XA_WM_NAME) == title)) {
    return parent;
  }
  if (depth == 0) return 0;
  Window root = 0, up = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(display, parent, &root, &up, &children, &count) == 0) return 0;
  Window found = 0;
  for (unsigned int i = 0; i < count && found == 0; ++i) {
    found = findOwnWindow(display, marks, children[i], title, depth - 1);
  }
  if (children != nullptr) XFree(children);
  return found;
}

// Searches for the window stop after this many calls without finding it
// (a toolkit that does not mark its windows with the process id): a
// display with many windows makes each search cost many round trips.
constexpr int kMostWindowSearches = 20;

}  // namespace

bool DisplayConnection::windowGone(const std::string& title) {
  Display* display = static_cast<Display*>(display_);
  if (lost_ || gone_) return true;
  if (watched_ == 0) {
    if (searches_ >= kMostWindowSearches) return false;
    if (searches_++ == 0) {
      // Set here, after the window library has set up its own connection
      // (and perhaps its own handlers).
      XSetErrorHandler(ignoreRequestError);
      XSetIOErrorHandler(quietConnectionError);
      XSetIOErrorExitHandler(display, markConnectionLost, &lost_);
    }
    const WindowMarks marks = {XInternAtom(display, "_NET_WM_PID", False),
                               XInternAtom(display, "_NET_WM_NAME", False)};
    const Window window = findOwnWindow(display, marks, DefaultRootWindow(display), title, 2);
    if (lost_) return true;
    if (window == 0) return false;
    XSelectInput(display, window, StructureNotifyMask);
    XWindowAttributes attributes;
    // It may have gone before it was watched.
    gone_ = XGetWindowAttributes(display, window, &attributes) == 0;
    watched_ = window;
    return lost_ || gone_;
  }
  // A round trip: every event sent before it has arrived, and a broken
  // connection shows.
  XSync(display, False);
  while (!lost_ && XPending(display) > 0) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == DestroyNotify && event.xdestroywindow.window == watched_) gone_ = true;
  }
  return lost_ || gone_;
}

}  // namespace tl
