#include "tl/app/run/job_count.h"

#include <sched.h>

#include <cstdlib>
#include <limits>
#include <thread>

namespace tl {
namespace {

// OpenMP's variable may hold a list for nested levels ("4,2"); the first
// value is the outer count. Anything else than digits before the end or a
// comma leaves the choice to the affinity mask.
unsigned jobsFromEnvironment() {
  const char* text = std::getenv("OMP_NUM_THREADS");
  if (text == nullptr) return 0;
  while (*text == ' ') ++text;
  unsigned long value = 0;
  const char* digit = text;
  for (; *digit >= '0' && *digit <= '9'; ++digit) {
    value = value * 10 + static_cast<unsigned long>(*digit - '0');
    if (value > std::numeric_limits<unsigned>::max()) return 0;
  }
  if (digit == text) return 0;
  while (*digit == ' ') ++digit;
  if (*digit != '\0' && *digit != ',') return 0;
  return static_cast<unsigned>(value);
}

}  // namespace

unsigned usableProcessorCount() {
  cpu_set_t mask;
  CPU_ZERO(&mask);
  if (sched_getaffinity(0, sizeof(mask), &mask) == 0) {
    const int count = CPU_COUNT(&mask);
    if (count > 0) return static_cast<unsigned>(count);
  }
  const unsigned hardware = std::thread::hardware_concurrency();
  return hardware > 0 ? hardware : 1;
}

unsigned resolveJobCount(unsigned requested) {
  if (requested > 0) return requested;
  const unsigned fromEnvironment = jobsFromEnvironment();
  if (fromEnvironment > 0) return fromEnvironment;
  return usableProcessorCount();
}

}  // namespace tl
