/*
 * Cuts labelled photographs into housing and lamp feature vectors for training, and measures how
 * rival housing classifiers would do on them. Three entry points segment a photograph into
 * Candidates and walk their scale steps through forEachScaleStep, which matches each step's
 * housing box against the labelled lights. collectPhotographSamples must come first: it numbers
 * the negatives of each colour in walk order and records which it kept. mineHardNegatives repeats
 * the walk with the same photograph, lights and rules, and relies on those numbers to skip what is
 * already in the samples.
 */
#include "train_samples.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>

#include "evaluation.h"
#include "light_types.h"
#include "tl/core/cascade.h"
#include "tl/core/colour_segmentation.h"
#include "tl/core/verification.h"

namespace tl {
namespace {

// Uniform integer in [0, bound) from raw 32-bit draws. Written out because
// the standard distributions may differ between library implementations,
// and the chosen samples must not.
std::uint32_t drawBelow(std::uint32_t bound, std::mt19937& random) {
  const std::uint64_t range = std::uint64_t{1} << 32;
  // The largest multiple of bound that fits in the 32-bit range; draws at or above it are thrown
  // away, since they would favour the small remainders. For bound 129, 2^32 leaves remainder 16,
  // so the top 16 values are redrawn. The bound must not be 0.
  const std::uint64_t limit = range - range % bound;
  std::uint64_t value;
  do {
    value = random();
  } while (value >= limit);
  return static_cast<std::uint32_t>(value % bound);
}

}  // namespace

// Decides what a housing box teaches. Positive needs enough overlap with a light of the
// Candidate's own colour, while Negative needs little overlap with the lights of every colour. A
// box lying well on a light of another colour is therefore Ignored, not Negative. Entries without
// a light are passed over.
HousingMatch matchHousing(const cv::Rect& housingBox, LampColour lampColour,
                          const std::vector<LabelledLight>& lights, const SamplingRules& rules) {
  HousingMatch match;
  // Starts below 0 so that the first light of the own colour is recorded even at overlap 0. Later
  // lights must be strictly better, so the first of equals stays.
  double bestOwnColour = -1.0;
  double bestAny = 0.0;
  for (std::size_t i = 0; i < lights.size(); ++i) {
    if (!hasLight(lights[i])) continue;
    const double overlap = intersectionOverUnion(housingBox, lights[i].box);
    bestAny = std::max(bestAny, overlap);
    if (lampColourOfWord(lights[i].colour) == colourIndex(lampColour) && overlap > bestOwnColour) {
      bestOwnColour = overlap;
      match.light = static_cast<int>(i);
    }
  }
  // Kept whatever the role turns out to be: lamp samples and the size test of fallsShort need the
  // nearest own-colour light of steps that are not Positive too.
  if (match.light >= 0) {
    match.ownColourLight = match.light;
    match.ownColourOverlap = bestOwnColour;
  }
  if (bestOwnColour >= rules.positiveOverlap) {
    match.role = HousingRole::Positive;
    return match;
  }
  // Only a Positive match names a light here; the other roles leave the best own-colour light in
  // ownColourLight alone.
  match.light = -1;
  match.role = bestAny <= rules.negativeOverlap ? HousingRole::Negative : HousingRole::Ignored;
  return match;
}

// Gives the side a lamp shape takes in one shape classifier: 1, -1, or 0 when it belongs to
// neither. The questions narrow step by step: round against the rest, then left arrow against the
// other arrows, then up arrow against right arrow. A left arrow is thus -1, 1 and 0 for the three
// roles in that order.
int shapeClassifierLabel(int role, Shape shape) {
  switch (role) {
    case ClassifierRole::RoundLamp:
      return shape == Shape::Round ? 1 : -1;
    case ClassifierRole::LeftArrowLamp:
      if (shape == Shape::Round) return 0;
      return shape == Shape::LeftArrow ? 1 : -1;
    case ClassifierRole::UpArrowLamp:
      if (shape == Shape::UpArrow) return 1;
      return shape == Shape::RightArrow ? -1 : 0;
    default:
      return 0;
  }
}

// Picks `count` distinct indices below `size`, in ascending order, which the binary searches in
// mineHardNegatives depend on. When everything is kept, no random number is drawn.
std::vector<std::size_t> chooseIndices(std::size_t size, std::size_t count, std::mt19937& random) {
  std::vector<std::size_t> indices(size);
  std::iota(indices.begin(), indices.end(), std::size_t{0});
  if (count >= size) return indices;
  // Partial Fisher-Yates: the first `count` places end up a uniform choice.
  for (std::size_t i = 0; i < count; ++i) {
    // The remaining places number size - i, at least 1 here because i < count < size, so drawBelow
    // never gets a bound of 0.
    const std::size_t j = i + drawBelow(static_cast<std::uint32_t>(size - i), random);
    std::swap(indices[i], indices[j]);
  }
  indices.resize(count);
  std::sort(indices.begin(), indices.end());
  return indices;
}

// Resizes the box about its centre, then shifts it, each by up to `share` of the matching side.
// The four draws come in the order width, height, x, y; changing that order changes the samples a
// seed produces.
cv::Rect jitteredBox(const cv::Rect& box, double share, std::mt19937& random) {
  // Steps of a 1/64 of the share, drawn uniformly from -64 to 64.
  const auto draw = [&](double extent) {
    const double unit = (static_cast<double>(drawBelow(129, random)) - 64.0) / 64.0;
    return unit * share * extent;
  };
  const double w = box.width, h = box.height;
  const int width = std::max(2, static_cast<int>(std::lround(w + draw(w))));
  const int height = std::max(2, static_cast<int>(std::lround(h + draw(h))));
  // Half the change in width is given back to x so that resizing alone keeps the centre. A box at
  // x 100 and 20 wide that grows to 21 and draws a shift of -2 lands at 100 - 0.5 - 2 = 97.5,
  // rounded to 98.
  const int x = static_cast<int>(std::lround(box.x + (w - width) / 2.0 + draw(w)));
  const int y = static_cast<int>(std::lround(box.y + (h - height) / 2.0 + draw(h)));
  return cv::Rect(x, y, width, height);
}

namespace {

// The trainer reads a fixed number of values from each sample without checking its length, so
// vectors of another size must not get through.
bool hasExpectedLengths(const ScaleStep& step) {
  return step.housingFeatures.size() == static_cast<std::size_t>(kHousingFeatureLength) &&
         step.lampFeatures.size() == static_cast<std::size_t>(kLampFeatureLength);
}

// Calls visit(candidate, step, match) for every scale step of every
// Candidate of `photograph`, in Candidate order, then in the order of the
// verification scales. Returns the number of steps left out for features
// of unexpected length.
template <class Visit>
std::size_t forEachScaleStep(const cv::Mat& photograph, const std::vector<Candidate>& candidates,
                             const std::vector<LabelledLight>& lights, const SamplingRules& rules,
                             Visit visit) {
  std::size_t badSteps = 0;
  ScaleStep step;  // reused: it keeps its patch and region storage
  for (const Candidate& candidate : candidates) {
    // The visitors use the colour as an index into arrays of kLitColourCount entries.
    if (!isLitColour(candidate.lampColour)) {
      continue;
    }
    for (const float scale : verificationScales) {
      // A step that cannot be computed is skipped without being counted as bad, and gets no number
      // in mineHardNegatives.
      if (!computeScaleStep(photograph, candidate, scale, step)) continue;
      if (!hasExpectedLengths(step)) {
        ++badSteps;
        continue;
      }
      // The step is overwritten by the next one, so a visitor has to copy the features it wants to
      // keep.
      visit(candidate, step, matchHousing(step.housingBox, candidate.lampColour, lights, rules));
    }
  }
  return badSteps;
}

// Whether a step's housing box, matched as `match`, falls short of a light
// in the way SamplingRules::scaleNegativeSize asks for.
bool fallsShort(const cv::Rect& housingBox, const HousingMatch& match,
                const std::vector<LabelledLight>& lights, const SamplingRules& rules) {
  if (match.role != HousingRole::Ignored) return false;
  if (rules.scaleNegativeSize == ScaleNegativeSize::All) return true;
  if (match.ownColourLight < 0) return false;
  // Equal areas count as not smaller. A box of 20 by 60 (1200) on a light of 30 by 80 (2400)
  // passes for Smaller only.
  const bool smaller = housingBox.area() < lights[match.ownColourLight].box.area();
  return smaller == (rules.scaleNegativeSize == ScaleNegativeSize::Smaller);
}

// A Candidate whose box is `lampBox` shifted and resized by up to `share`
// of its sides.
Candidate jitteredLamp(LampColour lampColour, const cv::Rect& lampBox, double share,
                       std::mt19937& random) {
  const cv::Rect box = jitteredBox(lampBox, share, random);
  return Candidate{lampColour, box.x, box.y, box.width, box.height};
}

}  // namespace

// Gathers the samples of one photograph in a single walk. Positives and their moved copies are
// stored as they are met, followed by the chosen negatives colour by colour and then the scale
// negatives. All draws come from `random` in walk order, so the same generator state gives the
// same samples.
PhotographSamples collectPhotographSamples(const cv::Mat& photograph,
                                           const std::vector<LabelledLight>& lights,
                                           const SamplingRules& rules, std::mt19937& random) {
  PhotographSamples samples;
  std::vector<Candidate> candidates;
  segmentLampColours(photograph, candidates);
  samples.candidates = candidates.size();

  // Negatives are gathered per colour first, so the ones kept can be chosen
  // among all of the photograph's.
  std::vector<HousingSample> negatives[kLitColourCount];
  // The steps of the current Candidate that fall short of a light, kept
  // once one of its steps turns out positive.
  std::vector<HousingSample> wrongScale, shortSteps;
  // Candidates are told apart by address, which works because the vector does not change during
  // the walk. A new address closes the Candidate before it.
  const Candidate* current = nullptr;
  bool reaches = false;
  const auto endCandidate = [&] {
    if (reaches) {
      for (HousingSample& s : shortSteps) wrongScale.push_back(std::move(s));
    }
    shortSteps.clear();
    reaches = false;
  };
  // Separate from the walk's own step, which is still being read while the copies are computed.
  ScaleStep jittered;
  samples.badSteps = forEachScaleStep(
      photograph, candidates, lights, rules,
      [&](const Candidate& candidate, const ScaleStep& step, const HousingMatch& match) {
        if (&candidate != current) {
          endCandidate();
          current = &candidate;
        }
        if (samplesScaleNegatives(rules.scaleNegatives)) {
          // With Anywhere the Candidate counts as reaching a light from its first step, so its
          // short steps are kept even if none is positive.
          reaches = reaches || match.role == HousingRole::Positive ||
                    rules.scaleNegatives == ScaleNegatives::Anywhere;
          if (fallsShort(step.housingBox, match, lights, rules)) {
            shortSteps.push_back({candidate.lampColour, -1, step.housingFeatures});
          }
        }
        if (match.role == HousingRole::Positive) {
          samples.housings.push_back({candidate.lampColour, 1, step.housingFeatures});
          for (std::size_t j = 0; j < rules.housingJitters; ++j) {
            const Candidate moved =
                jitteredLamp(candidate.lampColour, step.lampBox, rules.housingJitter, random);
            // The moved box starts from this step's lampBox, so it is computed at scale 1 and not
            // at the step's scale again.
            if (!computeScaleStep(photograph, moved, 1.0f, jittered) ||
                !hasExpectedLengths(jittered)) {
              continue;
            }
            const HousingMatch still =
                matchHousing(jittered.housingBox, candidate.lampColour, lights, rules);
            // Moving can cost the box its overlap, so the copy is matched afresh and dropped
            // unless still Positive. Dropped copies are not replaced: housingJitters is an upper
            // limit.
            if (still.role == HousingRole::Positive) {
              samples.housings.push_back({candidate.lampColour, 1, jittered.housingFeatures});
            }
          }
        }
        // Independent of the housing's role, so an Ignored step can still give a lamp sample. The
        // test against 0 matters when lampOverlap is 0, because matchHousing also records a light
        // the box does not touch.
        const bool onLight = match.ownColourLight >= 0 && match.ownColourOverlap > 0.0 &&
                             match.ownColourOverlap >= rules.lampOverlap;
        const std::optional<Shape> shape =
            onLight ? shapeOfWord(lights[match.ownColourLight].shape) : std::nullopt;
        if (shape) {
          samples.lamps.push_back({*shape, step.lampFeatures});
          for (std::size_t j = 0; j < rules.lampJitters; ++j) {
            const Candidate moved =
                jitteredLamp(candidate.lampColour, step.lampBox, rules.lampJitter, random);
            // Unlike housing copies, lamp copies keep their shape without being matched again.
            if (computeScaleStep(photograph, moved, 1.0f, jittered) && hasExpectedLengths(jittered)) {
              samples.lamps.push_back({*shape, jittered.lampFeatures});
            }
          }
        }
        // The position in this list is the number mineHardNegatives later gives the same step, so
        // both must count Negative steps of a colour in the same way.
        if (match.role == HousingRole::Negative) {
          negatives[colourIndex(candidate.lampColour)].push_back(
              {candidate.lampColour, -1, step.housingFeatures});
        }
      });

  for (int colour = 0; colour < kLitColourCount; ++colour) {
    samples.negativesFound += negatives[colour].size();
    samples.keptNegatives[colour] =
        chooseIndices(negatives[colour].size(), rules.negativesPerColour, random);
    for (const std::size_t i : samples.keptNegatives[colour]) {
      samples.housings.push_back(std::move(negatives[colour][i]));
    }
  }
  // Closes the last Candidate, which no following one does; its short steps would otherwise be
  // missing from wrongScale.
  endCandidate();
  samples.scaleNegatives = wrongScale.size();
  for (HousingSample& s : wrongScale) samples.housings.push_back(std::move(s));
  return samples;
}

// Adds to `samples` the negatives that the current classifiers wrongly accept, and returns how
// many were added. Because it also records what it took, it can be run again after retraining
// without adding a step twice.
std::size_t mineHardNegatives(const cv::Mat& photograph, const std::vector<LabelledLight>& lights,
                              const SamplingRules& rules, const HardNegativeSearch& search,
                              PhotographSamples& samples) {
  std::vector<Candidate> candidates;
  segmentLampColours(photograph, candidates);

  struct Hard {
    std::size_t index;  // among the photograph's negatives of its colour
    float score;
    FeatureVector features;
  };
  std::vector<Hard> hard[kLitColourCount];
  std::size_t found[kLitColourCount] = {};
  // The Candidate whose steps are being visited, and whether the cascade
  // would already have stopped at one of its earlier steps.
  const Candidate* current = nullptr;
  bool stopped = false;
  // With ScaleNegatives::Mined: whether the current Candidate reaches a
  // light, and its first accepted step when that falls short of one.
  bool reaches = false;
  struct Short {
    std::size_t step;
    LampColour lampColour;
    FeatureVector features;
  };
  std::optional<Short> firstShort;
  std::vector<Short> wrongScale;
  const auto endCandidate = [&] {
    // Steps taken in an earlier round are already among the samples and are left out.
    if (reaches && firstShort &&
        !std::binary_search(samples.scaleNegativeSteps.begin(), samples.scaleNegativeSteps.end(),
                            firstShort->step)) {
      wrongScale.push_back(std::move(*firstShort));
    }
    firstShort.reset();
    reaches = false;
  };
  std::size_t stepIndex = 0;
  forEachScaleStep(
      photograph, candidates, lights, rules,
      [&](const Candidate& candidate, const ScaleStep& step, const HousingMatch& match) {
        if (&candidate != current) {
          endCandidate();
          current = &candidate;
          stopped = false;
        }
        const std::size_t thisStep = stepIndex++;
        // Updated before the early return below, so a positive step at a later scale still counts
        // after the cascade would have stopped.
        reaches = reaches || match.role == HousingRole::Positive;
        const int colour = colourIndex(candidate.lampColour);
        // Negatives are numbered as the first pass found them, all of them.
        const std::size_t index =
            match.role == HousingRole::Negative ? found[colour]++ : std::size_t{0};
        // Must stay after the numbering above: skipped steps still use up their numbers, or later
        // ones would no longer agree with keptNegatives.
        if (stopped) return;
        const float score = linearScore(housingRoleOf(candidate.lampColour), step.housingFeatures,
                                        *search.classifiers);
        // A score above 0 ends the Candidate whatever the step's role, since later scales would
        // not be tried. With margin -0.5 and negatives scoring -0.3, 0.2 and 0.9, the first two
        // are gathered and the third is not.
        stopped = score > 0.0f;
        if (stopped && fallsShort(step.housingBox, match, lights, rules) &&
            minesScaleNegatives(rules.scaleNegatives)) {
          firstShort = Short{thisStep, candidate.lampColour, step.housingFeatures};
        }
        if (match.role != HousingRole::Negative) return;
        const std::vector<std::size_t>& kept = samples.keptNegatives[colour];
        if (std::binary_search(kept.begin(), kept.end(), index)) return;
        if (score > search.margin) hard[colour].push_back({index, score, step.housingFeatures});
      });
  endCandidate();

  std::size_t added = 0;
  for (int colour = 0; colour < kLitColourCount; ++colour) {
    std::vector<Hard>& list = hard[colour];
    // The highest scores are the worst mistakes; equal scores keep the
    // order in which they were found.
    std::stable_sort(list.begin(), list.end(),
                     [](const Hard& a, const Hard& b) { return a.score > b.score; });
    if (list.size() > search.perColour) list.resize(search.perColour);
    // Back to walk order after the cut by score. With perColour 2 and scores 0.4, 1.3 and 0.9 at
    // numbers 2, 5 and 7, numbers 5 and 7 remain and are added in that order.
    std::sort(list.begin(), list.end(),
              [](const Hard& a, const Hard& b) { return a.index < b.index; });
    for (Hard& h : list) {
      samples.housings.push_back({kLampColours[colour].colour, -1, std::move(h.features)});
      // Inserted in place to keep the list sorted for the binary search of the next round.
      samples.keptNegatives[colour].insert(
          std::upper_bound(samples.keptNegatives[colour].begin(),
                           samples.keptNegatives[colour].end(), h.index),
          h.index);
      ++added;
    }
  }
  for (Short& w : wrongScale) {
    samples.housings.push_back({w.lampColour, -1, std::move(w.features)});
    samples.scaleNegativeSteps.insert(std::upper_bound(samples.scaleNegativeSteps.begin(),
                                                       samples.scaleNegativeSteps.end(), w.step),
                                      w.step);
    ++samples.scaleNegatives;
    ++added;
  }
  return added;
}

void HousingChoiceTally::add(const HousingChoiceTally& other) {
  lights += other.lights;
  // Only choices present in both tallies are added, so a tally that starts out empty would gather
  // the lights and nothing else.
  for (std::size_t m = 0; m < found.size() && m < other.found.size(); ++m) {
    found[m] += other.found[m];
    falseAlarms[m] += other.falseAlarms[m];
  }
}

// Treats each row of `choices` as a rival housing classifier for the one colour and counts the
// lights it finds and its false alarms. The counts are added to `tally`, whose found and
// falseAlarms must already have one entry per row.
void tallyHousingChoices(const cv::Mat& photograph, const std::vector<LabelledLight>& lights,
                         LampColour lampColour, const ClassifierSet& choices,
                         HousingChoiceTally& tally, double neitherAbove) {
  const std::size_t count = choices.weights.size();
  std::vector<Candidate> candidates;
  segmentLampColours(photograph, candidates);
  std::vector<Candidate> ofColour;
  for (const Candidate& c : candidates) {
    if (c.lampColour == lampColour) ofColour.push_back(c);
  }
  // The Detections each choice would make; the shape does not matter here.
  std::vector<std::vector<Detection>> detections(count);
  const Candidate* current = nullptr;
  std::vector<bool> stopped(count, false);
  // Default rules suffice because the visitor ignores the match they lead to.
  const SamplingRules rules;
  forEachScaleStep(photograph, ofColour, lights, rules,
                   [&](const Candidate& candidate, const ScaleStep& step, const HousingMatch&) {
                     if (&candidate != current) {
                       current = &candidate;
                       stopped.assign(count, false);
                     }
                     for (std::size_t m = 0; m < count; ++m) {
                       if (stopped[m]) continue;
                       // The first scale accepted gives the row's only detection for this
                       // Candidate; other rows go on independently.
                       if (linearScore(static_cast<int>(m), step.housingFeatures, choices) > 0.0f) {
                         stopped[m] = true;
                         const cv::Rect& b = step.housingBox;
                         detections[m].push_back(
                             {colourIndex(lampColour), b.x, b.y, b.width, b.height});
                       }
                     }
                   });

  std::vector<cv::Rect> boxes;
  std::vector<int32_t> colours;
  for (const LabelledLight& light : lights) {
    if (!hasLight(light)) continue;
    // Lights of the other colours take part in the matching too, so that a detection on one of
    // them can be told from a detection on nothing.
    boxes.push_back(light.box);
    colours.push_back(lampColourOfWord(light.colour));
    tally.lights += colours.back() == colourIndex(lampColour);
  }
  for (std::size_t m = 0; m < count; ++m) {
    std::vector<bool> matched(detections[m].size(), false);
    for (const LightMatch& match : matchDetections(boxes, detections[m])) {
      matched[match.detection] = true;
      if (colours[match.light] == colourIndex(lampColour)) {
        ++tally.found[m];
      } else if (colours[match.light] >= 0) {
        // Right place, wrong colour. A light whose colour word gives a negative index counts
        // neither as found nor as a false alarm.
        ++tally.falseAlarms[m];
      }
    }
    for (std::size_t d = 0; d < detections[m].size(); ++d) {
      if (matched[d]) continue;
      const Detection& det = detections[m][d];
      const cv::Rect box(det.x, det.y, det.width, det.height);
      bool near = false;
      for (std::size_t l = 0; l < boxes.size() && !near; ++l) {
        // An unmatched detection is excused when it overlaps a light of whatever colour by more
        // than neitherAbove. At 0.3 an overlap of 0.4 is excused; at 1 nothing is, as no overlap
        // exceeds 1.
        near = intersectionOverUnion(box, boxes[l]) > neitherAbove;
      }
      tally.falseAlarms[m] += !near;
    }
  }
}

}  // namespace tl
