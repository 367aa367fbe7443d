/*
 * Takes one photograph from its path to a report text and an encoded annotated copy, gathered in a
 * PhotographOutcome. processPhotograph loads the image through the memory budget if there is one,
 * detects, draws the boxes and encodes the copy in memory; saveEncodedCopy writes it to disk
 * later, from the same work and outcome. Exceptions are caught step by step and become diagnostic
 * lines, so a failed detection or annotation still leaves a report with its timing line.
 */
#include "tl/app/run/photograph_work.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <new>

#include "tl/app/loading/jpeg_codec.h"
#include "tl/app/loading/photograph_loading.h"
#include "tl/app/output/annotation.h"
#include "tl/app/output/diagnostics.h"
#include "tl/app/output/messages.h"
#include "tl/app/output/name_escaping.h"
#include "tl/app/output/timing_line.h"
#include "tl/app/run/memory_budget.h"
#include "tl/app/run/photograph_detection.h"
#include "tl/core/housing_scores.h"

namespace tl {
namespace {

// Read from the steady clock, so a change of the system time cannot bend a difference of two
// values.
int64_t monotonicMilliseconds() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The reason of a failure inside the work, in one line's words.
std::string reasonOf(const std::exception& error) {
  // The library's what() adds the source position to the text; err is the description alone.
  if (const auto* library = dynamic_cast<const cv::Exception*>(&error))
    return "the image library failed: " + library->err;
  if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr) return "out of memory";
  return error.what();
}

// Leaves `failed` as it is: an unsaved copy is told apart by copyUnwritten. An empty reason gives
// no diagnostic line, only the message after the report.
void noteUnsavedCopy(const PhotographWork& work, PhotographOutcome& outcome,
                     const std::string& reason) {
  outcome.copyUnwritten = true;
  outcome.afterReport =
      unwritableMessage("the annotated copy", escapeControlCharacters(work.copyPath));
  if (!reason.empty()) outcome.errors += diagnosticLine(work.copyPath, "not saved: " + reason);
}

// Encodes the copy, for saveEncodedCopy to write.
void encodeCopy(const PhotographWork& work, PhotographOutcome& outcome) {
  try {
    // If this throws, savePending stays false, so saveEncodedCopy does nothing and the failure is
    // noted once.
    outcome.encodedCopy = encodeImage(work.copyPath, outcome.copy);
    outcome.savePending = true;
  } catch (const std::exception& error) {
    noteUnsavedCopy(work, outcome, reasonOf(error));
  }
}

}  // namespace

void saveEncodedCopy(const PhotographWork& work, PhotographOutcome& outcome) {
  if (!outcome.savePending) return;
  // Cleared before the attempt, so a second call neither writes nor reports again.
  outcome.savePending = false;
  std::optional<Done> saved;
  try {
    saved = writeEncodedImage(work.copyPath, outcome.encodedCopy);
  } catch (const std::exception& error) {
    saved = Problem{reasonOf(error)};
  }
  // The encoded bytes are freed whether or not they were written.
  outcome.encodedCopy = EncodedImage();
  if (!*saved) noteUnsavedCopy(work, outcome, saved->reason());
}

namespace {

// detectAndAnnotate; with `drawOnPhotograph` the boxes go onto the
// photograph itself, which the caller no longer needs as it was, and no
// photograph-sized copy is made.
void detectAndAnnotateInto(const cv::Mat& photograph, bool drawOnPhotograph,
                           const PhotographWork& work, PhotographOutcome& outcome) {
  // Set before anything can throw: processPhotograph puts the load error message in place only
  // while this is false.
  outcome.loaded = true;
  std::optional<DetectionOrClassifierProblem> detection;  // none: the detection failed
  const int64_t t1 = monotonicMilliseconds();
  try {
    detection = detectPhotograph(photograph, work.classifierPath, work.search);
  } catch (const std::exception& error) {
    outcome.errors += diagnosticLine(work.inputPath, "detection failed, reported with nothing "
                                                     "found: " + reasonOf(error));
    outcome.failed = true;
  }
  // Taken before the listing above the threshold, so the reported time covers reading the
  // classifier file and the detection, not that extra pass.
  const int64_t t2 = monotonicMilliseconds();
  // Before annotation, which may draw on the photograph.
  if (detection && *detection && work.listingThreshold) {
    try {
      outcome.aboveThreshold =
          detectAboveThreshold(photograph, (*detection)->classifiers, *work.listingThreshold);
    } catch (const std::exception& error) {
      outcome.errors += diagnosticLine(work.inputPath, "detection above the detections "
                                                       "threshold failed: " + reasonOf(error));
      outcome.aboveThreshold = Verification();
      outcome.failed = true;
    }
  }

  const std::string timingLine =
      formatTimingLine(escapeControlCharacters(work.name), t2 - t1, work.frameNumber);
  outcome.reportText = timingLine;
  // classifierFile ends in one of three states: unset when the detection threw, default-made when
  // it returned normally, or holding the problem's status and reason.
  if (detection) {
    if (*detection) {
      outcome.classifierFile.emplace();
    } else {
      const ClassifierFileProblem& problem = detection->problem();
      outcome.classifierFile.emplace(ClassifierFileProblem{problem.status, problem.reason, {}});
    }
    outcome.messages = detectionMessages(*detection);
  }
  if (detection && *detection && !(*detection)->found.detections.empty()) {
    const PhotographDetections& found = (*detection)->found;
    try {
      // Assigning a Mat shares its pixels, so the boxes then land in the photograph; only clone()
      // gives separate ones.
      cv::Mat copy = drawOnPhotograph ? photograph : photograph.clone();
      // Built aside and moved in only once the drawing has succeeded, so no half-written report
      // gets out.
      std::string reportText = timingLine;
      annotateDetections(found.detections, copy, reportText);
      outcome.copy = copy;
      outcome.reportText = std::move(reportText);
      outcome.reported = found;
    } catch (const std::exception& error) {
      outcome.errors += diagnosticLine(work.inputPath, "annotation failed, reported with nothing "
                                                       "found: " + reasonOf(error));
      outcome.failed = true;
      // Needed when copying the detections threw after the new text had been moved in.
      outcome.reportText = timingLine;
    }
  }
  // With nothing drawn, the copy is the photograph itself.
  if (outcome.copy.empty()) outcome.copy = photograph;
}

}  // namespace

