// Time of the detection of one photograph crowded with lit lamps, with a
// classifier set that rejects every housing (every Candidate is tried at all
// six scales: the most work) and one that accepts every housing (one scale
// per Candidate).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "tl/classifier_file.h"
#include "tl/colour_segmentation.h"
#include "tl/pipeline.h"
#include "tl/verification.h"

namespace {

// Rows and columns of housings, each with one lit lamp: red at the top or
// green at the bottom, in a few sizes.
cv::Mat crowdedStreet(int width, int height) {
  cv::Mat scene(height, width, CV_8UC3, cv::Scalar(60, 55, 50));
  const int cellWidth = 60;
  const int cellHeight = 120;
  int index = 0;
  for (int top = 10; top + cellHeight <= height; top += cellHeight) {
    for (int left = 10; left + cellWidth <= width; left += cellWidth, ++index) {
      const int radius = 5 + index % 4;
      const int lamp = 2 * radius + 2;
      const cv::Rect housing(left + 10, top + 10, 2 * lamp, 4 * lamp);
      cv::rectangle(scene, housing, cv::Scalar(20, 20, 20), cv::FILLED);
      const bool red = index % 2 == 0;
      const cv::Point centre(housing.x + lamp, red ? housing.y + lamp / 2 + radius / 2
                                                   : housing.br().y - lamp / 2 - radius / 2);
      cv::circle(scene, centre, radius,
                 red ? cv::Scalar(40, 40, 240) : cv::Scalar(120, 230, 40), cv::FILLED);
    }
  }
  return scene;
}

// Five classifiers with zero weights: the housing bias alone decides.
tl::ClassifierSet constantClassifiers(float housingBias) {
  tl::ClassifierSet set;
  set.count = 5;
  set.lengths = {tl::kHousingFeatureLength, tl::kHousingFeatureLength, tl::kLampFeatureLength,
                 tl::kLampFeatureLength, tl::kLampFeatureLength};
  set.biases = {housingBias, housingBias, -1.0f, -1.0f, -1.0f};
  for (int32_t length : set.lengths) set.weights.emplace_back(length, 0.0f);
  return set;
}

class ClassifierFiles {
 public:
  ClassifierFiles() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "tl-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return;
    folder_ = pattern;
    rejectAll_ = (folder_ / "reject-all.bin").string();
    acceptAll_ = (folder_ / "accept-all.bin").string();
    ok_ = tl::writeClassifierSet(constantClassifiers(-1.0f), rejectAll_) &&
          tl::writeClassifierSet(constantClassifiers(1.0f), acceptAll_);
  }
  ~ClassifierFiles() {
    std::error_code ignored;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
  }
  bool ok() const { return ok_; }
  const std::string& path(bool acceptAll) const { return acceptAll ? acceptAll_ : rejectAll_; }

 private:
  std::filesystem::path folder_;
  std::string rejectAll_, acceptAll_;
  bool ok_ = false;
};

const ClassifierFiles& classifierFiles() {
  static const ClassifierFiles files;
  return files;
}

// Milliseconds per photograph and per Candidate, averaged over the
// iterations.
void reportMilliseconds(benchmark::State& state, double totalMilliseconds, size_t candidateCount,
                        size_t detectionCount) {
  const double iterations = static_cast<double>(state.iterations());
  state.counters["candidates"] = static_cast<double>(candidateCount);
  state.counters["detections"] = static_cast<double>(detectionCount);
  state.counters["ms_per_photo"] = totalMilliseconds / iterations;
  if (candidateCount > 0) {
    state.counters["ms_per_candidate"] =
        totalMilliseconds / iterations / static_cast<double>(candidateCount);
  }
}

void detectCrowdedStreet(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  const bool acceptAll = state.range(2) != 0;
  if (!classifierFiles().ok()) {
    state.SkipWithError("cannot write the classifier files");
    return;
  }
  const cv::Mat photograph = crowdedStreet(width, height);
  std::vector<tl::Candidate> candidates;
  tl::segmentLampColours(photograph, candidates);

  size_t detectionCount = 0;
  double totalMilliseconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    std::vector<tl::Detection> detections;
    if (!tl::detectTrafficLights(photograph, detections, classifierFiles().path(acceptAll))) {
      state.SkipWithError("detection failed");
      return;
    }
    benchmark::DoNotOptimize(detections.data());
    totalMilliseconds +=
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count();
    detectionCount = detections.size();
  }
  reportMilliseconds(state, totalMilliseconds, candidates.size(), detectionCount);
}

// Verification alone, on the Candidates of the same photographs.
void verifyCrowdedStreet(benchmark::State& state) {
  const bool acceptAll = state.range(2) != 0;
  const cv::Mat photograph =
      crowdedStreet(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  std::vector<tl::Candidate> candidates;
  tl::segmentLampColours(photograph, candidates);
  const tl::ClassifierSet set = constantClassifiers(acceptAll ? 1.0f : -1.0f);

  size_t detectionCount = 0;
  double totalMilliseconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    std::vector<tl::Detection> detections;
    tl::verifyCandidates(photograph, candidates, set.weights, set.biases, detections);
    benchmark::DoNotOptimize(detections.data());
    totalMilliseconds +=
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count();
    detectionCount = detections.size();
  }
  reportMilliseconds(state, totalMilliseconds, candidates.size(), detectionCount);
}

BENCHMARK(detectCrowdedStreet)
    ->ArgNames({"width", "height", "accept"})
    ->Args({1280, 720, 0})
    ->Args({1280, 720, 1})
    ->Args({1920, 1080, 0})
    ->Args({1920, 1080, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK(verifyCrowdedStreet)
    ->ArgNames({"width", "height", "accept"})
    ->Args({1280, 720, 0})
    ->Args({1280, 720, 1})
    ->Args({1920, 1080, 0})
    ->Args({1920, 1080, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
