#include "tl/core/wide_detection.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <opencv2/imgproc.hpp>
#include <optional>
#include <utility>

#include "tl/core/bilinear_resize.h"
#include "tl/core/box_suppression.h"
#include "tl/core/cascade.h"
#include "tl/core/classic_in_wide.h"
#include "tl/core/colour_histogram.h"
#include "tl/core/colour_segmentation.h"
#include "tl/core/early_rejection.h"
#include "tl/core/grey_conversion.h"
#include "tl/core/orientation_histogram.h"
#include "tl/core/region_geometry.h"

namespace tl {
namespace {

// Cuts `box` out of `photograph` (black beyond its edges) into a patch of
// `size`, turned upright first when `upright` is set.
void cutPatch(const cv::Mat& photograph, const cv::Rect& box, bool turn, cv::Size size,
              std::vector<uchar>& store, cv::Mat& patch, cv::Mat& grey) {
  cv::Mat region;
  // A box wholly inside is a view into the photograph and copies nothing; one that sticks out is
  // assembled in `store`.
  if ((box & cv::Rect(0, 0, photograph.cols, photograph.rows)) == box) {
    region = photograph(box);
  } else {
    const std::size_t bytes = static_cast<std::size_t>(box.area()) * 3;
    // The buffer grows but is not shrunk here, so later calls reuse its memory; `region` merely
    // points into it.
    if (store.size() < bytes) store.resize(bytes);
    region = cv::Mat(box.height, box.width, CV_8UC3, store.data());
    copyRegion(region, photograph, box.x, box.y, box.width, box.height);
  }
  if (turn) {
    // A row of lamps read left to right becomes a column read top down.
    cv::Mat turned;
    cv::transpose(region, turned);
    resizeBilinear(turned, patch, size);
  } else {
    resizeBilinear(region, patch, size);
  }
  convertToGrey(patch, grey);
}

}  // namespace

float rowAcceptBar(const ClassifierSet& classifiers) {
  const auto entry = static_cast<std::size_t>(kWideRowBarEntry);
  if (classifiers.count <= kWideRowBarEntry || classifiers.lengths.size() <= entry ||
      classifiers.biases.size() <= entry || classifiers.lengths[entry] != 0) {
    return 0.0f;
  }
  const float bar = classifiers.biases[entry];
  return bar > 0.0f ? bar : 0.0f;  // NaN and below 0: no bar
}

bool acceptsWideHypothesis(const HousingHypothesis& hypothesis, float score, float rowBar) {
  if (!acceptsHousing(score)) return false;
  return !isRowOfLamps(hypothesis.layout) || score > rowBar;
}

WideCandidates findWideCandidates(const cv::Mat& photograph) {
  WideCandidates found;
  if (photograph.empty() || photograph.type() != CV_8UC3) return found;
  std::vector<Candidate> classic;
  segmentLampColours(photograph, classic);
  // The photograph's brightness once, for the lamp finder and the early
  // rejection.
  const cv::Mat brightness = brightnessOf(photograph);
  found.lamps = mergeLamps(classic, findAdaptiveLamps(photograph, brightness, kWideLampLimit));
  found.classic = std::move(classic);
  std::vector<HousingHypothesis> all;
  for (std::size_t i = 0; i < found.lamps.size() && all.size() < kWideHypothesisLimit; ++i) {
    appendHousingHypotheses(found.lamps[i], i, all);
  }
  if (all.size() > kWideHypothesisLimit) all.resize(kWideHypothesisLimit);
  found.hypothesesBeforeRejection = all.size();
  const EarlyRejection rejection = EarlyRejection::ofBrightness(brightness);
  const cv::Rect frame(0, 0, photograph.cols, photograph.rows);
  for (HousingHypothesis& hypothesis : all) {
    // Boxes are kept inside the photograph, as the classic search keeps its
    // own; a lamp at the edge keeps the part of its housing that shows.
    hypothesis.housingBox &= frame;
    hypothesis.lampBox &= frame;
    if (hypothesis.housingBox.area() <= 0 || hypothesis.lampBox.area() <= 0) continue;
    if (rejection.passes(hypothesis)) found.hypotheses.push_back(hypothesis);
  }
  return found;
}

void computeHypothesisHousingFeatures(const cv::Mat& photograph,
                                      const HousingHypothesis& hypothesis,
                                      HypothesisPatches& patches, FeatureVector& features) {
  cutPatch(photograph, hypothesis.housingBox, isRowOfLamps(hypothesis.layout),
           cv::Size(kHousingPatchWidth, kHousingPatchHeight), patches.regionStore,
           patches.housingPatch, patches.housingGreyPatch);
  computeOrientationHistogram(patches.housingGreyPatch, kCellSize, kBlockSize, kBlockStride,
                              features);
  computeColourHistogram(patches.housingPatch, kColourBlockSize, kColourBinCount, features);
}

void computeHypothesisLampFeatures(const cv::Mat& photograph, const HousingHypothesis& hypothesis,
                                   HypothesisPatches& patches, FeatureVector& features) {
  cutPatch(photograph, hypothesis.lampBox, false, cv::Size(kLampPatchSide, kLampPatchSide),
           patches.regionStore, patches.lampPatch, patches.lampGreyPatch);
  computeOrientationHistogram(patches.lampGreyPatch, kCellSize, kBlockSize, kBlockStride,
                              features);
}

PhotographDetections detectTrafficLightsWide(const cv::Mat& photograph,
                                             const ClassifierSet& classifiers, WideTrace* trace) {
  PhotographDetections result;
  if (photograph.empty()) {
    result.outcome = DetectionOutcome::NoPhotograph;
    return result;
  }
  WideCandidates candidates = findWideCandidates(photograph);
  const std::vector<HousingHypothesis>& hypotheses = candidates.hypotheses;
  std::vector<float> scores(hypotheses.size(), std::numeric_limits<float>::quiet_NaN());

  // The hypotheses each lamp accepted, in order.
  std::vector<std::vector<std::size_t>> acceptedOfLamp(candidates.lamps.size());
  const float rowBar = rowAcceptBar(classifiers);
  HypothesisPatches patches;
  FeatureVector features;
  features.reserve(kHousingFeatureLength);
  for (std::size_t h = 0; h < hypotheses.size(); ++h) {
    const HousingHypothesis& hypothesis = hypotheses[h];
    const std::optional<int> role = scorableHousingRole(
        hypothesis.lampColour, kHousingFeatureLength, kLampFeatureLength, classifiers);
    if (!role) continue;
    features.clear();
    computeHypothesisHousingFeatures(photograph, hypothesis, patches, features);
    // The exact score only where a cheaper sum leaves acceptance open, or
    // where a trace wants every score.
    if (!trace && settledScoreSign(*role, features, classifiers) == ScoreSign::NotPositive) {
      continue;
    }
    scores[h] = linearScore(*role, features, classifiers);
    if (!acceptsWideHypothesis(hypothesis, scores[h], rowBar)) continue;
    acceptedOfLamp[hypothesis.lamp].push_back(h);
  }

  // Each lamp's box is the vote of its accepted housings that run the way
  // its best one (the first of the highest score) does, a column or a row,
  // scored as its best one.
  std::vector<std::size_t> accepted;
  std::vector<ScoredBox> boxes;
  std::vector<ScoredBox> voters;
  for (const std::vector<std::size_t>& ofLamp : acceptedOfLamp) {
    if (ofLamp.empty()) continue;
    const std::size_t h = *std::max_element(
        ofLamp.begin(), ofLamp.end(), [&](std::size_t a, std::size_t b) { return scores[a] < scores[b]; });
    const bool row = isRowOfLamps(hypotheses[h].layout);
    voters.clear();
    for (const std::size_t k : ofLamp) {
      if (isRowOfLamps(hypotheses[k].layout) != row) continue;
      voters.push_back(ScoredBox{hypotheses[k].housingBox, scores[k]});
    }
    accepted.push_back(h);
    boxes.push_back(ScoredBox{votedBox(voters), scores[h]});
  }
  FeatureVector lampFeatures;
  for (const std::size_t k : suppressOverlaps(boxes)) {
    const HousingHypothesis& hypothesis = hypotheses[accepted[k]];
    lampFeatures.clear();
    computeHypothesisLampFeatures(photograph, hypothesis, patches, lampFeatures);
    const cv::Rect& box = boxes[k].box;
    result.detections.push_back(Detection{
        lightTypeOf(hypothesis.lampColour, lampShape(lampFeatures, classifiers)), box.x, box.y,
        box.width, box.height});
    result.housingScores.push_back(scores[accepted[k]]);
  }
  // A wide file that carries classic classifiers adds the lights only the
  // classic search finds.
  if (const std::optional<ClassifierSet> classicSet = classicPartOf(classifiers)) {
    Verification classicFound;
    verifyCandidates(photograph, candidates.classic, *classicSet, classicFound);
    result = withClassicAdded(result, classicFound);
  }
  if (trace) {
    trace->candidates = std::move(candidates);
    trace->housingScores = std::move(scores);
  }
  return result;
}

}  // namespace tl
