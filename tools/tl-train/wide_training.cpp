/*
 * Trains the classifiers of the wide search and writes them as one set. Each training photograph
 * is searched for hypotheses, which are labelled by their overlap with the labelled lights and
 * turned into housing and lamp samples. The housing classifiers are trained first, because the
 * hard negative rounds score hypotheses with them before each retraining; the shape classifiers
 * follow. Validation then moves the housing biases, so it has to come after the last housing
 * training. The parallel loops write only to slots of their own photograph, and the results are
 * merged in photograph order.
 */
#include "wide_training.h"

#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <opencv2/core.hpp>
#include <optional>

#include "evaluation.h"
#include "light_types.h"
#include "linear_training.h"
#include "opencv_single_threaded.h"
#include "trained_set_file.h"
#include "training_photograph.h"
#include "validation_photographs.h"
#include "output_path.h"
#include "tl/core/cascade.h"
#include "tl/core/classic_in_wide.h"
#include "tl/io/classifier_file.h"

namespace tl {
namespace {

// The best overlap of `box` with a light of `colour` (any light when none
// is given), and that light's index.
double bestOverlap(const cv::Rect& box, const std::vector<LabelledLight>& rows,
                   const char* colour, std::size_t* light = nullptr) {
  // Starting at zero with a strict comparison means that light is left untouched when nothing
  // overlaps, so the caller must initialise it. Of equal overlaps the first row wins. The index
  // counts all rows, those without a light included.
  double best = 0.0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (!hasLight(rows[i])) continue;
    if (colour != nullptr && rows[i].colour != colour) continue;
    const double overlap = intersectionOverUnion(box, rows[i].box);
    if (overlap > best) {
      best = overlap;
      if (light) *light = i;
    }
  }
  return best;
}

// Computes the housing features of one hypothesis and tags them with its lamp colour, which later
// picks the classifier that learns from the sample. The caller passes the same patches object for
// all hypotheses of one image.
HousingSample housingSample(const cv::Mat& image, const HousingHypothesis& hypothesis, int label,
                            HypothesisPatches& patches) {
  HousingSample sample;
  sample.lampColour = hypothesis.lampColour;
  sample.label = label;
  sample.features.reserve(kHousingFeatureLength);
  computeHypothesisHousingFeatures(image, hypothesis, patches, sample.features);
  return sample;
}

}  // namespace

std::vector<ValidationDetection> validationDetections(const cv::Mat& image,
                                                      const std::vector<LabelledLight>& rows,
                                                      const ClassifierSet& classifiers) {
  // The scores judged here come from the classifiers as passed in, so the threshold found from
  // them fits only that state of the biases.
  const PhotographDetections found = detectTrafficLightsWide(image, classifiers);
  std::vector<cv::Rect> lights;
  // Rows without a light are left out of lights, so a match's index is not a row index. If row 0
  // has no light and row 1 has one, match.light 0 means row 1, and lightRows leads back to it.
  std::vector<const LabelledLight*> lightRows;
  for (const LabelledLight& row : rows) {
    if (!hasLight(row)) continue;
    lights.push_back(row.box);
    lightRows.push_back(&row);
  }
  // -1: unmatched, else the matched light.
  std::vector<int> matched(found.detections.size(), -1);
  for (const LightMatch& match : matchDetections(lights, found.detections)) {
    matched[match.detection] = match.light;
  }
  std::vector<ValidationDetection> detections;
  for (std::size_t d = 0; d < found.detections.size(); ++d) {
    const std::string colour = colourOfLightType(found.detections[d].lightType);
    // An unmatched Detection stays false. So does one matched to a light of the other colour: a
    // green Detection on a red light counts as a false green.
    bool isTrue = false;
    if (matched[d] >= 0) {
      const std::string& labelled = lightRows[matched[d]]->colour;
      if (lampColourOfWord(labelled) < 0) continue;  // yellow, off or unknown: no count
      isTrue = labelled == colour;
    }
    // A row's box is wider than tall and a column's taller than wide: each
    // is the vote of boxes that run one way.
    const Detection& detection = found.detections[d];
    // housingScores runs parallel to detections, so both must be read with the same index d.
    detections.push_back({found.housingScores[d], isTrue,
                          colour == factsOf(LampColour::Green).word,
                          detection.width > detection.height});
  }
  return detections;
}

