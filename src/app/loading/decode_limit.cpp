#include "tl/app/loading/decode_limit.h"

#include <mutex>
#include <opencv2/core.hpp>

namespace tl {
namespace {

// 0: no limit on this thread.
thread_local std::uint64_t currentLimit = 0;

// The image library reads its own pixel limit from the environment when it
// is loaded, before any code of the program runs, so the bound is kept here,
// in front of the allocator that every decoder's image comes from.
class LimitingAllocator : public cv::MatAllocator {
 public:
  explicit LimitingAllocator(const cv::MatAllocator* next) : next_(next) {}

  cv::UMatData* allocate(int dims, const int* sizes, int type, void* data, size_t* step,
                         cv::AccessFlag flags, cv::UMatUsageFlags usage) const override {
    if (currentLimit != 0 && data == nullptr) {
      std::uint64_t elements = 1;
      for (int i = 0; i < dims; ++i) {
        const auto size = static_cast<std::uint64_t>(sizes[i] > 0 ? sizes[i] : 0);
        elements = size != 0 && elements > currentLimit / size ? currentLimit + 1 : elements * size;
      }
      if (elements > currentLimit)
        CV_Error(cv::Error::StsNoMem, "image larger than the pixel limit");
    }
    return next_->allocate(dims, sizes, type, data, step, flags, usage);
  }
  bool allocate(cv::UMatData* data, cv::AccessFlag flags,
                cv::UMatUsageFlags usage) const override {
    return next_->allocate(data, flags, usage);
  }
  void deallocate(cv::UMatData* data) const override { next_->deallocate(data); }

 private:
  const cv::MatAllocator* next_;
};

}  // namespace

void installDecodeLimit() {
  static std::once_flag installed;
  std::call_once(installed, [] {
    static LimitingAllocator allocator(cv::Mat::getDefaultAllocator());
    cv::Mat::setDefaultAllocator(&allocator);
  });
}

DecodeLimit::DecodeLimit(std::uint64_t maxPixels) : previous_(currentLimit) {
  installDecodeLimit();
  currentLimit = maxPixels;
}

DecodeLimit::~DecodeLimit() { currentLimit = previous_; }

}  // namespace tl
