#include "train_samples.h"

#include <algorithm>
#include <numeric>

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
  const std::uint64_t limit = range - range % bound;
  std::uint64_t value;
  do {
    value = random();
  } while (value >= limit);
  return static_cast<std::uint32_t>(value % bound);
}

}  // namespace

int32_t labelLampColour(const std::string& colour) {
  if (colour == "red") return LampColour::Red;
  if (colour == "green") return LampColour::Green;
  return -1;
}

LampShape labelLampShape(const std::string& shape) {
  if (shape == "round") return LampShape::Round;
  if (shape == "left") return LampShape::Left;
  if (shape == "up") return LampShape::Up;
  if (shape == "right") return LampShape::Right;
  return LampShape::Unknown;
}

HousingMatch matchHousing(const cv::Rect& housingBox, int32_t lampColour,
                          const std::vector<LabelledLight>& lights, const SamplingRules& rules) {
  HousingMatch match;
  double bestOwnColour = -1.0;
  double bestAny = 0.0;
  for (std::size_t i = 0; i < lights.size(); ++i) {
    if (!hasLight(lights[i])) continue;
    const double overlap = intersectionOverUnion(housingBox, lights[i].box);
    bestAny = std::max(bestAny, overlap);
    if (labelLampColour(lights[i].colour) == lampColour && overlap > bestOwnColour) {
      bestOwnColour = overlap;
      match.light = static_cast<int>(i);
    }
  }
  if (bestOwnColour >= rules.positiveOverlap) {
    match.role = HousingRole::Positive;
    return match;
  }
  match.light = -1;
  match.role = bestAny <= rules.negativeOverlap ? HousingRole::Negative : HousingRole::Ignored;
  return match;
}

int shapeClassifierLabel(int classifier, LampShape shape) {
  if (shape == LampShape::Unknown) return 0;
  switch (classifier) {
    case 2:
      return shape == LampShape::Round ? 1 : -1;
    case 3:
      if (shape == LampShape::Round) return 0;
      return shape == LampShape::Left ? 1 : -1;
    case 4:
      if (shape == LampShape::Up) return 1;
      return shape == LampShape::Right ? -1 : 0;
    default:
      return 0;
  }
}

std::vector<std::size_t> chooseIndices(std::size_t size, std::size_t count, std::mt19937& random) {
  std::vector<std::size_t> indices(size);
  std::iota(indices.begin(), indices.end(), std::size_t{0});
  if (count >= size) return indices;
  // Partial Fisher-Yates: the first `count` places end up a uniform choice.
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t j = i + drawBelow(static_cast<std::uint32_t>(size - i), random);
    std::swap(indices[i], indices[j]);
  }
  indices.resize(count);
  std::sort(indices.begin(), indices.end());
  return indices;
}

namespace {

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
    if (candidate.lampColour != LampColour::Red && candidate.lampColour != LampColour::Green) {
      continue;
    }
    for (const float scale : verificationScales) {
      if (!computeScaleStep(photograph, candidate, scale, step)) continue;
      if (!hasExpectedLengths(step)) {
        ++badSteps;
        continue;
      }
      visit(candidate, step, matchHousing(step.housingBox, candidate.lampColour, lights, rules));
    }
  }
  return badSteps;
}

}  // namespace

PhotographSamples collectPhotographSamples(const cv::Mat& photograph,
                                           const std::vector<LabelledLight>& lights,
                                           const SamplingRules& rules, std::mt19937& random) {
  PhotographSamples samples;
  std::vector<Candidate> candidates;
  segmentLampColours(photograph, candidates);
  samples.candidates = candidates.size();

  // Negatives are gathered per colour first, so the ones kept can be chosen
  // among all of the photograph's.
  std::vector<HousingSample> negatives[2];
  samples.badSteps = forEachScaleStep(
      photograph, candidates, lights, rules,
      [&](const Candidate& candidate, const ScaleStep& step, const HousingMatch& match) {
        if (match.role == HousingRole::Positive) {
          samples.housings.push_back({candidate.lampColour, 1, step.housingFeatures});
          const LampShape shape = labelLampShape(lights[match.light].shape);
          if (shape != LampShape::Unknown) samples.lamps.push_back({shape, step.lampFeatures});
        } else if (match.role == HousingRole::Negative) {
          negatives[candidate.lampColour].push_back(
              {candidate.lampColour, -1, step.housingFeatures});
        }
      });

  for (int colour = 0; colour < 2; ++colour) {
    samples.negativesFound += negatives[colour].size();
    samples.keptNegatives[colour] =
        chooseIndices(negatives[colour].size(), rules.negativesPerColour, random);
    for (const std::size_t i : samples.keptNegatives[colour]) {
      samples.housings.push_back(std::move(negatives[colour][i]));
    }
  }
  return samples;
}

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
  std::vector<Hard> hard[2];
  std::size_t found[2] = {0, 0};
  forEachScaleStep(
      photograph, candidates, lights, rules,
      [&](const Candidate& candidate, const ScaleStep& step, const HousingMatch& match) {
        if (match.role != HousingRole::Negative) return;
        const int32_t colour = candidate.lampColour;
        const std::size_t index = found[colour]++;
        const std::vector<std::size_t>& kept = samples.keptNegatives[colour];
        if (std::binary_search(kept.begin(), kept.end(), index)) return;
        const float score =
            linearScore(housingRoleOf(colour), step.housingFeatures, *search.classifiers);
        if (score > search.margin) hard[colour].push_back({index, score, step.housingFeatures});
      });

  std::size_t added = 0;
  for (int colour = 0; colour < 2; ++colour) {
    std::vector<Hard>& list = hard[colour];
    // The highest scores are the worst mistakes; equal scores keep the
    // order in which they were found.
    std::stable_sort(list.begin(), list.end(),
                     [](const Hard& a, const Hard& b) { return a.score > b.score; });
    if (list.size() > search.perColour) list.resize(search.perColour);
    std::sort(list.begin(), list.end(),
              [](const Hard& a, const Hard& b) { return a.index < b.index; });
    for (Hard& h : list) {
      samples.housings.push_back({colour, -1, std::move(h.features)});
      samples.keptNegatives[colour].insert(
          std::upper_bound(samples.keptNegatives[colour].begin(),
                           samples.keptNegatives[colour].end(), h.index),
          h.index);
      ++added;
    }
  }
  return added;
}

}  // namespace tl