float acceptThreshold(std::vector<ValidationDetection> detections, double precision,
                      std::size_t falseGreens) {
  std::stable_sort(detections.begin(), detections.end(),
                   [](const ValidationDetection& a, const ValidationDetection& b) {
                     return a.score > b.score;
                   });
  // The most Detections, highest first, that keep the precision and the
  // false greens; a cut only between different scores. False greens only
  // grow as more are kept, so the first one too many ends the search.
  std::size_t kept = 0, trueCount = 0, falseGreenCount = 0;
  for (std::size_t i = 0; i < detections.size(); ++i) {
    trueCount += detections[i].isTrue ? 1 : 0;
    falseGreenCount += !detections[i].isTrue && detections[i].green ? 1 : 0;
    if (falseGreenCount > falseGreens) break;
    // Equal scores cannot be parted by a threshold, so a cut is considered only at the last of a
    // run of equals.
    const bool cut = i + 1 == detections.size() || detections[i + 1].score < detections[i].score;
    // Failing the precision does not end the search, since true Detections further down can raise
    // it again. With a precision of 0.75, true, false, true, true fails at 1 of 2 and 2 of 3 but
    // passes at 3 of 4.
    if (cut && static_cast<double>(trueCount) >= precision * static_cast<double>(i + 1)) {
      kept = i + 1;
    }
  }
  // An empty list also returns here, before front() below would read from it. Zero keeps
  // everything as long as the scores passed in are above zero.
  if (kept == detections.size()) return 0.0f;
  // No cut met the limits, so the threshold goes above the highest score and nothing is kept.
  if (kept == 0) return detections.front().score + 1.0f;
  return 0.5f * (detections[kept - 1].score + detections[kept].score);
}

// Gives 1 for a positive, -1 for a negative and 0 for a hypothesis to leave out of ordinary
// training. The positive test runs first, so a box that fits a light of its own colour stays
// positive whatever else it touches. A box of its own colour that overlaps too little for a
// positive but too much for background gets 0.
int wideHypothesisLabel(const HousingHypothesis& hypothesis,
                        const std::vector<LabelledLight>& rows) {
  const char* colour = factsOf(hypothesis.lampColour).word;
  if (bestOverlap(hypothesis.housingBox, rows, colour) >= kWidePositiveOverlap) return 1;
  // A box on a light of the other colour is a negative: accepted, it would
  // name the light wrongly. Yellow, unlit and unknown lights are no
  // background either way.
  for (const LabelledLight& row : rows) {
    if (!hasLight(row)) continue;
    const bool otherLit = row.colour != colour && lampColourOfWord(row.colour) >= 0;
    // Lights of the other lit colour are passed over here, so a red hypothesis lying fully on a
    // green light ends as -1, unless it also overlaps an unlit light or a red one by more than the
    // negative limit.
    if (!otherLit && intersectionOverUnion(hypothesis.housingBox, row.box) > kWideNegativeOverlap) {
      return 0;
    }
  }
  return -1;
}

// Takes every positive, a random draw of negatives for each colour, and on request the near
// misses. The random stream is used only for the negative draws, in colour order, so the same seed
// and hypotheses repeat the same choice.
WidePhotographSamples collectWidePhotographSamples(const cv::Mat& image,
                                                   const std::vector<HousingHypothesis>& hypotheses,
                                                   const std::vector<LabelledLight>& rows,
                                                   std::size_t negativesPerColour,
                                                   std::mt19937& random, bool nearMisses) {
  WidePhotographSamples samples;
  samples.hypotheses = hypotheses.size();
  HypothesisPatches patches;
  // Holds indices only: features are computed just for the negatives drawn, not for the whole
  // pool.
  std::vector<std::size_t> negatives[kLitColourCount];
  // The lights that a positive hypothesis of their colour fits.
  std::vector<char> fitted(rows.size(), 0);
  for (std::size_t h = 0; h < hypotheses.size(); ++h) {
    const HousingHypothesis& hypothesis = hypotheses[h];
    const int label = wideHypothesisLabel(hypothesis, rows);
    if (label > 0) {
      samples.housings.push_back(housingSample(image, hypothesis, 1, patches));
      // The label was positive, so some light of this colour overlaps the box and bestOverlap sets
      // the index.
      std::size_t light = 0;
      bestOverlap(hypothesis.housingBox, rows, factsOf(hypothesis.lampColour).word, &light);
      fitted[light] = 1;
    } else if (label < 0) {
      negatives[colourIndex(hypothesis.lampColour)].push_back(h);
    }
  }
  for (const std::vector<std::size_t>& pool : negatives) {
    // k is a position in the pool, and pool[k] is the hypothesis it stands for.
    for (const std::size_t k : chooseIndices(pool.size(), negativesPerColour, random)) {
      samples.housings.push_back(housingSample(image, hypotheses[pool[k]], -1, patches));
    }
  }
  // A second pass, because fitted is complete only after every hypothesis has been labelled. A
  // near miss is taken only beside a light that some better placed hypothesis fits; otherwise the
  // light would give the classifier negatives without a positive.
  for (std::size_t h = 0; nearMisses && h < hypotheses.size(); ++h) {
    const HousingHypothesis& hypothesis = hypotheses[h];
    if (wideHypothesisLabel(hypothesis, rows) != 0) continue;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (!fitted[i] || rows[i].colour != factsOf(hypothesis.lampColour).word) continue;
      const double overlap = intersectionOverUnion(hypothesis.housingBox, rows[i].box);
      if (overlap > kWideNegativeOverlap && overlap < kWidePositiveOverlap) {
        samples.housings.push_back(housingSample(image, hypothesis, -1, patches));
        // One light is enough: without the break, a hypothesis near two fitted lights would be
        // added twice.
        break;
      }
    }
  }
  return samples;
}

