// Training for the wide search (tl-train --search wide): the housing
// classifiers learn the wide search's own housing hypotheses, the shape
// classifiers its lamp squares, from labelled (generated) photographs; the
// classifier file has the classic file's format.
#pragma once

#include <cstddef>
#include <limits>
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
// Rounds of gathering the negatives the housing classifiers accept, unless
// --rounds says otherwise.
constexpr int kWideHardNegativeRounds = 3;

// What one photograph gives the housing classifiers: every positive
// hypothesis and `negativesPerColour` negatives of each colour drawn at
// random.
struct WidePhotographSamples {
  std::vector<HousingSample> housings;
  std::size_t hypotheses = 0;
};

// Whether `hypothesis` is a positive (+1), a negative (-1) or neither (0)
// among the labelled `rows`.
int wideHypothesisLabel(const HousingHypothesis& hypothesis,
                        const std::vector<LabelledLight>& rows);

// The housing samples of `image` from its `hypotheses` (findWideCandidates).
// With `nearMisses`, also every hypothesis that overlaps a red or green
// light of its colour above kWideNegativeOverlap but below
// kWidePositiveOverlap, when another fits that light, is a negative.
WidePhotographSamples collectWidePhotographSamples(const cv::Mat& image,
                                                   const std::vector<HousingHypothesis>& hypotheses,
                                                   const std::vector<LabelledLight>& rows,
                                                   std::size_t negativesPerColour,
                                                   std::mt19937& random, bool nearMisses = false);

// Copies of each lamp square that trains the shape classifiers: `copies`
// shifted and resized at random by up to `share` of its sides, then one
// scaled about its centre by each of `scales`. The search names the lamp of
// a light's best accepted hypothesis, whose square need not sit on the
// lamp as the best-fitting one's does; on real streets a misnamed lamp's
// square is often a spot well inside the lamp.
struct LampJitter {
  std::size_t copies = 0;
  double share = 0.0;
  std::vector<double> scales;
};

// The lamps of `image` that train the shape classifiers: for each light of
// a known shape (in label order) that a positive hypothesis fits, the lamp
// square of the one that fits it best (the first of equals), then its
// copies (`jitter`; the random ones drawn with `random`).
std::vector<LampSample> collectWideLampSamples(const cv::Mat& image,
                                               const std::vector<HousingHypothesis>& hypotheses,
                                               const std::vector<LabelledLight>& rows,
                                               const LampJitter& jitter, std::mt19937& random);

// The near misses to learn as negatives (tl-train --near-miss-negatives),
// as indices into `hypotheses`, each scored by `scores`: for each red or
// green light that a hypothesis of its colour fits (a positive), the
// accepted hypothesis of its colour that overlaps it above
// kWideNegativeOverlap but below kWidePositiveOverlap, and is no positive of
// another light, with the highest score, when that score beats every
// fitting one's. The search places a lamp's box by its accepted hypotheses'
// score-weighted vote, so such a box pulls it off the light: a false alarm
// and a missed light at once. Ascending, no repeats.
std::vector<std::size_t> nearMissNegatives(const std::vector<HousingHypothesis>& hypotheses,
                                           const std::vector<float>& scores,
                                           const std::vector<LabelledLight>& rows);

// The negatives of one photograph that `classifiers` accepts, the highest
// scores first, at most `perColour` of each colour. With `nearMisses`, also
// its nearMissNegatives() not yet in `nearMissesTaken` (the hypotheses'
// indices, ascending), which gains them.
std::vector<HousingSample> collectWideHardNegatives(const cv::Mat& image,
                                                    const std::vector<LabelledLight>& rows,
                                                    const ClassifierSet& classifiers,
                                                    std::size_t perColour, bool nearMisses = false,
                                                    std::vector<std::size_t>* nearMissesTaken = nullptr);

// The least precision the wide search keeps on the validation photographs
// (tl-train --search wide --validation DIR), and the most false greens a
// photograph it lets through there: its accept threshold is the lowest
// housing score at which the Detections above it are still this precise
// and name no more lights green falsely. A false alarm costs a user more
// than a missed light, a false green most, and real streets come out less
// precise than generated ones.
constexpr double kWideValidationPrecision = 0.9;
constexpr double kWideValidationFalseGreens = 0.05;
// Rows of lamps are then held to the same precision on their own: the bar
// of the file's row entry (rowAcceptBar) is the lowest score above the
// threshold at which the rows among those Detections are still
// kWideValidationPrecision precise, 0 when all of them are.

// One Detection of the wide search on a validation photograph: its housing
// score, whether it is a true one (its box on a light of its colour),
// whether it names a light green and whether it is a row of lamps.
struct ValidationDetection {
  float score;
  bool isTrue;
  bool green = false;
  bool row = false;
};

// The Detections of one validation photograph, each matched as tl-eval
// matches them at IoU 0.5; those on yellow, unlit or unknown lights are
// left out.
std::vector<ValidationDetection> validationDetections(const cv::Mat& image,
                                                      const std::vector<LabelledLight>& rows,
                                                      const ClassifierSet& classifiers);

// The housing score above which `detections` are at least `precision`
// precise, with at most `falseGreens` false ones named green, and the most
// true ones among them: halfway between the lowest score kept and the next
// one below, 0 when every Detection may be kept, and above the highest when
// none can be.
float acceptThreshold(std::vector<ValidationDetection> detections, double precision,
                      std::size_t falseGreens = std::numeric_limits<std::size_t>::max());

// Trains as `arguments` say and writes the classifier file; with
// --housings-from only the shape classifiers, every other entry of that
// file kept byte for byte. Returns the
// exit status: 0, or 1 after a line on standard error saying what failed.
int runWideTraining(const TrainArguments& arguments);

}  // namespace tl
