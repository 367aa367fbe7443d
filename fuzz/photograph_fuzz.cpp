// libFuzzer target: one photograph's whole way through the program, from
// the bytes of its file to the encoded annotated copy.
#include <cstdint>
#include <cstdlib>
#include <opencv2/imgcodecs.hpp>
#include <string>
#include <vector>

#include "tl/annotation.h"
#include "tl/photograph_loading.h"
#include "tl/pipeline.h"
#include "tl/process_setup.h"

namespace {

// Small enough to keep thousands of inputs a minute, large enough for every
// scale step of the verification.
constexpr std::uint64_t kMaxPixels = 512 * 512;

std::string classifierPath;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  tl::prepareProcessForDetection();
  const char* path = std::getenv("TL_FUZZ_CLASSIFIER");
  classifierPath = path != nullptr ? path : TL_FUZZ_CLASSIFIER;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const tl::LoadedPhotograph photograph = tl::decodePhotograph(bytes, kMaxPixels);
  if (photograph.image.empty()) return 0;
  if (static_cast<std::uint64_t>(photograph.image.total()) > kMaxPixels) std::abort();

  std::vector<tl::Detection> detections;
  tl::detectTrafficLights(photograph.image, detections, classifierPath);
  cv::Mat copy = photograph.image.clone();
  std::string reportText;
  tl::annotateDetections(detections, copy, reportText);
  std::vector<uchar> encoded;
  if (!cv::imencode(".jpg", copy, encoded)) std::abort();
  return 0;
}
