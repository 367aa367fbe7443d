/*
 * Sizes the memory for a run and shares it out among photographs in strict list order. A caller
 * passes its estimate to admit and keeps the returned pointer while it needs the memory; dropping
 * the last copy calls release, which wakes the waiting threads. The budget must therefore outlive
 * these pointers.
 */
#include "tl/app/run/memory_budget.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>

namespace tl {
namespace {

// The least of the limits that bound this process's memory.
std::uint64_t memoryAvailableToProcess() {
  std::uint64_t least = UINT64_MAX;
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long pageSize = ::sysconf(_SC_PAGE_SIZE);
  if (pages > 0 && pageSize > 0)
    least = static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
  for (const int resource : {RLIMIT_AS, RLIMIT_DATA}) {
    rlimit limit{};
    if (::getrlimit(resource, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
      least = std::min<std::uint64_t>(least, limit.rlim_cur);
  }
  // A control group's limit ("max" when there is none).
  std::ifstream group("/sys/fs/cgroup/memory.max");
  std::string text;
  if (group >> text && !text.empty() && text.find_first_not_of("0123456789") == std::string::npos)
    least = std::min<std::uint64_t>(least, std::stoull(text));
  return least;
}

}  // namespace

std::uint64_t defaultMemoryBudget() {
  // Dividing first keeps the product from overflowing when no limit was found and the value is
  // UINT64_MAX.
  return memoryAvailableToProcess() / 100 * kDefaultMemoryBudgetPercent;
}

std::uint64_t photographWorkBytes(std::uint64_t fileBytes, std::uint64_t claimedPixels) {
  if (claimedPixels > (UINT64_MAX - fileBytes) / kWorkBytesPerClaimedPixel) return UINT64_MAX;
  return fileBytes + claimedPixels * kWorkBytesPerClaimedPixel;
}

std::shared_ptr<const void> MemoryBudget::admit(std::size_t order, std::uint64_t bytes) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return nextOrder_ == order; });
  const bool fits = bytes <= total_;
  if (fits) {
    // The turn is still held during this wait, so a later, smaller photograph cannot overtake.
    // With a total of 100 and 70 used, a claim of 40 waits until at most 60 are used.
    changed_.wait(lock, [&] { return used_ <= total_ - bytes; });
    used_ += bytes;
  }
  ++nextOrder_;
  changed_.notify_all();
  if (!fits) return nullptr;
  return std::shared_ptr<const void>(static_cast<const void*>(this),
                                     [this, bytes](const void*) { release(bytes); });
}

void MemoryBudget::release(std::uint64_t bytes) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    used_ -= bytes;
  }
  changed_.notify_all();
}

}  // namespace tl
