#include "close_request.h"

#include <X11/Xlib.h>

namespace tl::testing {
namespace {

// The window may be gone by the time a repeated request reaches the server;
// Xlib's default handler would then end the whole test process.
int ignoreError(Display*, XErrorEvent*) { return 0; }

}  // namespace

bool sendCloseRequest(const std::string& displayName, unsigned long window) {
  Display* display = XOpenDisplay(displayName.c_str());
  if (display == nullptr) return false;
  XErrorHandler previous = XSetErrorHandler(ignoreError);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  const bool sent = XSendEvent(display, window, False, NoEventMask, &event) != 0;
  XSync(display, False);  // any error arrives while it is ignored
  XCloseDisplay(display);
  XSetErrorHandler(previous);
  return sent;
}

}  // namespace tl::testing
