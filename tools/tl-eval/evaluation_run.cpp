/*
 * Fills an EvaluationRun from a labelled folder, either by running a detector on each photograph
 * or by taking Detections read from a file. Both ways group the label rows by photograph, add each
 * result to run.counts and append an outcome, from which thresholds can be swept later without
 * detecting again. The detector path also loads, enlarges and times, and fills the stage table
 * from the trace. Each way resets `run` first; after a false return it may hold part of a run.
 */
#include "evaluation_run.h"

#include <chrono>
#include <cstdio>
#include <cmath>
#include <filesystem>
#include <opencv2/imgproc.hpp>

#include "tl/app/loading/image_limits.h"
#include "tl/app/loading/photograph_loading.h"

namespace tl {

cv::Rect zoomedBox(const cv::Rect& box, double zoom) {
  const auto scaled = [zoom](int v) { return static_cast<int>(std::lround(v * zoom)); };
  const int x = scaled(box.x), y = scaled(box.y);
  // Width and height come from the rounded corners, so boxes that share an edge still share it. At
  // zoom 1.5 a box with x 3 and width 3 gets corners 5 and 9, thus width 4; rounding the width by
  // itself would give 5 and move the right edge to 10.
  return cv::Rect(x, y, scaled(box.x + box.width) - x, scaled(box.y + box.height) - y);
}

bool evaluateFolder(const std::string& dataDir, const DetectFunction& detect, EvaluationRun& run,
                    std::string& error) {
  const TracedDetectFunction traced = [&detect](const cv::Mat& photograph,
                                                std::vector<Detection>& detections,
                                                DetectionTrace&) {
    return detect(photograph, detections);
  };
  if (!evaluateFolder(dataDir, traced, run, error)) return false;
  // The adapter above never fills the trace, so stage counts made from it say nothing about the
  // detector and are thrown away.
  run.traced = false;
  run.stages = StageTable();
  return true;
}

bool evaluateFolder(const std::string& dataDir, const TracedDetectFunction& detect,
                    EvaluationRun& run, std::string& error,
                    const EvaluationSettings& settings) {
  run = EvaluationRun{};
  run.iou = settings.iou;
  run.zoom = settings.zoom;
  run.stages = StageTable(settings.iou);
  run.traced = true;
  const ProgressFunction& progress = settings.progress;
  const std::filesystem::path folder(dataDir);
  std::vector<LabelledLight> rows;
  if (!readLabelsFile((folder / kLabelsFileName).string(), rows, error)) return false;

  const std::uint64_t pixelLimit = pixelLimitFromEnvironment().pixels;
  const std::vector<PhotographLabels> photographs = groupByPhotograph(rows);
  run.listedPhotographs = static_cast<int64_t>(photographs.size());
  int64_t done = 0;
  for (const PhotographLabels& photo : photographs) {
    // Reports the photographs before this one, which also covers those left by `continue`. With 3
    // photographs the loop reports 1 and 2, and the call after it reports 3.
    if (progress && done > 0) progress(done, run.listedPhotographs);
    ++done;
    const std::string path = (folder / photo.file).string();
    // Read as tl-detect reads it, within its limits.
    LoadedPhotograph loaded = loadPhotograph(path, pixelLimit);
    if (!loaded.image) {
      std::fprintf(stderr, "tl-eval: cannot read photograph %s: %s\n", path.c_str(),
                   loaded.image.reason().c_str());
      run.unreadableFiles.push_back(photo.file);
      continue;
    }
    cv::Mat image = *loaded.image;
    std::vector<LabelledLight> rows = photo.rows;
    if (settings.zoom != 1.0) {
      cv::Mat zoomed;
      cv::resize(image, zoomed, cv::Size(), settings.zoom, settings.zoom, cv::INTER_LINEAR);
      image = zoomed;
      for (LabelledLight& row : rows) {
        // The boxes must grow with the image, since matching compares them with Detections in
        // enlarged pixels. The outcome keeps these enlarged rows too.
        if (hasLight(row)) row.box = zoomedBox(row.box, settings.zoom);
      }
    }
    std::vector<Detection> detections;
    DetectionTrace trace;
    // The clock runs around the detector alone; loading and enlarging are not timed.
    const auto start = std::chrono::steady_clock::now();
    const bool ran = detect(image, detections, trace);
    const auto stop = std::chrono::steady_clock::now();
    if (!ran) {
      error = "detection failed on " + path;
      return false;
    }
    run.detectionMilliseconds.push_back(
        std::chrono::duration<double, std::milli>(stop - start).count());
    countPhotograph(rows, detections, run.counts, settings.iou);
    std::vector<StageCase> cases;
    countStages(rows, image, detections, trace, run.stages,
                settings.withTiles ? &cases : nullptr);
    for (const StageCase& c : cases) run.tiles.push_back({c, caseTile(image, c)});
    // This comes after countStages because it moves the housing scores out of the trace.
    run.outcomes.push_back({photo.file, rows, detections, std::move(trace.housingScores)});
    ++run.evaluatedPhotographs;
  }
  if (progress && done > 0) progress(done, run.listedPhotographs);
  return true;
}

bool evaluateDetections(const std::string& dataDir, const FileDetections& detections,
                        double iou, EvaluationRun& run, int64_t& unlistedDetections, std::string& error) {
  run = EvaluationRun{};
  run.scoredFromFile = true;
  run.iou = iou;
  std::vector<LabelledLight> rows;
  if (!readLabelsFile((std::filesystem::path(dataDir) / kLabelsFileName).string(), rows, error)) {
    return false;
  }
  const std::vector<PhotographLabels> photographs = groupByPhotograph(rows);
  run.listedPhotographs = static_cast<int64_t>(photographs.size());
  unlistedDetections = 0;
  for (const auto& [file, found] : detections) unlistedDetections += static_cast<int64_t>(found.size());
  for (const PhotographLabels& photo : photographs) {
    // A photograph that the file does not mention keeps empty Detections and is still counted, so
    // its lights are missed.
    EvaluatedPhotograph outcome{photo.file, photo.rows, {}, {}};
    if (const auto it = detections.find(photo.file); it != detections.end()) {
      for (const ThresholdDetection& d : it->second) outcome.detections.push_back(d.detection);
      outcome.housingScores = asHousingScores(it->second);
      // The count starts at the file's total and loses those of each listed photograph: 10 in the
      // file with 7 on listed photographs leaves 3.
      unlistedDetections -= static_cast<int64_t>(it->second.size());
    }
    countPhotograph(photo.rows, outcome.detections, run.counts, iou);
    run.outcomes.push_back(std::move(outcome));
    ++run.evaluatedPhotographs;
  }
  return true;
}

}  // namespace tl
