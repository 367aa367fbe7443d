#include "tl/app/run/stop_request.h"

#include <atomic>
#include <csignal>

namespace tl {
namespace {

// Lock-free, so that the handler may set it and any thread read it.
std::atomic<int> stopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

// Notes the first signal and gives both back to the system, so that the
// next one ends the program.
extern "C" void noteStop(int signal) {
  stopSignal.store(signal);
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(SIGINT, &fallback, nullptr);
  sigaction(SIGTERM, &fallback, nullptr);
}

}  // namespace

void noteStopSignals() {
  struct sigaction action {};
  action.sa_handler = noteStop;
  sigemptyset(&action.sa_mask);
  // Interrupted reads and writes go on.
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

int requestedStopSignal() { return stopSignal.load(); }

}  // namespace tl
