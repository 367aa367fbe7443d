// Where each light was lost: the colour stage's ceiling, what verification
// found under it, and what its false alarms lie on.
//
// A light is under the ceiling when a Candidate of its colour has, at one
// of the verification scales, a housing box that overlaps the label by at
// least the threshold: only those can be found by any classifier file. The
// table is kept at two thresholds, because the detector's housing box has a
// fixed aspect and labels do not.
#pragma once

#include <array>
#include <cstdint>
#include <opencv2/core.hpp>
#include <utility>
#include <vector>

#include "evaluation.h"
#include "tl/core/housing_scores.h"
#include "labels.h"
#include "tl/core/types.h"
#include "tl/core/verification.h"

namespace tl {

// The thresholds of the table unless a run judges at another one.
constexpr std::array<double, 2> kStageThresholds = {0.5, 0.3};
constexpr int kScaleCount = static_cast<int>(verificationScales.size());

// What lies under a false alarm.
enum class FalseAlarmKind {
  Nothing,          // no red or green light within IoU 0.1
  SameColourLight,  // a light of its colour at IoU 0.1 up to the threshold
  OtherColourLight  // a light of the other colour at IoU 0.1 or more
};
constexpr int kFalseAlarmKindCount = 3;
constexpr const char* kFalseAlarmKindNames[kFalseAlarmKindCount] = {"nothing", "same-colour light",
                                                                    "other-colour light"};
constexpr double kNearOverlap = 0.1;

struct ColourStages {
  int64_t lights = 0;
  int64_t underCeiling = 0;
  int64_t found = 0;         // true detections
  int64_t shapesKnown = 0;   // found lights of a labelled shape
  int64_t shapesRight = 0;   // of those, found with that shape
  int64_t falseAlarms = 0;   // Detections of this colour that are false
  std::array<int64_t, kFalseAlarmKindCount> falseAlarmsByKind{};
  std::array<int64_t, kScaleCount> falseAlarmsByScale{};  // index into verificationScales
  std::array<int64_t, kScaleCount> foundByScale{};
};

struct StageTable {
  // Kept at `judged` first (the threshold the run's matches use), then at
  // those of kStageThresholds that differ from it.
  StageTable() : StageTable(kStageThresholds[0]) {}
  explicit StageTable(double judged);
  int64_t photographs = 0;
  std::vector<double> thresholds;
  // [threshold index][colour index]
  std::vector<std::array<ColourStages, kColourCount>> stages;
};

// What one photograph's detection did, beside its Detections.
struct DetectionTrace {
  std::vector<Candidate> candidates;
  std::vector<int> acceptingScale;  // per Detection, an index into verificationScales
  std::vector<CandidateScores> housingScores;  // per Candidate, every scale's housing score
  // The wide search tries housing boxes of its own rather than the
  // Candidates' scale steps: with `wide`, the ceiling is over these.
  bool wide = false;
  std::vector<std::pair<LampColour, cv::Rect>> housingsTried;  // lamp colour and housing box
};

// One box worth a look: a false alarm or a light missed under the ceiling.
struct StageCase {
  int colour = 0;           // colour index of the light or the Detection
  bool falseAlarm = false;  // else a missed light
  cv::Rect box;             // the Detection's box, or the label's
  cv::Rect other;           // the label under a false alarm, or the best Candidate housing
  int scale = -1;           // the accepting scale of a false alarm
  int kind = 0;             // FalseAlarmKind of a false alarm
};

// The housing boxes of `candidate` at every verification scale, in trial
// order; empty boxes are left out.
std::vector<cv::Rect> candidateHousings(const Candidate& candidate, const cv::Mat& photograph);

// Adds one photograph to `table`. When `cases` is given, the false alarms
// and the missed lights under the ceiling at the first threshold are
// appended to it.
void countStages(const std::vector<LabelledLight>& rows, const cv::Mat& photograph,
                 const std::vector<Detection>& detections, const DetectionTrace& trace,
                 StageTable& table, std::vector<StageCase>* cases = nullptr);

}  // namespace tl