// Leaves the caller's pixels undrawn, but with nothing found outcome.copy shares them, so a later
// change to one shows in the other. Nothing is encoded here.
void detectAndAnnotate(const cv::Mat& photograph, const PhotographWork& work,
                       PhotographOutcome& outcome) {
  detectAndAnnotateInto(photograph, false, work, outcome);
}

namespace {

// Rounds down: 1572864 bytes, one and a half MiB, read "1 MiB".
std::string mebibytes(std::uint64_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

// Asks the run's budget for a photograph's memory, in list order. Whatever
// happens, the photograph's turn has passed when this ends.
class BudgetTurn {
 public:
  BudgetTurn(const PhotographWork& work, PhotographOutcome& outcome)
      : work_(work), outcome_(outcome) {}
  ~BudgetTurn() {
    if (work_.budget != nullptr && !taken_) work_.budget->pass(work_.order);
  }
  // A copy would pass the same turn a second time.
  BudgetTurn(const BudgetTurn&) = delete;
  BudgetTurn& operator=(const BudgetTurn&) = delete;

  AdmitFunction admitFunction() {
    if (work_.budget == nullptr) return {};
    // Captures this object, so the function may be called only while the BudgetTurn lives.
    return [this](std::uint64_t bytes, bool toldByHeader) -> Done {
      // From here on the destructor leaves the turn alone, even if the claim is refused.
      taken_ = true;
      MemoryBudget& budget = *work_.budget;
      // Without a header's word the pixel limit stands for the photograph,
      // which then at worst waits to be worked on alone.
      const std::uint64_t claim = toldByHeader ? bytes : std::min(bytes, budget.total());
      // With a budget of 2 GiB and 3 GiB asked for, the claim is 3 GiB if a header told the size,
      // else 2 GiB. What is admitted stays in the outcome and goes to the caller with it.
      outcome_.memoryClaim = budget.admit(work_.order, claim);
      if (outcome_.memoryClaim) return {};
      return Problem{"its header's size would take about " + mebibytes(bytes) +
                     ", more than the memory budget of " + mebibytes(budget.total()) + " (" +
                     kMemoryBudgetOption + ")"};
    };
  }

 private:
  const PhotographWork& work_;
  PhotographOutcome& outcome_;
  bool taken_ = false;
};

}  // namespace

PhotographOutcome processPhotograph(const PhotographWork& work) {
  PhotographOutcome outcome;
  // Stands outside the try block, so the turn is also passed when loading fails before asking the
  // budget.
  BudgetTurn turn(work, outcome);
  try {
    LoadedPhotograph photograph =
        loadPhotograph(work.inputPath, work.maxPixels, turn.admitFunction());
    // Added before the image is checked, so the warnings of a failed load are reported too.
    for (const std::string& warning : photograph.warnings)
      outcome.errors += diagnosticLine(work.inputPath, warning);
    if (!photograph.image) {
      outcome.messages = loadImageErrorMessage();
      outcome.errors += diagnosticLine(work.inputPath, photograph.image.reason());
      outcome.failed = true;
      return outcome;
    }
    detectAndAnnotateInto(*photograph.image, true, work, outcome);
    photograph.image->release();  // the copy holds it now
    encodeCopy(work, outcome);
  } catch (const std::exception& error) {
    // Only building the texts themselves can get here, out of memory.
    outcome.failed = true;
    outcome.errors += diagnosticLine(work.inputPath, reasonOf(error));
    if (!outcome.loaded) outcome.messages = loadImageErrorMessage();
  }
  // Has to follow encodeCopy, which reads these pixels.
  if (!work.keepCopy) outcome.copy.release();
  return outcome;
}

}  // namespace tl