// Gives each light that has a positive hypothesis and a known shape word one lamp sample from its
// best hypothesis, then jitter.copies moved boxes and one box per scale. With 3 copies and 2
// scales that is 6 samples.
std::vector<LampSample> collectWideLampSamples(const cv::Mat& image,
                                               const std::vector<HousingHypothesis>& hypotheses,
                                               const std::vector<LabelledLight>& rows,
                                               const LampJitter& jitter, std::mt19937& random) {
  // Per light: the positive hypothesis that fits it best.
  std::vector<double> bestFit(rows.size(), 0.0);
  // These point into hypotheses, so that vector must not change while they are in use.
  std::vector<const HousingHypothesis*> bestOf(rows.size(), nullptr);
  for (const HousingHypothesis& hypothesis : hypotheses) {
    if (wideHypothesisLabel(hypothesis, rows) <= 0) continue;
    std::size_t light = 0;
    const double fit =
        bestOverlap(hypothesis.housingBox, rows, factsOf(hypothesis.lampColour).word, &light);
    // The strict comparison keeps the first of equally good hypotheses, which makes the choice
    // depend only on their order.
    if (fit > bestFit[light]) {
      bestFit[light] = fit;
      bestOf[light] = &hypothesis;
    }
  }
  std::vector<LampSample> lamps;
  HypothesisPatches patches;
  const auto addLamp = [&](Shape shape, const HousingHypothesis& hypothesis) {
    LampSample lamp;
    lamp.shape = shape;
    computeHypothesisLampFeatures(image, hypothesis, patches, lamp.features);
    lamps.push_back(std::move(lamp));
  };
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::optional<Shape> shape = shapeOfWord(rows[i].shape);
    // A light that no hypothesis fits has no lamp box to sample, and one without a known shape has
    // no label to learn.
    if (!bestOf[i] || !shape) continue;
    addLamp(*shape, *bestOf[i]);
    const cv::Rect& square = bestOf[i]->lampBox;
    // Only the lamp box of the copy changes. Each variant starts from square, the original box, so
    // the shifts do not add up from one copy to the next.
    HousingHypothesis copy = *bestOf[i];
    for (std::size_t j = 0; j < jitter.copies; ++j) {
      copy.lampBox = jitteredBox(square, jitter.share, random);
      addLamp(*shape, copy);
    }
    const double centreX = square.x + 0.5 * square.width, centreY = square.y + 0.5 * square.height;
    // Scales the box about its centre. A square at x 10 with width 8 has its centre at 14; scale
    // 1.5 gives side 12 and x 8. The side comes from the width alone and is at least 2 pixels, so
    // a small scale cannot produce an empty box. No random numbers are drawn here.
    for (const double scale : jitter.scales) {
      const double side = std::max(2.0, scale * square.width);
      copy.lampBox = cv::Rect(static_cast<int>(std::lround(centreX - 0.5 * side)),
                              static_cast<int>(std::lround(centreY - 0.5 * side)),
                              static_cast<int>(std::lround(side)),
                              static_cast<int>(std::lround(side)));
      addLamp(*shape, copy);
    }
  }
  return lamps;
}

