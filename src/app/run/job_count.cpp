#include "tl/app/run/job_count.h"

#include <sched.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <thread>

namespace tl {
namespace {

constexpr const char* kJobsVariable = "OMP_NUM_THREADS";

// OpenMP's variable may hold a list for nested levels ("4,2"); the first
// value is the outer count. Only decimal digits count, without a leading 0
// ("08" and "0x10" are no whole numbers here); anything else than digits
// before the end or a comma leaves the choice to the affinity mask. Values
// beyond kMaxJobs come back as they are, up to one more than the most
// unsigned value.
unsigned long jobsFromEnvironment() {
  const char* text = std::getenv(kJobsVariable);
  if (text == nullptr) return 0;
  while (*text == ' ') ++text;
  unsigned long value = 0;
  const char* digit = text;
  if (*digit == '0') return 0;
  for (; *digit >= '0' && *digit <= '9'; ++digit) {
    if (value <= std::numeric_limits<unsigned>::max())
      value = value * 10 + static_cast<unsigned long>(*digit - '0');
  }
  if (digit == text) return 0;
  while (*digit == ' ') ++digit;
  if (*digit != '\0' && *digit != ',') return 0;
  return value;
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

Result<unsigned> resolveJobCount(unsigned requested) {
  const std::string most = std::to_string(kMaxJobs);
  if (requested > kMaxJobs)
    return Problem{"--jobs: " + std::to_string(requested) + " jobs, more than the most of " + most};
  if (requested > 0) return requested;
  const unsigned long fromEnvironment = jobsFromEnvironment();
  if (fromEnvironment > kMaxJobs) {
    std::string digits = std::getenv(kJobsVariable);
    digits.erase(0, digits.find_first_not_of(' '));
    digits = digits.substr(0, digits.find_first_not_of("0123456789"));
    return Problem{std::string(kJobsVariable) + ": " + digits + " jobs, more than the most of " +
                   most};
  }
  if (fromEnvironment > 0) return static_cast<unsigned>(fromEnvironment);
  return std::min(usableProcessorCount(), kMaxJobs);
}

unsigned workersFor(unsigned jobs, std::size_t photographs) {
  if (photographs < jobs) jobs = static_cast<unsigned>(photographs);
  return jobs > 0 ? jobs : 1;
}

}  // namespace tl
