// Running a detector over a labelled folder and counting its results.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "crop_montage.h"
#include "detections_input.h"
#include "evaluation.h"
#include "precision_recall.h"
#include "stage_table.h"

namespace tl {

// Finds the Detections of one photograph; false when the detector cannot
// run at all (for instance an unusable classifier file).
using DetectFunction = std::function<bool(const cv::Mat&, std::vector<Detection>&)>;
// The same, telling also the Candidates and each Detection's accepting scale.
using TracedDetectFunction =
    std::function<bool(const cv::Mat&, std::vector<Detection>&, DetectionTrace&)>;

struct EvaluationRun {
  double iou = kMatchThreshold;  // the overlap a Detection needs to match a light
  double zoom = 1.0;             // the photographs and labels were enlarged by this
  EvaluationCounts counts;
  int64_t listedPhotographs = 0;
  int64_t evaluatedPhotographs = 0;
  std::vector<std::string> unreadableFiles;   // as named in labels.csv
  std::vector<double> detectionMilliseconds;  // one per evaluated photograph
  // Filled by a traced detector only.
  bool traced = false;
  bool scoredFromFile = false;  // Detections read from a file: nothing was detected or timed
  StageTable stages;
  std::vector<CaseTile> tiles;  // when asked for: false alarms and missed lights
  std::vector<EvaluatedPhotograph> outcomes;  // one per evaluated photograph, in order
};

// Told after each listed photograph: how many are done out of how many.
using ProgressFunction = std::function<void(int64_t done, int64_t total)>;

// How a folder is judged.
struct EvaluationSettings {
  double iou = kMatchThreshold;  // a Detection matches a light at this IoU or more
  // Each photograph is enlarged by this factor (bilinear) and each label
  // box with it before detection, to show what larger lights do.
  double zoom = 1.0;
  bool withTiles = false;  // a tile of every false alarm and light missed under the ceiling
  ProgressFunction progress;
};

// `box` scaled by `zoom` about the photograph's origin, corners rounded to
// the nearest pixel.
cv::Rect zoomedBox(const cv::Rect& box, double zoom);

// Runs `detect` on every photograph of `dataDir`/labels.csv, in the order
// of their first rows, timing each call with a steady clock. A photograph
// that cannot be loaded is reported on standard output, listed in
// `unreadableFiles` and left out of the counts; its lights are not missed.
// Returns false with `error` set when labels.csv cannot be read or the
// detector fails.
bool evaluateFolder(const std::string& dataDir, const DetectFunction& detect, EvaluationRun& run,
                    std::string& error);
// The same with a traced detector, which fills the stage table too, as
// `settings` say.
bool evaluateFolder(const std::string& dataDir, const TracedDetectFunction& detect,
                    EvaluationRun& run, std::string& error,
                    const EvaluationSettings& settings = {});

// Scores the Detections of a file made earlier (detections_input.h) against
// `dataDir`/labels.csv at `iou`, without loading a photograph. Every Detection of a
// listed photograph counts; those of photographs labels.csv does not list
// are counted into `unlistedDetections`. False with `error` set when
// labels.csv cannot be read.
bool evaluateDetections(const std::string& dataDir, const FileDetections& detections,
                        double iou, EvaluationRun& run, int64_t& unlistedDetections, std::string& error);

// The figures of a run as a readable table.
std::string formatEvaluationText(const EvaluationRun& run);
// The stage table of a traced run as readable lines; empty for another run.
std::string formatStageText(const EvaluationRun& run);
// The same figures as a JSON document.
std::string formatEvaluationJson(const EvaluationRun& run);

}  // namespace tl