// Finds, for each lit light, the highest scoring accepted box that overlaps it without fitting it,
// and returns its index if it outscores every box that does fit. With a best fitting score of 0.4,
// a near miss at 0.9 is chosen; with 1.2, none is. scores must hold a value for every hypothesis.
std::vector<std::size_t> nearMissNegatives(const std::vector<HousingHypothesis>& hypotheses,
                                           const std::vector<float>& scores,
                                           const std::vector<LabelledLight>& rows) {
  std::vector<std::size_t> chosen;
  for (const LabelledLight& light : rows) {
    if (!hasLight(light) || lampColourOfWord(light.colour) < 0) continue;
    bool fitted = false;
    float bestFit = 0.0f;  // the highest score of a hypothesis that fits the light
    std::optional<std::size_t> nearest;
    for (std::size_t h = 0; h < hypotheses.size(); ++h) {
      const HousingHypothesis& hypothesis = hypotheses[h];
      if (light.colour != factsOf(hypothesis.lampColour).word) continue;
      const double overlap = intersectionOverUnion(hypothesis.housingBox, light.box);
      if (overlap >= kWidePositiveOverlap) {
        // The first fitting score is taken as it is, since scores may be negative and the initial
        // zero would otherwise hide that.
        bestFit = fitted ? std::max(bestFit, scores[h]) : scores[h];
        fitted = true;
      } else if (overlap > kWideNegativeOverlap && acceptsHousing(scores[h]) &&
                 wideHypothesisLabel(hypothesis, rows) <= 0 &&
                 (!nearest || scores[h] > scores[*nearest])) {
        nearest = h;
      }
    }
    if (fitted && nearest && scores[*nearest] > bestFit) chosen.push_back(*nearest);
  }
  // Two lights close together can choose the same hypothesis, and unique removes only neighbouring
  // duplicates, hence the sort first.
  std::sort(chosen.begin(), chosen.end());
  chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());
  return chosen;
}

// Searches the image again with the current classifiers and returns the negatives they wrongly
// accept, highest scores first and at most perColour for each colour. Near misses come on top of
// that limit. nearMissesTaken carries the indices already learnt from one round to the next and
// must be sorted.
std::vector<HousingSample> collectWideHardNegatives(const cv::Mat& image,
                                                    const std::vector<LabelledLight>& rows,
                                                    const ClassifierSet& classifiers,
                                                    std::size_t perColour, bool nearMisses,
                                                    std::vector<std::size_t>* nearMissesTaken) {
  const WideCandidates candidates = findWideCandidates(image);
  HypothesisPatches patches;
  struct Scored {
    float score;
    HousingSample sample;
  };
  std::vector<Scored> accepted[kLitColourCount];
  // Near misses are chosen by every hypothesis's score, the fitting ones'
  // included; without them only the negatives need scoring.
  std::vector<float> scores(nearMisses ? candidates.hypotheses.size() : 0);
  for (std::size_t h = 0; h < candidates.hypotheses.size(); ++h) {
    const HousingHypothesis& hypothesis = candidates.hypotheses[h];
    const bool negative = wideHypothesisLabel(hypothesis, rows) < 0;
    if (!negative && !nearMisses) continue;
    // The label -1 is provisional: positives and left-out hypotheses pass through here only for
    // their score, and their samples are dropped.
    HousingSample sample = housingSample(image, hypothesis, -1, patches);
    const float score = linearScore(housingRoleOf(hypothesis.lampColour), sample.features, classifiers);
    if (nearMisses) scores[h] = score;
    if (negative && acceptsHousing(score)) {
      accepted[colourIndex(hypothesis.lampColour)].push_back({score, std::move(sample)});
    }
  }
  std::vector<HousingSample> hard;
  for (std::vector<Scored>& colour : accepted) {
    // Being stable, the sort keeps hypothesis order among equal scores, so the cut at perColour is
    // repeatable.
    std::stable_sort(colour.begin(), colour.end(),
                     [](const Scored& a, const Scored& b) { return a.score > b.score; });
    for (std::size_t i = 0; i < colour.size() && i < perColour; ++i) {
      hard.push_back(std::move(colour[i].sample));
    }
  }
  if (!nearMisses) return hard;
  // Only the near misses' indices are kept between rounds, so each is
  // learnt once.
  std::vector<std::size_t> forThisRound;
  // A caller that passes no list gets a local one, which is forgotten on return.
  std::vector<std::size_t>& taken = nearMissesTaken ? *nearMissesTaken : forThisRound;
  // A near miss overlaps a light of its own colour beyond the negative limit, so its label is 0
  // and it cannot repeat one of the negatives gathered above.
  for (const std::size_t h : nearMissNegatives(candidates.hypotheses, scores, rows)) {
    if (std::binary_search(taken.begin(), taken.end(), h)) continue;
    // Inserting at the upper bound keeps the list sorted, as the binary search needs. The indices
    // carry over between rounds only while findWideCandidates gives the same hypotheses in the
    // same order for an image.
    taken.insert(std::upper_bound(taken.begin(), taken.end(), h), h);
    hard.push_back(housingSample(image, candidates.hypotheses[h], -1, patches));
  }
  return hard;
}


