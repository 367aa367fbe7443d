/*
 * Builds a callback that reports progress on standard error. Whether that is a terminal is asked
 * once, when the callback is made, and decides between a redrawn bar and occasional lines. The
 * texts are captured by value, so the callback may outlive the arguments.
 */
#include "progress_report.h"

#include <cstdio>
#include <memory>
#include <unistd.h>

namespace tl {

std::function<void(int64_t, int64_t)> progressOnStandardError(const std::string& tool,
                                                              const std::string& what) {
  const bool terminal = ::isatty(STDERR_FILENO) == 1;
  // Shared by all copies of the callback; -1 differs from every real step, so the first call
  // prints.
  auto lastStep = std::make_shared<int64_t>(-1);
  return [tool, what, terminal, lastStep](int64_t done, int64_t total) {
    // Also keeps the divisions below from dividing by zero.
    if (total <= 0) return;
    const int64_t percent = done * 100 / total;
    if (terminal) {
      constexpr int kWidth = 40;
      const int64_t filled = done * kWidth / total;
      std::fprintf(stderr, "\r%s: [%s%s] %3lld%% %lld/%lld %s", tool.c_str(),
                   std::string(static_cast<std::size_t>(filled), '#').c_str(),
                   std::string(static_cast<std::size_t>(kWidth - filled), ' ').c_str(),
                   static_cast<long long>(percent), static_cast<long long>(done),
                   static_cast<long long>(total), what.c_str());
      if (done == total) std::fputc('\n', stderr);
      std::fflush(stderr);
      return;
    }
    // With 200 items, 10 to 19 done are 5 to 9 %, all step 1, so only the first of them prints.
    const int64_t step = percent / 5;
    if (step == *lastStep) return;
    *lastStep = step;
    std::fprintf(stderr, "%s: %lld of %lld %s (%lld%%)\n", tool.c_str(),
                 static_cast<long long>(done), static_cast<long long>(total), what.c_str(),
                 static_cast<long long>(percent));
  };
}

}  // namespace tl
