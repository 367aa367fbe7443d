// Time of the pieces of one scale step and of the colour stage, to see
// where the detection spends its time.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "classifier_sets.h"
#include "street_scene.h"
#include "tl/core/bilinear_resize.h"
#include "tl/core/candidate_extraction.h"
#include "tl/core/cascade.h"
#include "tl/core/colour_histogram.h"
#include "tl/core/colour_segmentation.h"
#include "tl/core/orientation_histogram.h"
#include "tl/core/verification.h"

namespace {

cv::Mat randomPatch(int rows, int cols, int type) {
  cv::Mat patch(rows, cols, type);
  cv::RNG rng(12345);
  rng.fill(patch, cv::RNG::UNIFORM, 0, 256);
  return patch;
}

void orientationDescriptor(benchmark::State& state) {
  const cv::Mat grey =
      randomPatch(static_cast<int>(state.range(1)), static_cast<int>(state.range(0)), CV_8UC1);
  tl::FeatureVector out;
  for (auto _ : state) {
    out.clear();
    tl::computeOrientationHistogram(grey, 5, 10, 5, out);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(orientationDescriptor)->ArgNames({"width", "height"})->Args({30, 60})->Args({40, 40});

void colourDescriptor(benchmark::State& state) {
  const cv::Mat colour = randomPatch(60, 30, CV_8UC3);
  for (auto _ : state) {
    tl::FeatureVector values;
    tl::computeColourHistogram(colour, 5, 10, values);
    benchmark::DoNotOptimize(values.data());
  }
}
BENCHMARK(colourDescriptor);

void housingScore(benchmark::State& state) {
  const tl::ClassifierSet set = tl::testing::constantClassifierSet(1.0f, -1.0f);
  tl::FeatureVector features(tl::kHousingFeatureLength, 0.5f);
  for (auto _ : state) {
    benchmark::DoNotOptimize(tl::linearScore(0, features, set));
  }
}
BENCHMARK(housingScore);

// One whole scale step (patches and all three descriptors) of a Candidate
// of the drawn street.
void scaleStep(benchmark::State& state) {
  const cv::Mat photograph = tl::testing::crowdedStreet(1280, 720);
  std::vector<tl::Candidate> candidates;
  tl::segmentLampColours(photograph, candidates);
  if (candidates.empty()) {
    state.SkipWithError("no candidates");
    return;
  }
  tl::ScaleStep step;
  std::size_t i = 0;
  for (auto _ : state) {
    const tl::Candidate& candidate = candidates[i++ % candidates.size()];
    benchmark::DoNotOptimize(tl::computeScaleStep(photograph, candidate, 1.0f, step));
  }
}
BENCHMARK(scaleStep);

void colourStage(benchmark::State& state) {
  const cv::Mat photograph =
      tl::testing::crowdedStreet(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) {
    std::vector<tl::Candidate> candidates;
    tl::segmentLampColours(photograph, candidates);
    benchmark::DoNotOptimize(candidates.data());
  }
}
BENCHMARK(colourStage)
    ->ArgNames({"width", "height"})
    ->Args({1280, 720})
    ->Args({1920, 1080})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

namespace {

// The image library's resize and grey conversion of one housing-sized region.
void resizeAndGrey(benchmark::State& state) {
  const cv::Mat region =
      randomPatch(static_cast<int>(state.range(1)), static_cast<int>(state.range(0)), CV_8UC3);
  cv::Mat patch, grey;
  for (auto _ : state) {
    cv::resize(region, patch, cv::Size(30, 60), 0, 0, cv::INTER_LINEAR);
    cv::cvtColor(patch, grey, cv::COLOR_RGB2GRAY);
    benchmark::DoNotOptimize(grey.data);
  }
}
BENCHMARK(resizeAndGrey)->ArgNames({"width", "height"})->Args({36, 77})->Args({12, 26});

}  // namespace

namespace {

void resizeOnly(benchmark::State& state) {
  const cv::Mat region = randomPatch(77, 36, CV_8UC3);
  cv::Mat patch;
  for (auto _ : state) {
    cv::resize(region, patch, cv::Size(30, 60), 0, 0, cv::INTER_LINEAR);
    benchmark::DoNotOptimize(patch.data);
  }
}
BENCHMARK(resizeOnly);

// The same resize by the project's own bilinear resize, which writes the
// same bytes; and both on a region of a photograph, as the patches are cut.
void resizeBilinearOnly(benchmark::State& state) {
  const cv::Mat region = randomPatch(77, 36, CV_8UC3);
  cv::Mat patch;
  for (auto _ : state) {
    tl::resizeBilinear(region, patch, cv::Size(30, 60));
    benchmark::DoNotOptimize(patch.data);
  }
}
BENCHMARK(resizeBilinearOnly);

template <bool own>
void resizeRegion(benchmark::State& state) {
  const cv::Mat photograph = randomPatch(720, 1280, CV_8UC3);
  const cv::Mat region = photograph(cv::Rect(
      600, 300, static_cast<int>(state.range(0)), static_cast<int>(state.range(1))));
  const cv::Size size(static_cast<int>(state.range(2)), static_cast<int>(state.range(3)));
  cv::Mat patch;
  for (auto _ : state) {
    if (own) {
      tl::resizeBilinear(region, patch, size);
    } else {
      cv::resize(region, patch, size, 0, 0, cv::INTER_LINEAR);
    }
    benchmark::DoNotOptimize(patch.data);
  }
}
// Sizes of housing regions (to 30 x 60) and lamp regions (to 40 x 40) as a
// run meets them.
void regionSizes(benchmark::internal::Benchmark* benchmark) {
  benchmark->ArgNames({"width", "height", "to_width", "to_height"})
      ->Args({12, 26, 30, 60})
      ->Args({36, 77, 30, 60})
      ->Args({150, 300, 30, 60})
      ->Args({9, 9, 40, 40})
      ->Args({25, 25, 40, 40});
}
BENCHMARK(resizeRegion<false>)->Name("resizeRegionLibrary")->Apply(regionSizes);
BENCHMARK(resizeRegion<true>)->Name("resizeRegionBilinear")->Apply(regionSizes);

void greyOnly(benchmark::State& state) {
  const cv::Mat patch = randomPatch(60, 30, CV_8UC3);
  cv::Mat grey;
  for (auto _ : state) {
    cv::cvtColor(patch, grey, cv::COLOR_RGB2GRAY);
    benchmark::DoNotOptimize(grey.data);
  }
}
BENCHMARK(greyOnly);

}  // namespace

namespace {

// The same conversion of the patch seen as one row of pixels.
void greyOneRow(benchmark::State& state) {
  const cv::Mat patch = randomPatch(60, 30, CV_8UC3);
  cv::Mat grey;
  for (auto _ : state) {
    cv::cvtColor(patch.reshape(3, 1), grey, cv::COLOR_RGB2GRAY);
    benchmark::DoNotOptimize(grey.data);
  }
}
BENCHMARK(greyOneRow);

}  // namespace

namespace {

// The colour tests alone, and one closing, on the whole photograph.
void lampPixels(benchmark::State& state) {
  const cv::Mat photograph = tl::testing::crowdedStreet(1920, 1080);
  for (auto _ : state) {
    const tl::LampMasks masks = tl::markLampPixels(photograph);
    benchmark::DoNotOptimize(masks[0].data);
  }
}
BENCHMARK(lampPixels)->Unit(benchmark::kMillisecond)->UseRealTime();

void lampMaskClosing(benchmark::State& state) {
  const cv::Mat photograph = tl::testing::crowdedStreet(1920, 1080);
  const cv::Mat red = tl::markLampPixels(photograph)[tl::colourIndex(tl::LampColour::Red)];
  for (auto _ : state) {
    cv::Mat closed = tl::closeLampMask(red);
    benchmark::DoNotOptimize(closed.data);
  }
}
BENCHMARK(lampMaskClosing)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

namespace {

// Candidate extraction from one closed mask (a fresh copy each time: the
// extraction clears the mask's frame).
void candidateExtraction(benchmark::State& state) {
  const cv::Mat photograph = tl::testing::crowdedStreet(1920, 1080);
  const cv::Mat red = tl::markLampPixels(photograph)[tl::colourIndex(tl::LampColour::Red)];
  const cv::Mat closed = tl::closeLampMask(red);
  cv::Mat mask;
  for (auto _ : state) {
    closed.copyTo(mask);
    std::vector<tl::Candidate> candidates;
    tl::extractCandidates(mask, tl::LampColour::Red, candidates);
    benchmark::DoNotOptimize(candidates.data());
  }
}
BENCHMARK(candidateExtraction)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

namespace {

// Housing scores of the features of real scale steps, whose zeros are as
// many as the descriptors give (the drawn street's flat patches give more).
void housingScoreOfBlobScenes(benchmark::State& state) {
  const tl::ClassifierSet set = tl::testing::randomClassifierSet(1);
  std::vector<tl::FeatureVector> features;
  for (const cv::Mat& scene : tl::testing::blobScenes()) {
    std::vector<tl::Candidate> candidates;
    tl::segmentLampColours(scene, candidates);
    tl::ScaleStep step;
    for (const tl::Candidate& candidate : candidates) {
      if (tl::computeScaleStep(scene, candidate, 1.0f, step)) {
        features.push_back(step.housingFeatures);
      }
    }
  }
  if (features.empty()) {
    state.SkipWithError("no candidates");
    return;
  }
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        tl::linearScore(0, features[i++ % features.size()], set));
  }
}
BENCHMARK(housingScoreOfBlobScenes);

}  // namespace
