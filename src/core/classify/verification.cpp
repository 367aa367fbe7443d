#include "tl/core/verification.h"

#include <omp.h>

#include <algorithm>
#include <optional>

#include "classify/score_lanes.h"
#include "region_threads.h"
#include "tl/core/bilinear_resize.h"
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
// A box inside the photograph is resized straight from it: the region copy
// would hold the same pixels, and the resize reads only those.
void cutPatch(const cv::Mat& image, const cv::Rect& box, cv::Size patchSize, ScaleStep& step,
              cv::Mat& patch, cv::Mat& greyPatch) {
  const bool inside = (box & cv::Rect(0, 0, image.cols, image.rows)) == box;
  cv::Mat region;
  if (inside) {
    // The boxes are clamped short of the last row and column, so a view of
    // one raises no region notice.
    region = image(box);
  } else {
    region = regionImage(step.regionStore, box);
    const RegionNotice notice = copyRegion(region, image, box.x, box.y, box.width, box.height);
    if (notice != RegionNotice::None) step.notices.push_back(notice);
  }
  resizeBilinear(region, patch, patchSize);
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
  if (!isLitColour(candidate.lampColour)) {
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

// One Candidate of a group that is verified side by side.
struct Lane {
  ScaleStep step;
  bool open = false;                  // no scale has confirmed it yet
  std::vector<RegionNotice> notices;  // of all its steps, in order
  std::optional<ScoredDetection> confirmed;
};

// Verifies up to kScoreLanes Candidates together, scale by scale: the
// housing features of every open Candidate, then their housing scores side
// by side (those not surely rejected), then, in Candidate order, the lamp
// patch and shape of each one whose housing is accepted. A rejected housing
// spares the lamp patch, which cannot change the outcome; its clamped box
// raises no notice either way. Each Candidate's steps, notices and Detection are those
// of trying it alone.
//
// With an `observer`, every computed step also gets its lamp patch, so that
// the observer sees the step in full, and is reported after the decision on
// it; `firstIndex` is the index of group[0] among the photograph's Candidates.
void verifyGroup(const cv::Mat& image, const Candidate* group, std::size_t count,
                 const ClassifierSet& set, Lane* lanes, std::size_t firstIndex,
                 const ScaleTrialObserver& observer) {
  for (std::size_t l = 0; l < count; ++l) {
    lanes[l].open = true;
    lanes[l].notices.clear();
    lanes[l].confirmed.reset();
  }
  for (size_t k = 0; k < verificationScales.size(); ++k) {
    bool computed[kScoreLanes] = {};
    bool scorable[kScoreLanes] = {};
    float scores[kScoreLanes] = {};
    int roles[kScoreLanes];
    const FeatureVector* features[kScoreLanes];
    std::size_t scoredLane[kScoreLanes];
    std::size_t scored = 0;
    for (std::size_t l = 0; l < count; ++l) {
      if (!lanes[l].open) continue;
      ScaleStep& step = lanes[l].step;
      computed[l] = computeHousingPart(image, group[l], verificationScales[k], step);
      if (!computed[l]) continue;
      const std::optional<int> role = scorableHousingRole(
          group[l].lampColour, step.housingFeatures.size(), kLampFeatureLength, set);
      if (!role) continue;
      // Most housings are rejected, and for most of them a cheaper sum
      // settles that; the exact score is needed only for the others.
      if (settledScoreSign(*role, step.housingFeatures, set) == ScoreSign::NotPositive) continue;
      scorable[l] = true;
      roles[scored] = *role;
      features[scored] = &step.housingFeatures;
      scoredLane[scored++] = l;
    }
    float laneScores[kScoreLanes];
    linearScoresSideBySide(roles, features, scored, set, laneScores);
    for (std::size_t j = 0; j < scored; ++j) scores[scoredLane[j]] = laneScores[j];

    for (std::size_t l = 0; l < count; ++l) {
      Lane& lane = lanes[l];
      if (!lane.open) continue;
      ScaleStep& step = lane.step;
      const bool accepted = computed[l] && scorable[l] && acceptsHousing(scores[l]);
      if (computed[l] && (accepted || observer)) computeLampPart(image, step);
      if (accepted) {
        const cv::Rect& box = step.housingBox;
        lane.confirmed =
            ScoredDetection{{lightTypeOf(group[l].lampColour, lampShape(step.lampFeatures, set)),
                             box.x, box.y, box.width, box.height},
                            scores[l]};
        lane.open = false;
      }
      lane.notices.insert(lane.notices.end(), step.notices.begin(), step.notices.end());
      if (observer) observer(ScaleTrial{firstIndex + l, k, computed[l], accepted, step});
    }
  }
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
  // The region may run on several threads (region_threads.h): a lock
  // around the appending.
  omp_lock_t verificationLock;
  omp_init_lock(&verificationLock);
  const auto append = [&](const ScoredDetection& confirmed) {
    omp_set_lock(&verificationLock);
    found.detections.push_back(confirmed.detection);
    found.housingScores.push_back(confirmed.housingScore);
    omp_unset_lock(&verificationLock);
  };

  // An observer sees the steps one Candidate after the other: groups of
  // one, each on fresh storage, so that a skipped step shows no patch left
  // over from another Candidate.
  const std::size_t groupSize = observer ? 1 : kScoreLanes;
  const auto groupCount =
      static_cast<std::ptrdiff_t>((candidates.size() + groupSize - 1) / groupSize);
#pragma omp parallel num_threads(kRegionThreads)
  {
    // Each thread's lanes serve all its groups, so their patches and
    // feature vectors are allocated once per photograph.
    Lane lanes[kScoreLanes];
#pragma omp for schedule(static)
    for (std::ptrdiff_t g = 0; g < groupCount; ++g) {
      const std::size_t first = static_cast<std::size_t>(g) * groupSize;
      const std::size_t count = std::min(groupSize, candidates.size() - first);
      if (observer) lanes[0] = Lane{};
      verifyGroup(image, candidates.data() + first, count, set, lanes, first, observer);
      // The group's notices and Detections in Candidate order.
      for (std::size_t l = 0; l < count; ++l) {
        found.notices.insert(found.notices.end(), lanes[l].notices.begin(),
                             lanes[l].notices.end());
        if (lanes[l].confirmed) append(*lanes[l].confirmed);
      }
    }
  }

  omp_destroy_lock(&verificationLock);
}

}  // namespace tl
