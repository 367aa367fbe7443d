// Closing a window from a test as a window manager does.
#pragma once

#include <string>

namespace tl::testing {

// Sends the X window `window` on display `displayName` the WM_DELETE_WINDOW
// message that a window manager sends when the window's close button is
// clicked. False when the display cannot be reached.
bool sendCloseRequest(const std::string& displayName, unsigned long window);

}  // namespace tl::testing