namespace {

// What a threshold keeps of validation Detections.
struct Kept {
  std::size_t detections = 0, trueOnes = 0, falseGreens = 0;
};

Kept keptAbove(const std::vector<ValidationDetection>& detections, float threshold) {
  Kept kept;
  for (const ValidationDetection& d : detections) {
    // A score equal to the threshold is not kept.
    if (!(d.score > threshold)) continue;
    ++kept.detections;
    kept.trueOnes += d.isTrue ? 1 : 0;
    kept.falseGreens += !d.isTrue && d.green ? 1 : 0;
  }
  return kept;
}

// Runs the wide search over the validation photographs, moves the housing
// classifiers' biases so that it accepts only above the threshold that
// keeps kWideValidationPrecision and kWideValidationFalseGreens there, and
// adds the rows' bar at the same precision. False when none can be read.
bool shiftToValidationPrecision(const std::string& folder,
                                const std::vector<PhotographLabels>& photographs,
                                ClassifierSet& classifiers) {
  const long count = static_cast<long>(photographs.size());
  // One slot per photograph lets the threads write without locking, and merging the slots in index
  // order makes the result independent of the schedule.
  std::vector<std::vector<ValidationDetection>> found(photographs.size());
  // Empty for a photograph that was read, else why it was not.
  std::vector<std::string> problems(photographs.size());
#pragma omp parallel for schedule(dynamic, 1)
  for (long i = 0; i < count; ++i) {
    const std::string path = (std::filesystem::path(folder) / photographs[i].file).string();
    const cv::Mat image = readTrainingPhotograph(path, problems[i]);
    if (image.empty()) {
      // The loop below tells read photographs from unread ones by this text alone, so an empty
      // image must leave a reason.
      if (problems[i].empty()) problems[i] = "not read";
      continue;
    }
    found[i] = validationDetections(image, photographs[i].rows, classifiers);
  }
  std::vector<ValidationDetection> all;
  std::size_t readCount = 0;
  for (long i = 0; i < count; ++i) {
    if (!problems[i].empty()) {
      std::fprintf(stderr, "tl-train: cannot read validation photograph %s: %s\n",
                   photographs[i].file.c_str(), problems[i].c_str());
      continue;
    }
    ++readCount;
    all.insert(all.end(), found[i].begin(), found[i].end());
  }
  if (readCount == 0) {
    std::fputs("tl-train: no validation photograph could be read\n", stderr);
    return false;
  }
  // The allowance grows with the photographs actually read, and the cast drops the fraction: a
  // rate of 0.05 over 50 photographs would give 2.5, hence 2.
  const auto falseGreens =
      static_cast<std::size_t>(kWideValidationFalseGreens * static_cast<double>(readCount));
  const float threshold = acceptThreshold(all, kWideValidationPrecision, falseGreens);
  const Kept kept = keptAbove(all, threshold);
  const auto trueCount = static_cast<std::size_t>(std::count_if(
      all.begin(), all.end(), [](const ValidationDetection& d) { return d.isTrue; }));
  std::fprintf(stderr,
               "validation: %zu Detections, %zu true; accept threshold %.4f keeps %zu, %zu true, "
               "%zu false greens (at most %zu)\n",
               all.size(), trueCount, threshold, kept.detections, kept.trueOnes, kept.falseGreens,
               falseGreens);
  // Lowering each bias by the threshold moves the cut to zero: with a threshold of 1.5, a score of
  // 2.0 becomes 0.5. The shape classifiers are not touched.
  for (int k = 0; k < kHousingClassifiers; ++k) classifiers.biases[k] -= threshold;

  // The rows among the Detections kept, scored as the moved biases score
  // them.
  std::vector<ValidationDetection> rows;
  for (const ValidationDetection& d : all) {
    if (d.row && d.score > threshold) rows.push_back({d.score - threshold, d.isTrue, d.green, true});
  }
  // If all rows already meet the precision, the bar is 0, and since their moved scores are above
  // zero all of them stay.
  const float rowBar = acceptThreshold(rows, kWideValidationPrecision);
  const Kept rowsKept = keptAbove(rows, rowBar);
  std::fprintf(stderr, "validation: %zu rows of lamps kept, bar %.4f for rows keeps %zu, %zu true\n",
               rows.size(), rowBar, rowsKept.detections, rowsKept.trueOnes);
  classifiers.count = kWideRowBarEntry + 1;
  // The bar is stored as an entry with only a bias. New entries get length 0 and no weights;
  // entries up to the bar's keep their contents, and any beyond it are cut off.
  classifiers.lengths.resize(kWideRowBarEntry + 1, 0);
  classifiers.biases.resize(kWideRowBarEntry + 1, 0.0f);
  classifiers.weights.resize(kWideRowBarEntry + 1);
  classifiers.biases[kWideRowBarEntry] = rowBar;
  return true;
}

}  // namespace

