// Whether an X server answers at all, asked before Xlib is: Xlib waits for
// the server's greeting without a time limit, so a server that takes the
// connection and never answers would hold the run for ever.
#pragma once

#include <chrono>
#include <string>

namespace tl {

enum class ServerAnswer {
  Answered,  // the server replied to a connection setup (or refused it)
  Silent,    // connected, but no reply within the limit
  Unknown,   // a display name this probe does not read, or no server: Xlib decides
};

// Connects to the X display `name` (":N", "unix:N", "HOST:N", each with an
// optional ".SCREEN"), sends a connection setup without authorisation and
// waits at most `limit` for the first byte of a reply. The connection is
// kept open in `probe` (closed by the caller, -1 when none), so that a server
// that resets when its last client leaves does not reset before Xlib
// connects.
ServerAnswer askXServer(const std::string& name, std::chrono::milliseconds limit, int& probe);

}  // namespace tl
