// libFuzzer target: one photograph's whole way through the program, from
// the bytes of its file to the encoded annotated copy.
#include <cstdint>
#include <cstdlib>
#include <opencv2/imgcodecs.hpp>
#include <string>
#include <vector>

#include "tl/app/loading/jpeg_codec.h"
#include "tl/app/loading/photograph_loading.h"
#include "tl/app/run/photograph_work.h"
#include "tl/app/run/process_setup.h"

namespace {

// Small enough to keep thousands of inputs a minute, large enough for every
// scale step of the verification.
constexpr std::uint64_t kMaxPixels = 512 * 512;

tl::PhotographWork work;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  tl::prepareProcessForDetection();
  const char* path = std::getenv("TL_FUZZ_CLASSIFIER");
  work.name = "fuzzed.jpg";
  work.inputPath = "test data/fuzzed.jpg";
  work.classifierPath = path != nullptr ? path : TL_FUZZ_CLASSIFIER;
  work.maxPixels = kMaxPixels;
  return 0;
}

// The batch run's own steps, with the file's reading and writing left out.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const tl::LoadedPhotograph photograph = tl::decodePhotograph(bytes, kMaxPixels);
  if (!photograph.image) return 0;
  const cv::Mat& image = *photograph.image;
  if (image.empty() || static_cast<std::uint64_t>(image.total()) > kMaxPixels) std::abort();

  tl::PhotographOutcome outcome;
  tl::detectAndAnnotate(image, work, outcome);
  if (!outcome.loaded || outcome.copy.size() != image.size()) std::abort();
  std::vector<unsigned char> encoded;
  if (!tl::encodeJpegDirectly(outcome.copy, encoded) && !cv::imencode(".jpg", outcome.copy, encoded))
    std::abort();
  return 0;
}
