// The wide search: a second path through the core beside the classic one.
// Lamps from the classic colour stage and from the adaptive colour test,
// housing hypotheses of several layouts and widths around each, a cheap
// early rejection, the same descriptors and housing classifiers on what is
// left, one box for each lamp voted by its accepted housings, non-maximum
// suppression over the lamps, and the shape classifiers on the lamp.
#pragma once

#include <cstddef>
#include <opencv2/core.hpp>
#include <vector>

#include "tl/core/adaptive_lamps.h"
#include "tl/core/detection.h"
#include "tl/core/housing_hypotheses.h"

namespace tl {

// The lamps and hypotheses of one photograph, before any classifier.
struct WideCandidates {
  std::vector<WideLamp> lamps;                   // at most kWideLampLimit, surest first
  std::vector<HousingHypothesis> hypotheses;     // those past the early rejection, lamp by lamp
  std::size_t hypothesesBeforeRejection = 0;     // at most kWideHypothesisLimit
  std::vector<Candidate> classic;                // the classic search's, in its order
};

// Finds the lamps of the BGR `photograph` and the hypotheses worth their
// descriptors: at most kWideHypothesisLimit are tried, the surest lamps'
// first.
WideCandidates findWideCandidates(const cv::Mat& photograph);

// The patches one hypothesis is scored on, reused from one to the next.
struct HypothesisPatches {
  cv::Mat housingPatch, housingGreyPatch, lampPatch, lampGreyPatch;
  std::vector<uchar> regionStore;
};

// Appends the housing features (kHousingFeatureLength values) of
// `hypothesis` to `features`: its box cut out of `photograph` (black beyond
// the edges), a row of lamps turned upright so that its first lamp is at the
// top, brought to the housing patch.
void computeHypothesisHousingFeatures(const cv::Mat& photograph,
                                      const HousingHypothesis& hypothesis,
                                      HypothesisPatches& patches, FeatureVector& features);
// Appends the lamp features (kLampFeatureLength values) of its lamp square.
void computeHypothesisLampFeatures(const cv::Mat& photograph, const HousingHypothesis& hypothesis,
                                   HypothesisPatches& patches, FeatureVector& features);

// A wide file may hold one entry beyond its five classifiers, without
// weights, whose bias is the housing score a row of lamps must pass besides
// 0: rows are scored by the columns' classifiers, turned upright, and the
// rows that streets hold on car backs (a tail light, the plate) are far
// commoner than heads lying on their side.
constexpr int kWideRowBarEntry = kClassifierRoles;

// The bar of `classifiers` for rows of lamps: that entry's bias where it
// has no weights and is above 0, else 0 (a set without it bars rows no
// higher than columns; positive infinity bars every row).
float rowAcceptBar(const ClassifierSet& classifiers);

// Whether the wide search accepts `hypothesis` at housing score `score`:
// above 0, and a row of lamps above `rowBar` too.
bool acceptsWideHypothesis(const HousingHypothesis& hypothesis, float score, float rowBar);

// What a wide detection tried, for the evaluation tools.
struct WideTrace {
  WideCandidates candidates;
  // Per hypothesis: its housing score, NaN when the set cannot score it.
  std::vector<float> housingScores;
};

// The wide search over one photograph: Detections (each light's own
// housing box) with their housing scores, highest first. An empty
// photograph gives NoPhotograph, as in the classic search.
PhotographDetections detectTrafficLightsWide(const cv::Mat& photograph,
                                             const ClassifierSet& classifiers,
                                             WideTrace* trace = nullptr);

}  // namespace tl
