#include "training_photograph.h"

#include <cstdint>

#include "tl/app/loading/image_limits.h"
#include "tl/app/loading/photograph_loading.h"

namespace tl {

cv::Mat readTrainingPhotograph(const std::string& path, std::string& problem) {
  // Read once: the limit holds for the whole run.
  static const std::uint64_t pixelLimit = pixelLimitFromEnvironment().pixels;
  LoadedPhotograph loaded = loadPhotograph(path, pixelLimit);
  if (!loaded.image) {
    problem = loaded.image.reason();
    return cv::Mat();
  }
  problem.clear();
  return std::move(*loaded.image);
}

}  // namespace tl