// Returns 2 if the output path is one of the inputs, 1 for the other failures found here, and
// otherwise the result of writeTrainedSet. Paths and input files are checked before the slow
// sampling starts.
int runWideTraining(const TrainArguments& arguments) {
  const auto start = std::chrono::steady_clock::now();
  const std::string labelsPath = arguments.dataFolder + "/" + kLabelsFileName;
  std::vector<LabelledLight> rows;
  std::string error;
  if (!readLabelsFile(labelsPath, rows, error)) {
    std::fprintf(stderr, "tl-train: %s\n", error.c_str());
    return 1;
  }
  // Every file this run reads from the data folder or as a classifier set is listed, so that --out
  // cannot overwrite one of them.
  std::vector<std::string> inputs = {labelsPath};
  const bool shapesOnly = !arguments.housingsFrom.empty();
  if (shapesOnly) inputs.push_back(arguments.housingsFrom);
  if (!arguments.classicFrom.empty()) inputs.push_back(arguments.classicFrom);
  for (const LabelledLight& row : rows) inputs.push_back(arguments.dataFolder + "/" + row.file);
  if (!checkNotAnInput("--out", arguments.outputPath, inputs, error)) {
    std::fprintf(stderr, "tl-train: %s\n", error.c_str());
    return 2;
  }
  if (!checkOutputPath(arguments.outputPath, error)) {
    std::fprintf(stderr, "tl-train: %s\n", error.c_str());
    return 1;
  }
  // Read before the work, so that the sampling does not end in a file that
  // cannot be used. Its housing classifiers, their biases (moved by its
  // validation) and any entry after the five stay as they are.
  ClassifierSet kept;
  if (shapesOnly && !readKeptClassifiers(arguments.housingsFrom, kept)) return 1;
  ClassifierSet classic;
  if (!arguments.classicFrom.empty() &&
      !readKeptClassifiers(arguments.classicFrom, classic, "--classic-from")) {
    return 1;
  }
  std::vector<PhotographLabels> validationPhotographs;
  if (!arguments.validationFolder.empty() &&
      !readValidationPhotographs(arguments.validationFolder, validationPhotographs)) {
    return 1;
  }
  const std::vector<PhotographLabels> photographs = groupByPhotograph(rows);
  const long count = static_cast<long>(photographs.size());
  std::fprintf(stderr, "tl-train: %zu photographs listed in %s (wide search)\n",
               photographs.size(), labelsPath.c_str());

  // Lives until the function returns, so it spans the sampling, the hard negative rounds and the
  // validation.
  const OpenCvSingleThreaded openCvSingleThreaded;
  const auto imageOf = [&](long i, std::string& problem) {
    const std::string path = (std::filesystem::path(arguments.dataFolder) / photographs[i].file).string();
    return readTrainingPhotograph(path, problem);
  };
  std::vector<WidePhotographSamples> collected(photographs.size());
  std::vector<std::vector<LampSample>> lamps(photographs.size());
  const LampJitter lampJitter{arguments.lampJitters.value_or(0), arguments.lampJitter,
                              arguments.lampScales};
  // Chars rather than bools, because vector<bool> packs its elements into shared words, and
  // threads writing to neighbouring photographs would then race.
  std::vector<char> unreadable(photographs.size(), 0);
  // Why each unreadable photograph could not be read, told after the loop
  // in the photographs' order.
  std::vector<std::string> problems(photographs.size());
#pragma omp parallel for schedule(dynamic, 1)
  for (long i = 0; i < count; ++i) {
    const cv::Mat image = imageOf(i, problems[i]);
    if (image.empty()) {
      unreadable[i] = 1;
      continue;
    }
    const WideCandidates candidates = findWideCandidates(image);
    if (!shapesOnly) {
      // Seeding from the photograph's index gives each one its own stream, so the samples do not
      // depend on which thread takes it or when.
      std::seed_seq seeds{arguments.seed, static_cast<unsigned>(i)};
      std::mt19937 random(seeds);
      collected[i] = collectWidePhotographSamples(
          image, candidates.hypotheses, photographs[i].rows, arguments.negativesPerColour, random,
          arguments.nearMissNegatives == NearMissNegatives::Sampled);
    }
    // A stream of its own, so that the lamps are the same whether or not
    // the housings are trained too.
    std::seed_seq lampSeeds{arguments.seed, static_cast<unsigned>(i), 1u};
    std::mt19937 lampRandom(lampSeeds);
    lamps[i] = collectWideLampSamples(image, candidates.hypotheses, photographs[i].rows,
                                      lampJitter, lampRandom);
    // Set after the assignment above, which replaces the whole struct, and needed on its own when
    // only shapes are trained.
    collected[i].hypotheses = candidates.hypotheses.size();
  }
  std::size_t readCount = 0, hypotheses = 0;
  for (long i = 0; i < count; ++i) {
    if (unreadable[i]) {
      std::fprintf(stderr, "tl-train: cannot read photograph %s: %s\n", photographs[i].file.c_str(),
                   problems[i].c_str());
    } else {
      ++readCount;
      hypotheses += collected[i].hypotheses;
    }
  }
  if (readCount == 0) {
    std::fputs("tl-train: no photograph could be read\n", stderr);
    return 1;
  }
  std::fprintf(stderr, "%zu photographs read, %zu hypotheses (%.1f s)\n", readCount, hypotheses,
               secondsSince(start));

  ClassifierSet classifiers;
  classifiers.count = kClassifierRoles;
  classifiers.lengths = classifierLengths();
  classifiers.biases.assign(kClassifierRoles, 0.0f);
  classifiers.weights.resize(kClassifierRoles);
  LinearTrainingOptions options;
  options.seed = arguments.seed;
  // One C: cross-validating a grid over this many samples costs more than
  // it tells, and real streets differ from the generated ones more than
  // neighbouring choices of C differ.
  options.costs = {0.01};
  // Grows over the rounds: each round appends to a photograph's list and nothing is removed, so an
  // ordinary negative that is still accepted later is added again.
  std::vector<std::vector<HousingSample>> hard(photographs.size());
  std::vector<std::vector<std::size_t>> nearMissesTaken(photographs.size());
  const auto housingSets = [&]() {
    std::vector<LabelledSamples> sets(kHousingClassifiers);
    for (std::size_t p = 0; p < collected.size(); ++p) {
      for (const HousingSample& s : collected[p].housings) {
        sets[housingRoleOf(s.lampColour)].add(s.features, s.label, p);
      }
      for (const HousingSample& s : hard[p]) {
        sets[housingRoleOf(s.lampColour)].add(s.features, s.label, p);
      }
    }
    return sets;
  };
  // Trains every housing classifier anew on the first samples plus all hard negatives so far, and
  // replaces its weights and bias. A failure stops at once, and the callers then end the run
  // without writing a file.
  const auto trainHousings = [&]() {
    const std::vector<LabelledSamples> sets = housingSets();
    for (int k = 0; k < kHousingClassifiers; ++k) {
      std::fprintf(stderr, "training classifier %d (%s): %zu positives, %zu negatives (%.1f s)\n",
                   k, kClassifierRoleNames[k], sets[k].positives, sets[k].negatives(),
                   secondsSince(start));
      const LinearModel model = trainLinearModel(sets[k], kHousingFeatureLength, options);
      if (!model.failure.empty()) {
        std::fprintf(stderr, "tl-train: classifier %d cannot be trained: %s\n", k,
                     model.failure.c_str());
        return false;
      }
      classifiers.weights[k] = model.weights;
      classifiers.biases[k] = model.bias;
    }
    return true;
  };
  if (shapesOnly) {
    // Replaces the blank set whole; the shape training below then overwrites only the shape
    // entries.
    classifiers = kept;
    std::fprintf(stderr, "housing classifiers and every entry but the shapes kept from %s\n",
                 arguments.housingsFrom.c_str());
  } else if (!trainHousings()) {
    return 1;
  }
  // A lamp with any accepted hypothesis is a Detection, so each background
  // box accepted by mistake is a false alarm: gather those the housing
  // classifiers accept and train again, a few times.
  const int rounds = arguments.rounds.value_or(kWideHardNegativeRounds);
  for (int round = 0; round < rounds && arguments.hardNegativesPerColour > 0 && !shapesOnly;
       ++round) {
    std::size_t added = 0, nearMisses = 0;
#pragma omp parallel for schedule(dynamic, 1) reduction(+ : added, nearMisses)
    // The classifiers are only read inside this loop and retrained after it, so all photographs of
    // a round are judged by the same ones. Images are read again instead of being held in memory
    // between rounds.
    for (long i = 0; i < count; ++i) {
      if (unreadable[i]) continue;
      std::string problem;
      const cv::Mat image = imageOf(i, problem);
      const std::size_t before = nearMissesTaken[i].size();
      std::vector<HousingSample> more =
          collectWideHardNegatives(image, photographs[i].rows, classifiers,
                                   arguments.hardNegativesPerColour,
                                   arguments.nearMissNegatives == NearMissNegatives::Mined,
                                   &nearMissesTaken[i]);
      added += more.size();
      // The list only grows, so the difference in size is the number of near misses this round
      // added.
      nearMisses += nearMissesTaken[i].size() - before;
      for (HousingSample& s : more) hard[i].push_back(std::move(s));
    }
    if (arguments.nearMissNegatives == NearMissNegatives::Mined) {
      std::fprintf(stderr, "round %d: %zu hard negative hypotheses added, %zu of them near misses (%.1f s)\n",
                   round + 1, added, nearMisses, secondsSince(start));
    } else {
      std::fprintf(stderr, "round %d: %zu hard negative hypotheses added (%.1f s)\n", round + 1,
                   added, secondsSince(start));
    }
    if (!trainHousings()) return 1;
  }

  // Indexed by role like the classifier set, so the entries before RoundLamp stay empty.
  std::vector<LabelledSamples> shapeSets(kClassifierRoles);
  for (std::size_t p = 0; p < lamps.size(); ++p) {
    for (const LampSample& lamp : lamps[p]) {
      for (int k = ClassifierRole::RoundLamp; k < kClassifierRoles; ++k) {
        const int label = shapeClassifierLabel(k, lamp.shape);
        // Label 0 leaves the lamp out of this classifier; the same lamp can still serve another
        // one.
        if (label != 0) shapeSets[k].add(lamp.features, label, p);
      }
    }
  }
  for (int k = ClassifierRole::RoundLamp; k < kClassifierRoles; ++k) {
    std::fprintf(stderr, "training classifier %d (%s): %zu positives, %zu negatives (%.1f s)\n", k,
                 kClassifierRoleNames[k], shapeSets[k].positives, shapeSets[k].negatives(),
                 secondsSince(start));
    const LinearModel model = trainLinearModel(shapeSets[k], kLampFeatureLength, options);
    if (!model.failure.empty()) {
      std::fprintf(stderr, "tl-train: classifier %d cannot be trained: %s\n", k,
                   model.failure.c_str());
      return 1;
    }
    classifiers.lengths[k] = kLampFeatureLength;
    classifiers.weights[k] = model.weights;
    classifiers.biases[k] = model.bias;
  }
  // Comes after all training, since a retrained housing classifier would lose its moved bias.
  if (!validationPhotographs.empty()) {
    if (!shiftToValidationPrecision(arguments.validationFolder, validationPhotographs, classifiers)) {
      return 1;
    }
    std::fprintf(stderr, "accept threshold chosen on the validation photographs (%.1f s)\n",
                 secondsSince(start));
  }
  // Follows the validation step, which resizes the set to end at the row bar.
  if (!arguments.classicFrom.empty()) {
    carryClassicPart(classifiers, classic);
    std::fprintf(stderr, "the classic search's classifiers carried from %s\n",
                 arguments.classicFrom.c_str());
  }
  return writeTrainedSet(classifiers, arguments.outputPath, start);
}

}  // namespace tl
