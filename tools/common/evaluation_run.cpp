/*
 * Runs a detector over the photographs listed in a folder's labels file and gathers counts and
 * times in `run`. Rows are grouped by photograph first, so an image holding several lights is read
 * and detected once. An unreadable photograph is recorded and passed over, while a failed
 * detection ends the run.
 */
#include "evaluation_run.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <opencv2/imgcodecs.hpp>

namespace tl {

bool evaluateFolder(const std::string& dataDir, const DetectFunction& detect, EvaluationRun& run,
                    std::string& error) {
  run = EvaluationRun{};
  const std::filesystem::path folder(dataDir);
  std::vector<LabelledLight> rows;
  if (!readLabelsFile((folder / kLabelsFileName).string(), rows, error)) return false;

  const std::vector<PhotographLabels> photographs = groupByPhotograph(rows);
  run.listedPhotographs = static_cast<int64_t>(photographs.size());
  for (const PhotographLabels& photo : photographs) {
    const std::string path = (folder / photo.file).string();
    cv::Mat image;
    try {
      // imread reports most failures by an empty image; a thrown exception is turned into the
      // same, so one test below covers both.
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
    // Only the detect call lies between the clock readings, which keeps file reading and matching
    // out of the times.
    const auto start = std::chrono::steady_clock::now();
    const bool ran = detect(image, detections);
    const auto stop = std::chrono::steady_clock::now();
    if (!ran) {
      error = "detection failed on " + path;
      // `run` keeps what the earlier photographs added.
      return false;
    }
    run.detectionMilliseconds.push_back(
        std::chrono::duration<double, std::milli>(stop - start).count());
    countPhotograph(photo.rows, detections, run.counts);
    ++run.evaluatedPhotographs;
  }
  return true;
}

}  // namespace tl
