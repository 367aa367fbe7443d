// Training samples for the five linear classifiers of the cascade, cut from
// labelled photographs with the same scale steps that verification uses.
#pragma once

#include <cstdint>
#include <opencv2/core.hpp>
#include <random>
#include <string>
#include <vector>

#include "labels.h"
#include "tl/core/facts.h"
#include "tl/core/types.h"

namespace tl {

// Which housing classifier sample a scale step's housing box makes.
enum class HousingRole { Positive, Negative, Ignored };

struct HousingMatch {
  HousingRole role = HousingRole::Ignored;
  int light = -1;  // index of the row of a positive match, else -1
  // The light of the Candidate's colour that the box overlaps most, and by
  // how much (-1 and 0 without one).
  int ownColourLight = -1;
  double ownColourOverlap = 0.0;
};

// Which wrong-scale boxes on a light become negatives (SamplingRules).
enum class ScaleNegatives { Off, Sampled, Mined, Both, Anywhere };

// Whether the first sampling takes such boxes, and whether hard-negative
// rounds do.
inline bool samplesScaleNegatives(ScaleNegatives s) {
  return s == ScaleNegatives::Sampled || s == ScaleNegatives::Both ||
         s == ScaleNegatives::Anywhere;
}
inline bool minesScaleNegatives(ScaleNegatives s) {
  return s == ScaleNegatives::Mined || s == ScaleNegatives::Both;
}

// Which of those boxes: all, or only those smaller (larger) in area than
// the light of their colour they overlap most.
enum class ScaleNegativeSize { All, Smaller, Larger };

// Rules that turn a housing box into a housing sample.
struct SamplingRules {
  // A housing box is positive when it overlaps a light of its own colour by
  // at least this IoU.
  double positiveOverlap = 0.5;
  // A housing box is negative when its IoU with every light, of any colour,
  // is at most this: 0 takes only boxes that touch no light at all. Above 0,
  // boxes on a light that are not its housing teach the classifier where
  // the housing is, so that a scale step that misses it is passed over.
  double negativeOverlap = 0.3;
  // Negatives kept per photograph and colour (chosen at random, in their
  // original order); positives are all kept.
  std::size_t negativesPerColour = 20;
  // Besides the lamp box of every positive scale step, this many lamp
  // boxes shifted and resized at random by up to lampJitter of their sides
  // train the shape classifiers, so that they forgive a lamp box that is
  // not centred on the lamp.
  std::size_t lampJitters = 2;
  double lampJitter = 0.18;
  // Lamps train the shape classifiers wherever the housing box overlaps a
  // light of its colour by at least this. Below the positive overlap the
  // lamp box is often off the lamp, which teaches the shapes less than it
  // confuses them.
  double lampOverlap = 0.5;
  // Besides each positive scale step, this many housings of its lamp box
  // shifted and resized at random by up to housingJitter, kept when they
  // are still positive: the cascade meets lamps that are not centred. None
  // by default: on held-out generated scenes they cost precision.
  std::size_t housingJitters = 0;
  double housingJitter = 0.1;
  // The cascade tries a Candidate's scales in order and keeps the first
  // accepted box, so a box on a light at the wrong scale is both a false
  // alarm and hides the right one. With this, the boxes of a Candidate that
  // reaches a light (one of its steps is positive) whose steps fall short of
  // it (neither positive nor negative by the overlaps above) are negatives
  // of that colour too: Sampled takes all of them in the first sampling,
  // Mined in each hard-negative round only the one the cascade would
  // accept first (not taken in an earlier round), Both the two, Anywhere as
  // Sampled but also on Candidates none of whose steps reaches the light.
  ScaleNegatives scaleNegatives = ScaleNegatives::Off;
  ScaleNegativeSize scaleNegativeSize = ScaleNegativeSize::All;
};

// Classifies the housing box of a `lampColour` Candidate against the label
// rows of its photograph (rows without a light are passed over). A
// positive names the row of its colour with the highest IoU (the first of
// equals).
HousingMatch matchHousing(const cv::Rect& housingBox, LampColour lampColour,
                          const std::vector<LabelledLight>& lights, const SamplingRules& rules);

// +1 or -1 for a lamp of `shape` in the training set of the shape
// classifier of `role` (ClassifierRole::RoundLamp, LeftArrowLamp or
// UpArrowLamp), or 0 when the cascade never asks that classifier about such
// a lamp: the left-arrow classifier sees only lamps that the round one
// rejected, the up-arrow one only lamps that both rejected.
int shapeClassifierLabel(int role, Shape shape);

// `count` distinct indices below `size`, in increasing order, drawn
// uniformly with `random`. All indices when count >= size.
std::vector<std::size_t> chooseIndices(std::size_t size, std::size_t count, std::mt19937& random);

// `box` shifted and resized at random by up to `share` of its sides, at
// least 2 pixels a side.
cv::Rect jitteredBox(const cv::Rect& box, double share, std::mt19937& random);

struct HousingSample {
  LampColour lampColour = LampColour::Red;
  int label = 0;  // +1 housing of that colour, -1 not a housing
  FeatureVector features;
};

// A lamp of a labelled shape (lamps of unknown shape train no shape
// classifier).
struct LampSample {
  Shape shape = Shape::Round;
  FeatureVector features;
};

struct PhotographSamples {
  // The positives in Candidate and scale order, then the negatives kept,
  // red before green, each in the same order; then any wrong-scale
  // negatives in Candidate and scale order; then any hard negatives.
  std::vector<HousingSample> housings;
  std::vector<LampSample> lamps;  // lamps of the housings on a light (lampOverlap), in their order
  std::size_t candidates = 0;
  std::size_t negativesFound = 0;  // before keeping at most negativesPerColour
  std::size_t badSteps = 0;        // steps whose features had unexpected lengths
  std::size_t scaleNegatives = 0;  // wrong-scale boxes on a light taken as negatives
  // With ScaleNegatives::Mined, the steps taken so (numbered over all the
  // photograph's scale steps in the order visited), increasing.
  std::vector<std::size_t> scaleNegativeSteps;
  // Per LampColour, the indices of the negatives taken into `housings`,
  // counted among all the photograph's negatives of that colour in the
  // order found, increasing.
  std::vector<std::size_t> keptNegatives[kLitColourCount];
};

// Runs the colour stage on `photograph` and computes every Candidate's
// scale steps; labels each housing with `lights`, the label rows of this
// photograph (rows without a light overlap nothing). `random` chooses the
// negatives kept.
PhotographSamples collectPhotographSamples(const cv::Mat& photograph,
                                           const std::vector<LabelledLight>& lights,
                                           const SamplingRules& rules, std::mt19937& random);

// How to look for the negatives that a first training got wrong.
struct HardNegativeSearch {
  // The classifiers whose housing classifiers score.
  const ClassifierSet* classifiers = nullptr;
  float margin = -1.0f;         // a negative scoring above this is hard
  std::size_t perColour = 20;  // hard negatives added per photograph and colour
};

// Adds to `samples` (the first pass of this photograph, with the same
// lights and rules) the negatives it did not keep that score above the
// margin, looking at each Candidate's scale steps in the order the cascade
// tries them and no further than the first step the classifier accepts
// (later steps never become Detections): the highest-scoring ones, at most
// perColour of each colour, appended in the order found. With
// ScaleNegatives::Mined, also each first accepted step of a Candidate that
// reaches a light and falls short of it, unless taken in an earlier round.
// Returns how many were added.
std::size_t mineHardNegatives(const cv::Mat& photograph, const std::vector<LabelledLight>& lights,
                              const SamplingRules& rules, const HardNegativeSearch& search,
                              PhotographSamples& samples);

// How several housing classifiers of one colour would each do as the
// cascade's housing test: per choice, the lights of that colour found (the
// first accepted scale step of a Candidate overlaps one by IoU 0.5 or more)
// and the false alarms (first accepted steps on nothing or on a light of
// the other colour; on yellow, off or unknown lights they count neither
// way).
struct HousingChoiceTally {
  int64_t lights = 0;
  std::vector<int64_t> found;
  std::vector<int64_t> falseAlarms;

  explicit HousingChoiceTally(std::size_t choices = 0)
      : found(choices, 0), falseAlarms(choices, 0) {}
  void add(const HousingChoiceTally& other);
};

// Adds one photograph to `tally`: `choices` holds one housing classifier
// per choice (weights and bias), for Candidates of `lampColour`.
// A Detection that matches no light but overlaps one by more than
// `neitherAbove` counts neither way, as training takes such a box for
// neither a positive nor a negative (SamplingRules::negativeOverlap); 1
// counts every unmatched Detection as a false alarm.
void tallyHousingChoices(const cv::Mat& photograph, const std::vector<LabelledLight>& lights,
                         LampColour lampColour, const ClassifierSet& choices,
                         HousingChoiceTally& tally, double neitherAbove = 1.0);

}  // namespace tl
