#include "tl/app/run/batch_run.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include "tl/app/display/display.h"
#include "tl/app/display/result_window.h"
#include "tl/app/display/toolkit_exit.h"
#include "tl/app/loading/decode_limit.h"
#include "tl/app/loading/image_limits.h"
#include "tl/app/loading/image_listing.h"
#include "tl/app/loading/plugin_module.h"
#include "tl/app/output/coco_image_ids.h"
#include "tl/app/output/detections_file.h"
#include "tl/app/output/diagnostics.h"
#include "tl/app/output/messages.h"
#include "tl/app/output/name_escaping.h"
#include "tl/app/output/output_clash.h"
#include "tl/app/output/run_output.h"
#include "tl/app/run/job_count.h"
#include "tl/app/run/memory_budget.h"
#include "tl/app/run/names.h"
#include "tl/app/run/ordered_work.h"
#include "tl/app/run/photograph_work.h"
#include "tl/app/run/process_setup.h"
#include "tl/app/run/stop_request.h"

namespace tl {
namespace {

// Finished photographs that may wait for this thread, per worker: enough to
// keep the workers busy while one photograph is shown or saved, few enough
// that memory stays that of a few photographs per worker.
constexpr std::size_t kPhotographsInFlightPerJob = 2;

// `name` inside the working folder; relative to the current folder as it
// stands when that is the working folder, so that messages name a
// file as "test data/a.jpg" when the run is in its working folder.
std::string inWorkingFolder(const BatchOptions& options, const std::string& name) {
  if (options.workingFolder.empty() || options.workingFolder == ".") return name;
  return options.workingFolder + "/" + name;
}

// Says why the classifier file cannot be used, once for as long as the
// reason stays the same: not again for every photograph.
class ClassifierFileNotes {
 public:
  explicit ClassifierFileNotes(std::string path) : path_(std::move(path)) {}

  std::string noteFor(const PhotographOutcome& outcome) {
    // Not read at all, or the detection failed before it was judged.
    if (!outcome.classifierFile) return "";
    if (outcome.classifierFile->ok()) {
      lastProblem_.clear();
      return "";
    }
    const std::string& reason = outcome.classifierFile->reason();
    if (reason == lastProblem_) return "";
    lastProblem_ = reason;
    return diagnosticLine(path_, reason + ", so no lights can be found");
  }

