// One memory budget for a whole run: a photograph starts only when the
// memory its header claims fits in what the photographs in hand have left,
// so the run's peak stays near the budget whatever the number of workers.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

namespace tl {

// The memory the work on one photograph takes per pixel its header claims:
// the decoded photograph (3 bytes), the colour stage's masks and closings,
// the annotated copy and its encoding. Measured at 4.7 to 5.3 bytes on
// photographs of 1 to 24 megapixels; this leaves room above that.
constexpr std::uint64_t kWorkBytesPerClaimedPixel = 8;

// The option that sets the budget, in MiB, and its largest value (a
// budget of 2^44 bytes, far beyond any machine, still counts in bytes).
constexpr const char* kMemoryBudgetOption = "--memory-budget";
constexpr std::uint64_t kMaxMemoryBudgetMiB = std::uint64_t{1} << 24;

// The share of the machine's memory (or of the process's address-space or
// data limit, or of its control group's limit, whichever is least) that a
// run takes unless told otherwise.
constexpr unsigned kDefaultMemoryBudgetPercent = 50;

// The default budget in bytes.
std::uint64_t defaultMemoryBudget();

// What the work on a photograph may take: its file's bytes, held while it
// is decoded, and kWorkBytesPerClaimedPixel for each claimed pixel.
std::uint64_t photographWorkBytes(std::uint64_t fileBytes, std::uint64_t claimedPixels);

class MemoryBudget {
 public:
  explicit MemoryBudget(std::uint64_t bytes) : total_(bytes) {}
  MemoryBudget(const MemoryBudget&) = delete;
  MemoryBudget& operator=(const MemoryBudget&) = delete;

  std::uint64_t total() const { return total_; }

  // Photographs are admitted in list order: admit(order, ...) first waits
  // for every earlier order to have been admitted or passed, then for
  // `bytes` to fit, and holds them until the returned handle is released.
  // A claim larger than the whole budget is refused at once (null). Every
  // order from 0 on must be admitted or passed exactly once.
  std::shared_ptr<const void> admit(std::size_t order, std::uint64_t bytes);
  // Lets `order` go by without claiming anything.
  void pass(std::size_t order) { admit(order, 0); }

 private:
  void release(std::uint64_t bytes);

  const std::uint64_t total_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t nextOrder_ = 0;
  std::uint64_t used_ = 0;
};

}  // namespace tl
