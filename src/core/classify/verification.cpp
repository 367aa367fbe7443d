#include "tl/core/verification.h"

#include <omp.h>

#include <opencv2/imgproc.hpp>
#include <optional>

#include "region_threads.h"
#include "tl/core/cascade.h"
#include "tl/core/colour_histogram.h"
#include "tl/core/grey_conversion.h"
#include "tl/core/orientation_histogram.h"

namespace tl {
namespace {

bool isEmpty(const cv::Rect& box) { return box.width <= 0 || box.height <= 0; }

// A box-sized BGR image over `store`, which only ever grows.
cv::Mat regionImage(std::vector<uchar>& store, const cv::Rect& box) {
  const size_t bytes = static_cast<size_t>(box.width) * static_cast<size_t>(box.height) * 3;
  if (store.size() < bytes) store.resize(bytes);
  return cv::Mat(box.height, box.width, CV_8UC3, store.data());
}

// Cuts `box` out of `image` and brings it to `patchSize`, in colour and grey.
void cutPatch(const cv::Mat& image, const cv::Rect& box, cv::Size patchSize, ScaleStep& step,
              cv::Mat& patch, cv::Mat& greyPatch) {
  cv::Mat region = regionImage(step.regionStore, box);
  const RegionNotice notice = copyRegion(region, image, box.x, box.y, box.width, box.height);
  if (notice != RegionNotice::None) step.notices.push_back(notice);
  cv::resize(region, patch, patchSize, 0, 0, cv::INTER_LINEAR);
  convertToGrey(patch, greyPatch);
}

}  // namespace

namespace {

// The boxes, the housing patch and the housing features of a scale step:
// computeScaleStep up to the lamp patch.
bool computeHousingPart(const cv::Mat& image, const Candidate& candidate, float scale,
                        ScaleStep& step) {
  // Reserved once: a reused step then fills its vectors without allocating.
  step.housingFeatures.clear();
  step.housingFeatures.reserve(kHousingFeatureLength);
  step.lampFeatures.clear();
  step.lampFeatures.reserve(kLampFeatureLength);
  step.notices.clear();
  step.lampBox = cv::Rect();
  step.housingBox = cv::Rect();
  if (image.type() != CV_8UC3) return false;

  step.lampBox = computeLampBox(candidate, scale, image.cols, image.rows);
  if (candidate.lampColour != LampColour::Red && candidate.lampColour != LampColour::Green) {
    return false;
  }
  if (isEmpty(step.lampBox)) return false;
  step.housingBox = computeHousingBox(candidate.lampColour, step.lampBox, image.cols, image.rows);
  if (isEmpty(step.housingBox)) return false;

  cutPatch(image, step.housingBox, cv::Size(kHousingPatchWidth, kHousingPatchHeight), step,
           step.housingPatch, step.housingGreyPatch);
  computeOrientationHistogram(step.housingGreyPatch, kCellSize, kBlockSize, kBlockStride,
                              step.housingFeatures);
  computeColourHistogram(step.housingPatch, kColourBlockSize, kColourBinCount,
                         step.housingFeatures);
  return true;
}

void computeLampPart(const cv::Mat& image, ScaleStep& step) {
  cutPatch(image, step.lampBox, cv::Size(kLampPatchSide, kLampPatchSide), step, step.lampPatch,
           step.lampGreyPatch);
  computeOrientationHistogram(step.lampGreyPatch, kCellSize, kBlockSize, kBlockStride,
                              step.lampFeatures);
}

// One scale step for a caller that only needs the outcome: the lamp patch
// and its features are computed only once the housing is accepted, which
// the lamp's features cannot change. Its notice is the same either way.
std::optional<ScoredDetection> tryScaleStep(const cv::Mat& image, const Candidate& candidate,
                                            float scale, const ClassifierSet& set, ScaleStep& step,
                                            bool& computed) {
  computed = computeHousingPart(image, candidate, scale, step);
  if (!computed) return std::nullopt;
  const std::optional<float> housingScore =
      acceptedHousingScore(candidate.lampColour, step.housingFeatures, kLampFeatureLength, set);
  if (!housingScore) {
    const cv::Rect& box = step.lampBox;
    const RegionNotice notice = regionBoundsNotice(image, box.x, box.y, box.width, box.height);
    if (notice != RegionNotice::None) step.notices.push_back(notice);
    return std::nullopt;
  }
  computeLampPart(image, step);
  const cv::Rect& box = step.housingBox;
  return ScoredDetection{{lightTypeOf(candidate.lampColour, lampShape(step.lampFeatures, set)),
                          box.x, box.y, box.width, box.height},
                         *housingScore};
}

}  // namespace

bool computeScaleStep(const cv::Mat& image, const Candidate& candidate, float scale,
                      ScaleStep& step) {
  if (!computeHousingPart(image, candidate, scale, step)) return false;
  computeLampPart(image, step);
  return true;
}

void verifyCandidates(const cv::Mat& image, const std::vector<Candidate>& candidates,
                      const ClassifierSet& set, Verification& found,
                      const ScaleTrialObserver& observer) {
  // Kept from the threaded design with its region (region_threads.h): the
  // lock around the appending.
  omp_lock_t verificationLock;
  omp_init_lock(&verificationLock);

  const auto candidateCount = static_cast<std::ptrdiff_t>(candidates.size());
#pragma omp parallel for schedule(static) num_threads(kRegionThreads)
  for (std::ptrdiff_t i = 0; i < candidateCount; ++i) {
    const Candidate& candidate = candidates[static_cast<size_t>(i)];
    ScaleStep step;
    for (size_t k = 0; k < verificationScales.size(); ++k) {
      bool computed = false;
      std::optional<ScoredDetection> confirmed;
      // Observers see every step in full; otherwise a rejected housing
      // spares the lamp patch.
      if (observer) {
        computed = computeScaleStep(image, candidate, verificationScales[k], step);
        if (computed) {
          confirmed = classifyCandidate(candidate.lampColour, step.housingFeatures,
                                        step.lampFeatures, set, step.housingBox);
        }
      } else {
        confirmed = tryScaleStep(image, candidate, verificationScales[k], set, step, computed);
      }
      found.notices.insert(found.notices.end(), step.notices.begin(), step.notices.end());
      if (confirmed) {
        omp_set_lock(&verificationLock);
        found.detections.push_back(confirmed->detection);
        found.housingScores.push_back(confirmed->housingScore);
        omp_unset_lock(&verificationLock);
      }
      if (observer)
        observer(ScaleTrial{static_cast<size_t>(i), k, computed, confirmed.has_value(), step});
      if (confirmed) break;
    }
  }

  omp_destroy_lock(&verificationLock);
}

}  // namespace tl
