// Training for the wide search (tl-train --search wide): the housing
// classifiers learn the wide search's own housing hypotheses, the shape
// classifiers its lamp squares, from labelled (generated) photographs; the
// classifier file has the classic file's format.
#pragma once

#include <cstddef>
#include <opencv2/core.hpp>
#include <random>
#include <vector>

#include "arguments.h"
#include "labels.h"
#include "tl/core/wide_detection.h"
#include "train_samples.h"

namespace tl {

// A hypothesis is a positive of its colour at IoU kWidePositiveOverlap or
// more with a light of that colour, a negative at IoU kWideNegativeOverlap
// or less with every light of its colour, yellow, unlit or unknown (a box on
// a light of the other colour is a negative); what lies between teaches
// nothing.
constexpr double kWidePositiveOverlap = 0.5;
constexpr double kWideNegativeOverlap = 0.3;

// What one photograph gives: every positive hypothesis, `negativesPerColour`
// negatives of each colour drawn at random, and for each light of a known
// shape the lamp square of its best-overlapping positive hypothesis.
struct WidePhotographSamples {
  std::vector<HousingSample> housings;
  std::vector<LampSample> lamps;
  std::size_t hypotheses = 0;
};

// Whether `hypothesis` is a positive (+1), a negative (-1) or neither (0)
// among the labelled `rows`.
int wideHypothesisLabel(const HousingHypothesis& hypothesis,
                        const std::vector<LabelledLight>& rows);

WidePhotographSamples collectWidePhotographSamples(const cv::Mat& image,
                                                   const std::vector<LabelledLight>& rows,
                                                   std::size_t negativesPerColour,
                                                   std::mt19937& random);

// The negatives of one photograph that `classifiers` accepts, the highest
// scores first, at most `perColour` of each colour.
std::vector<HousingSample> collectWideHardNegatives(const cv::Mat& image,
                                                    const std::vector<LabelledLight>& rows,
                                                    const ClassifierSet& classifiers,
                                                    std::size_t perColour);

// Trains as `arguments` say and writes the classifier file. Returns the
// exit status: 0, or 1 after a line on standard error saying what failed.
int runWideTraining(const TrainArguments& arguments);

}  // namespace tl
