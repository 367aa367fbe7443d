#include "tl/app/display/toolkit_exit.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <utility>

namespace tl {
namespace {

// The status to end with when exit() is called, or -1 to let it run on.
std::atomic<int> statusIfToolkitEnds{-1};
static_assert(std::atomic<int>::is_always_lock_free);

// Set and cleared on the thread that makes the window calls, which is the
// one the toolkit calls exit() on. Made before main, so destroyed only after
// endAtOnce, which is registered later, has run.
std::function<void()> finishFirst;

// Called first among the exit handlers (see below). _Exit may be called from
// an exit handler; it skips the rest of them and every static destructor.
void endAtOnce() {
  const int status = statusIfToolkitEnds.load();
  if (status < 0) return;
  if (finishFirst) {
    try {
      finishFirst();
    } catch (...) {
    }
  }
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(status);
}

}  // namespace

void endAtOnceIfToolkitEnds(int status) {
  // Registered once the toolkit has been loaded and set up, so after its own
  // exit handlers and static destructors: exit() runs them in reverse, this
  // one first.
  static std::once_flag registered;
  std::call_once(registered, [] { std::atexit(endAtOnce); });
  statusIfToolkitEnds = status;
}

void endAsUsualIfToolkitEnds() { statusIfToolkitEnds = -1; }

void finishBeforeToolkitEnds(std::function<void()> finish) { finishFirst = std::move(finish); }

}  // namespace tl
