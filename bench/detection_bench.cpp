// Time of the detection of one photograph crowded with lit lamps, with a
// classifier set that rejects every housing (every Candidate is tried at all
// six scales: the most work) and one that accepts every housing (one scale
// per Candidate).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <opencv2/core/utility.hpp>
#include <string>
#include <vector>

#include "classifier_sets.h"
#include "street_scene.h"
#include "temp_dir.h"
#include "tl/app/run/photograph_detection.h"
#include "tl/app/run/process_setup.h"
#include "tl/core/colour_segmentation.h"
#include "tl/core/verification.h"
#include "tl/io/classifier_file.h"

namespace {

using tl::testing::crowdedStreet;

// Owns the two classifier files that detectCrowdedStreet passes by path. They differ only in the
// first value of their set, -1 or 1, which makes the detection reject or accept every housing.
class ClassifierFiles {
 public:
  ClassifierFiles()
      : rejectAll_(folder_ / "reject-all.bin"), acceptAll_(folder_ / "accept-all.bin") {
    // The && stops at the first failed write, so ok_ is true only when both files were written.
    ok_ = tl::writeClassifierSet(tl::testing::constantClassifierSet(-1.0f, -1.0f), rejectAll_) &&
          tl::writeClassifierSet(tl::testing::constantClassifierSet(1.0f, -1.0f), acceptAll_);
  }
  bool ok() const { return ok_; }
  const std::string& path(bool acceptAll) const { return acceptAll ? acceptAll_ : rejectAll_; }

 private:
  // Must stay declared before the two paths: members are initialised in declaration order, and
  // both paths are built from folder_.
  tl::testing::TempDir folder_;
  std::string rejectAll_, acceptAll_;
  bool ok_ = false;
};

// The files are written on the first call and shared by every later run in the process, whichever
// benchmark arguments it has.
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
  // With 500 ms over 10 iterations and 100 Candidates this gives 50 ms per photograph and 0.5 ms
  // per Candidate.
  state.counters["ms_per_photo"] = totalMilliseconds / iterations;
  // Without Candidates the counter is left out rather than divided by zero.
  if (candidateCount > 0) {
    state.counters["ms_per_candidate"] =
        totalMilliseconds / iterations / static_cast<double>(candidateCount);
  }
}

void detectCrowdedStreet(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  const bool acceptAll = state.range(2) != 0;
  // This first use also writes the files, before the timed loop, so the writing is in no
  // measurement.
  if (!classifierFiles().ok()) {
    state.SkipWithError("cannot write the classifier files");
    return;
  }
  const cv::Mat photograph = crowdedStreet(width, height);
  // The detection below takes only the photograph and a path; this list just supplies the
  // Candidate count for the report.
  std::vector<tl::Candidate> candidates;
  tl::segmentLampColours(photograph, candidates);

  size_t detectionCount = 0;
  double totalMilliseconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    // Takes a path where verifyCrowdedStreet hands over a set in memory, so any work on the
    // classifier file counts in this time.
    const tl::DetectionOrClassifierProblem detection =
        tl::detectPhotograph(photograph, classifierFiles().path(acceptAll));
    if (!detection) {
      state.SkipWithError("detection failed");
      return;
    }
    const std::vector<tl::Detection>& detections = detection->found.detections;
    benchmark::DoNotOptimize(detections.data());
    // The clock is read before the detection is destroyed, so ms_per_photo excludes freeing the
    // result, while the library's own time covers the whole loop body.
    totalMilliseconds +=
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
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
  // Built once outside the loop, so only the verification is timed.
  const tl::ClassifierSet set = tl::testing::constantClassifierSet(acceptAll ? 1.0f : -1.0f, -1.0f);

  size_t detectionCount = 0;
  double totalMilliseconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    // A fresh result in each iteration, so detections cannot pile up from one to the next.
    tl::Verification found;
    tl::verifyCandidates(photograph, candidates, set, found);
    const std::vector<tl::Detection>& detections = found.detections;
    benchmark::DoNotOptimize(detections.data());
    totalMilliseconds +=
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    detectionCount = detections.size();
  }
  reportMilliseconds(state, totalMilliseconds, candidates.size(), detectionCount);
}

// Verification of the Candidates of four photographs of blobs on blurred
// noise, with the reject-all set or a set of random weights (some housings
// confirmed, at varying scales).
void verifyBlobScenes(benchmark::State& state) {
  const bool randomWeights = state.range(0) != 0;
  const tl::ClassifierSet set = randomWeights ? tl::testing::randomClassifierSet(1)
                                              : tl::testing::constantClassifierSet(-1.0f, -1.0f);
  const std::vector<cv::Mat> scenes = tl::testing::blobScenes();
  std::vector<std::vector<tl::Candidate>> candidates(scenes.size());
  size_t candidateCount = 0;
  for (size_t s = 0; s < scenes.size(); ++s) {
    tl::segmentLampColours(scenes[s], candidates[s]);
    // Summed over all scenes, as is the time of one iteration: ms_per_candidate remains a figure
    // for one Candidate, while ms_per_photo covers the whole set of scenes.
    candidateCount += candidates[s].size();
  }

  size_t detectionCount = 0;
  double totalMilliseconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    // Restarted in each iteration, so the reported count is that of one pass over the scenes.
    detectionCount = 0;
    for (size_t s = 0; s < scenes.size(); ++s) {
      tl::Verification found;
      tl::verifyCandidates(scenes[s], candidates[s], set, found);
      benchmark::DoNotOptimize(found.detections.data());
      detectionCount += found.detections.size();
    }
    totalMilliseconds +=
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  }
  reportMilliseconds(state, totalMilliseconds, candidateCount, detectionCount);
}

BENCHMARK(verifyBlobScenes)
    ->ArgNames({"random_weights"})
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The order of each Args triple is the order of state.range(0), (1) and (2). Real time is used
// because CPU time by default counts the main thread alone and would miss work done on other
// threads.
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

// --opencv_threads=N runs the image library's internal loops on N
// threads (0 or 1: on the calling thread alone) instead of its default;
// --process_setup makes the settings that tl-detect makes before its first
// photograph.
int main(int argc, char** argv) {
  const std::string threadsFlag = "--opencv_threads=";
  const std::string setupFlag = "--process_setup";
  // Arguments not handled here are moved down over those that are, behind the program name at
  // index 0. From "prog --process_setup --benchmark_filter=x" the filter moves to index 1 and argc
  // becomes 2.
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument.compare(0, threadsFlag.size(), threadsFlag) == 0) {
      cv::setNumThreads(std::stoi(argument.substr(threadsFlag.size())));
    } else if (argument == setupFlag) {
      tl::prepareProcessForDetection();
      benchmark::AddCustomContext("process_setup", "yes");
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  // Read back from the image library after all flags have acted, so the context shows the count in
  // force even when no flag was given. It has to be added before the benchmarks run to appear in
  // their report.
  benchmark::AddCustomContext("opencv_threads", std::to_string(cv::getNumThreads()));
  // Removes the flags the benchmark library knows; whatever then remains is reported as
  // unrecognised, which is why the two flags above had to be taken out first.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