 private:
  std::string path_;
  std::string lastProblem_;
};

// Status of a run refused before any work, as for wrong arguments.
constexpr int kRefusedRunStatus = 2;
// A run stopped by a signal ends with 128 + its number, as the shell says.
constexpr int kSignalStatusBase = 128;

// Why the run's outputs would destroy its inputs or each other, as one line
// on standard error; empty when they would not.
std::string outputClash(const std::string& inputFolder, const std::string& resultFolder,
                        const std::string& classifierPath, const std::string& cocoImagesPath,
                        const std::string& detectionsPath, const std::vector<std::string>& names) {
  if (sameFolder(resultFolder, inputFolder)) {
    return diagnosticLine(resultFolder, std::string("is the folder \"") + inputFolder +
                                            "\" itself, so the copies would replace the "
                                            "photographs; nothing was done");
  }
  std::vector<RunFile> inputs, outputs;
  inputs.push_back({classifierPath, "the classifier file"});
  if (!cocoImagesPath.empty()) inputs.push_back({cocoImagesPath, "the COCO images file"});
  outputs.push_back({resultFolder + "/" + kReportFileName, "the report file"});
  for (const std::string& name : names) {
    inputs.push_back({inputFolder + "/" + name, "the photograph"});
    outputs.push_back({resultFolder + "/" + name, "the annotated copy"});
  }
  if (!detectionsPath.empty()) outputs.push_back({detectionsPath, "the detections file"});
  return findOutputClash("tl-detect", inputs, outputs);
}

// The id `ground` gives each of `names` into `ids`; false, having said why
// on standard error, when the file cannot be read or lacks a photograph.
bool lookUpImageIds(const std::string& ground, const std::vector<std::string>& names,
                    std::vector<int64_t>& ids) {
  const Result<CocoImageIds> table = CocoImageIds::load(ground);
  if (!table) {
    std::fputs(diagnosticLine(ground, table.reason()).c_str(), stderr);
    return false;
  }
  for (const std::string& name : names) {
    const std::optional<int64_t> id = table->idOf(name);
    if (!id) {
      std::fputs(diagnosticLine(ground, "has no image named " + name +
                                            ", so no detections file is written").c_str(),
                 stderr);
      return false;
    }
    ids.push_back(*id);
  }
  return true;
}

}  // namespace

int runBatch(const BatchOptions& options) {
  noteStopSignals();
  // A job count beyond reason is a wrong argument: refused before anything
  // is read or written.
  const Result<unsigned> jobs = resolveJobCount(options.jobs);
  if (!jobs) {
    std::fputs(("tl-detect: " + jobs.reason() + "\n").c_str(), stderr);
    return 2;
  }
  prepareProcessForDetection();
  keepRunningOnWriteSignals();
  installDecodeLimit();
  const PixelLimit pixelLimit = pixelLimitFromEnvironment();
  if (!pixelLimit.warning.empty()) {
    std::fputs(diagnosticLine(kMaxImagePixelsVariable, pixelLimit.warning).c_str(), stderr);
  }

  const std::string inputFolder = inWorkingFolder(options, kInputFolder);
  const std::string resultFolder = inWorkingFolder(options, kResultFolder);
  const std::string classifierPath =
      !options.classifierPath.empty()
          ? options.classifierPath
          : inWorkingFolder(options, options.search == DetectionSearch::Wide
                                         ? kWideClassifierFileName
                                         : kClassifierFileName);

  Result<std::vector<std::string>, ListingProblem> listed = listImageFiles(inputFolder);
  if (!listed) reportListingFailure(inputFolder, listed.problem());
  const std::vector<std::string> names = listed ? std::move(*listed) : std::vector<std::string>();
  std::fflush(stdout);
  // The listing has said why there is nothing to do.
  bool somethingFailed = names.empty();

  // Nothing is written, not even emptied, before every output is known to
  // be a file of its own.
  const std::string clash =
      outputClash(inputFolder, resultFolder, classifierPath, options.cocoImagesPath,
                  options.detectionsPath, names);
  if (!clash.empty()) {
    std::fputs(clash.c_str(), stderr);
    return kRefusedRunStatus;
  }
  // The results take their image ids from the ground truth, which must
  // know every photograph: checked before any work, so nothing is written
  // for a run whose results could not be matched.
  std::vector<int64_t> imageIds;
  if (!options.cocoImagesPath.empty() &&
      !lookUpImageIds(options.cocoImagesPath, names, imageIds)) {
    return 1;
  }
  std::unique_ptr<DetectionsFile> detectionsFile;
  if (!options.detectionsPath.empty()) {
    Result<std::unique_ptr<DetectionsFile>> opened = DetectionsFile::open(options.detectionsPath);
    if (!opened) {
      std::fputs(diagnosticLine(options.detectionsPath, opened.reason()).c_str(), stderr);
      return kRefusedRunStatus;
    }
    detectionsFile = std::move(*opened);
  }
  // Should the window toolkit end the process, a JSON detections file held
  // in memory is written out first; the hook goes before the file does.
  struct ToolkitEndHook {
    ~ToolkitEndHook() { finishBeforeToolkitEnds(nullptr); }
  } toolkitEndHook;
  // The detections file completed: nothing, or the line that says why not.
  const auto finishDetections = [&detectionsFile]() -> std::string {
    const Done finished = detectionsFile->finish();
    if (finished) return {};
    return diagnosticLine(detectionsFile->path(),
                          finished.reason().empty() ? "cannot be written" : finished.reason());
  };
  if (detectionsFile) {
    finishBeforeToolkitEnds(
        [&finishDetections] { std::fputs(finishDetections().c_str(), stderr); });
  }

  std::unique_ptr<ResultWindow> window;
  {
    Result<std::unique_ptr<DisplayConnection>> opened = DisplayConnection::openForWindows();
    if (!opened) {
      const std::string displayName = std::string("DISPLAY=") + std::getenv("DISPLAY");
      std::fputs(diagnosticLine(displayName, opened.reason()).c_str(), stderr);
    }
    std::unique_ptr<DisplayConnection> display = opened ? std::move(*opened) : nullptr;
    if (display) {
      // The window library connects while the probe's connection still holds.
      try {
        window = std::make_unique<ResultWindow>(std::move(display));
      } catch (const ModuleUnavailable& error) {
        // As without a display, but saying why.
        const std::string why = "cannot be loaded, so no window is shown: " + error.reason();
        std::fputs(diagnosticLine(error.path(), why).c_str(), stderr);
      }
    }
  }

  RunOutput output(resultFolder + "/" + kReportFileName);
  ClassifierFileNotes classifierNotes(classifierPath);

  MemoryBudget budget(options.memoryBudgetBytes != 0 ? options.memoryBudgetBytes
                                                      : defaultMemoryBudget());

  auto workOf = [&](std::size_t i) {
    PhotographWork work;
    work.name = names[i];
    work.inputPath = inputFolder + "/" + names[i];
    work.copyPath = resultFolder + "/" + names[i];
    work.classifierPath = classifierPath;
    work.search = options.search;
    work.frameNumber = static_cast<int>(i + 1);
    work.maxPixels = pixelLimit.pixels;
    work.keepCopy = window != nullptr;
    work.budget = &budget;
    work.order = i;
    if (detectionsFile && options.detectionsThreshold != 0.0f) {
      work.listingThreshold = options.detectionsThreshold;
    }
    return work;
  };
  // Photographs are loaded, detected, annotated and encoded on the workers;
  // this thread saves, shows and reports them in list order, as one thread
  // doing everything would.
  const unsigned workers = workersFor(*jobs, names.size());
  shareAllocatorArenas(workers);
  const std::size_t reported = runInOrder<PhotographOutcome>(
      names.size(), workers, kPhotographsInFlightPerJob * std::size_t{workers},
      [&](std::size_t i) { return processPhotograph(workOf(i)); },
      [&](std::size_t i, PhotographOutcome& outcome) {
        const PhotographWork work = workOf(i);
        saveEncodedCopy(work, outcome);
        output.explain(outcome.errors);
        output.explain(classifierNotes.noteFor(outcome));
        if (outcome.failed || outcome.copyUnwritten || !outcome.classifierFile ||
            !outcome.classifierFile->ok())
          somethingFailed = true;
        output.say(outcome.messages);
        // Unloadable: nothing to report, show or save, and later names keep
        // their frame numbers.
        if (!outcome.loaded) return;
        output.report(outcome.reportText);
        if (detectionsFile) {
          const int64_t imageId = imageIds.empty() ? work.frameNumber : imageIds[i];
          detectionsFile->add(names[i], work.frameNumber, imageId,
                              work.listingThreshold ? outcome.aboveThreshold.value_or(Verification())
                                                    : outcome.reported);
        }
        output.say(outcome.afterReport);
        // Last, once everything of the photograph is out: the window toolkit
        // may end the process in here (toolkit_exit.h).
        if (window) {
          try {
            window->show(outcome.copy);
          } catch (const cv::Exception& error) {
            output.explain(diagnosticLine(work.inputPath, "cannot be shown: " + error.err));
          }
        }
      },
      [&](unsigned started, const std::string& reason) {
        const std::string asked = std::to_string(workers);
        output.explain(
            started == 0
                ? "tl-detect: no worker thread of " + asked + " could be started (" + reason +
                      "), so the photographs are worked on one at a time\n"
                : "tl-detect: only " + std::to_string(started) + " worker threads of " + asked +
                      " could be started (" + reason + "), so the run goes on with them\n");
      },
      [] { return requestedStopSignal() != 0; });

  output.finish();
  finishBeforeToolkitEnds(nullptr);  // finished here, once
  if (detectionsFile) {
    if (const std::string problem = finishDetections(); !problem.empty()) {
      output.explain(problem);
      somethingFailed = true;
    }
  }
  if (const int signal = requestedStopSignal()) {
    output.explain(std::string("tl-detect: stopped by ") + (signal == SIGINT ? "SIGINT" : "SIGTERM") +
                   " after " +
                   std::to_string(reported) + " of " + std::to_string(names.size()) +
                   " photographs; every output holds what was reported\n");
    return kSignalStatusBase + signal;
  }
  output.say(completionMessage());
  const int status = output.somethingUnwritten() || somethingFailed ? 1 : 0;
  if (window) {
    window->waitForKeyOrClose(status);
    window.reset();
  }
  if (const int signal = requestedStopSignal()) return kSignalStatusBase + signal;
  return status;
}

}  // namespace tl
