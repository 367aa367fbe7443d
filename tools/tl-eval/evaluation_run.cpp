#include "evaluation_run.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <opencv2/imgcodecs.hpp>

namespace tl {

bool evaluateFolder(const std::string& dataDir, const DetectFunction& detect, EvaluationRun& run,
                    std::string& error) {
  const TracedDetectFunction traced = [&detect](const cv::Mat& photograph,
                                                std::vector<Detection>& detections,
                                                DetectionTrace&) {
    return detect(photograph, detections);
  };
  if (!evaluateFolder(dataDir, traced, run, error)) return false;
  run.traced = false;
  run.stages = StageTable{};
  return true;
}

bool evaluateFolder(const std::string& dataDir, const TracedDetectFunction& detect,
                    EvaluationRun& run, std::string& error, bool withTiles,
                    const ProgressFunction& progress) {
  run = EvaluationRun{};
  run.traced = true;
  const std::filesystem::path folder(dataDir);
  std::vector<LabelledLight> rows;
  if (!readLabelsFile((folder / kLabelsFileName).string(), rows, error)) return false;

  const std::vector<PhotographLabels> photographs = groupByPhotograph(rows);
  run.listedPhotographs = static_cast<int64_t>(photographs.size());
  int64_t done = 0;
  for (const PhotographLabels& photo : photographs) {
    if (progress && done > 0) progress(done, run.listedPhotographs);
    ++done;
    const std::string path = (folder / photo.file).string();
    cv::Mat image;
    try {
      image = cv::imread(path, cv::IMREAD_COLOR);
    } catch (const cv::Exception&) {
      image.release();
    }
    if (image.empty()) {
      std::printf("cannot read photograph %s\n", path.c_str());
      std::fflush(stdout);
      run.unreadableFiles.push_back(photo.file);
      continue;
    }
    std::vector<Detection> detections;
    DetectionTrace trace;
    const auto start = std::chrono::steady_clock::now();
    const bool ran = detect(image, detections, trace);
    const auto stop = std::chrono::steady_clock::now();
    if (!ran) {
      error = "detection failed on " + path;
      return false;
    }
    run.detectionMilliseconds.push_back(
        std::chrono::duration<double, std::milli>(stop - start).count());
    countPhotograph(photo.rows, detections, run.counts);
    std::vector<StageCase> cases;
    countStages(photo.rows, image, detections, trace, run.stages, withTiles ? &cases : nullptr);
    for (const StageCase& c : cases) run.tiles.push_back({c, caseTile(image, c)});
    run.outcomes.push_back({photo.file, photo.rows, detections, std::move(trace.housingScores)});
    ++run.evaluatedPhotographs;
  }
  if (progress && done > 0) progress(done, run.listedPhotographs);
  return true;
}

bool evaluateDetections(const std::string& dataDir, const FileDetections& detections,
                        EvaluationRun& run, int64_t& unlistedDetections, std::string& error) {
  run = EvaluationRun{};
  run.scoredFromFile = true;
  std::vector<LabelledLight> rows;
  if (!readLabelsFile((std::filesystem::path(dataDir) / kLabelsFileName).string(), rows, error)) {
    return false;
  }
  const std::vector<PhotographLabels> photographs = groupByPhotograph(rows);
  run.listedPhotographs = static_cast<int64_t>(photographs.size());
  unlistedDetections = 0;
  for (const auto& [file, found] : detections) unlistedDetections += static_cast<int64_t>(found.size());
  for (const PhotographLabels& photo : photographs) {
    PhotographOutcome outcome{photo.file, photo.rows, {}, {}};
    if (const auto it = detections.find(photo.file); it != detections.end()) {
      for (const ThresholdDetection& d : it->second) outcome.detections.push_back(d.detection);
      outcome.housingScores = asHousingScores(it->second);
      unlistedDetections -= static_cast<int64_t>(it->second.size());
    }
    countPhotograph(photo.rows, outcome.detections, run.counts);
    run.outcomes.push_back(std::move(outcome));
    ++run.evaluatedPhotographs;
  }
  return true;
}

}  // namespace tl
