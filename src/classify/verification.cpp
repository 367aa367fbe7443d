/*
 * Turns each candidate into at most one detection by trying the verification scales in order until
 * the cascade accepts one. At each scale, a lamp box is computed from the candidate and a housing
 * box from the lamp box; both are cut out, resized to fixed patches and turned into the feature
 * vectors that the classifiers score. One step object per candidate carries boxes, patches and
 * features between these stages.
 */
#include "tl/verification.h"

#include <omp.h>

#include <opencv2/imgproc.hpp>

#include "tl/cascade.h"
#include "tl/colour_histogram.h"
#include "tl/grey_conversion.h"
#include "tl/orientation_histogram.h"
#include "tl/region_geometry.h"

namespace tl {
namespace {

constexpr int kCellSize = 5;
// A block of 10 spans two cells of 5 each way, and a stride of 5 overlaps neighbouring blocks by
// half. Changing these values changes the features that the weights are matched against.
constexpr int kBlockSize = 10;
constexpr int kBlockStride = 5;
constexpr int kColourBlockSize = 5;
constexpr int kColourBinCount = 10;

bool isEmpty(const cv::Rect& box) { return box.width <= 0 || box.height <= 0; }

// A box-sized BGR image over `store`, which only ever grows.
cv::Mat regionImage(std::vector<uchar>& store, const cv::Rect& box) {
  // Widened before multiplying, so a large box cannot overflow int; a 20 x 40 box needs 2400
  // bytes.
  const size_t bytes = static_cast<size_t>(box.width) * static_cast<size_t>(box.height) * 3;
  if (store.size() < bytes) store.resize(bytes);
  // The image borrows the store's memory, so it is valid only until the store is next resized or
  // overwritten.
  return cv::Mat(box.height, box.width, CV_8UC3, store.data());
}

// Cuts `box` out of `image` and brings it to `patchSize`, in colour and grey.
void cutPatch(const cv::Mat& image, const cv::Rect& box, cv::Size patchSize,
              std::vector<uchar>& regionStore, cv::Mat& patch, cv::Mat& greyPatch) {
  cv::Mat region = regionImage(regionStore, box);
  copyRegion(region, image, box.x, box.y, box.width, box.height);
  cv::resize(region, patch, patchSize, 0, 0, cv::INTER_LINEAR);
  convertToGrey(patch, greyPatch);
}

template <class Observer>
void verify(const cv::Mat& image, const std::vector<Candidate>& candidates,
            const std::vector<std::vector<float>>& weights, const std::vector<float>& biases,
            std::vector<Detection>& detections, const Observer& observe) {
  // With one thread, candidates run in index order and so do the detections they append.
  omp_set_num_threads(1);
  omp_lock_t verificationLock;
  omp_init_lock(&verificationLock);

  const auto candidateCount = static_cast<std::ptrdiff_t>(candidates.size());
#pragma omp parallel for schedule(static)
  for (std::ptrdiff_t i = 0; i < candidateCount; ++i) {
    const Candidate& candidate = candidates[static_cast<size_t>(i)];
    ScaleStep step;
    for (size_t k = 0; k < verificationScales.size(); ++k) {
      // Reset for each scale, because classifyCandidate sets it to 1 on a detection but never
      // clears it.
      int32_t found = 0;
      const bool computed = computeScaleStep(image, candidate, verificationScales[k], step);
      if (computed) {
        omp_set_lock(&verificationLock);
        classifyCandidate(candidate.lampColour, detections, step.housingFeatures,
                          step.lampFeatures, weights, biases, step.housingBox, found);
        omp_unset_lock(&verificationLock);
      }
      // Runs outside the lock and before the break, so skipped scales and the accepted one are
      // reported too.
      observe(ScaleTrial{static_cast<size_t>(i), k, computed, found == 1, step});
      if (found == 1) break;
    }
  }

  omp_destroy_lock(&verificationLock);
}

}  // namespace

bool computeScaleStep(const cv::Mat& image, const Candidate& candidate, float scale,
                      ScaleStep& step) {
  // Reserved once: a reused step then fills its vectors without allocating.
  step.housingFeatures.clear();
  step.housingFeatures.reserve(kHousingFeatureLength);
  step.lampFeatures.clear();
  step.lampFeatures.reserve(kLampFeatureLength);
  step.lampBox = cv::Rect();
  step.housingBox = cv::Rect();
  if (image.type() != CV_8UC3) return false;

  // Computed before the colour test, so a candidate of another colour still reports its lamp box.
  step.lampBox = computeLampBox(candidate, scale, image.cols, image.rows);
  if (candidate.lampColour != LampColour::Red && candidate.lampColour != LampColour::Green) {
    return false;
  }
  if (isEmpty(step.lampBox)) return false;
  computeHousingBox(step.housingBox, candidate.lampColour, step.lampBox, image);
  if (isEmpty(step.housingBox)) return false;

  cutPatch(image, step.housingBox, cv::Size(kHousingPatchWidth, kHousingPatchHeight),
           step.regionStore, step.housingPatch, step.housingGreyPatch);
  computeOrientationHistogram(step.housingGreyPatch, kCellSize, kBlockSize, kBlockStride,
                              step.housingFeatures);
  const FeatureVector colour =
      computeColourHistogram(step.housingPatch, kColourBlockSize, kColourBinCount);
  // Colour values follow the orientation values; linearScore pairs features and weights by index,
  // so this order must match the weights.
  step.housingFeatures.insert(step.housingFeatures.end(), colour.begin(), colour.end());

  // Reusing the region store is possible here because the housing pixels have already been resized
  // into their own patch.
  cutPatch(image, step.lampBox, cv::Size(kLampPatchSide, kLampPatchSide), step.regionStore,
           step.lampPatch, step.lampGreyPatch);
  computeOrientationHistogram(step.lampGreyPatch, kCellSize, kBlockSize, kBlockStride,
                              step.lampFeatures);
  return true;
}

void verifyCandidates(const cv::Mat& image, const std::vector<Candidate>& candidates,
                      const std::vector<std::vector<float>>& weights,
                      const std::vector<float>& biases, std::vector<Detection>& detections) {
  verify(image, candidates, weights, biases, detections, [](const ScaleTrial&) {});
}

void verifyCandidates(const cv::Mat& image, const std::vector<Candidate>& candidates,
                      const std::vector<std::vector<float>>& weights,
                      const std::vector<float>& biases, std::vector<Detection>& detections,
                      const ScaleTrialObserver& observer) {
  verify(image, candidates, weights, biases, detections, [&observer](const ScaleTrial& trial) {
    if (observer) observer(trial);
  });
}

}  // namespace tl
