/*
 * Runs detection over the images listed in the input folder, one after another, and returns 0 or 1
 * as the status. A photograph is loaded, detected and timed; its text goes to stdout and the
 * report file, its annotated copy to the window and the result folder. A failed write is reported
 * and remembered in somethingUnwritten, so the run goes on but ends with 1. The window, report
 * file and detections file are optional: a null pointer turns each off.
 */
#include "tl/app/batch_run.h"

#include <chrono>
#include <memory>
#include <cstdio>
#include <cstdlib>
#include <opencv2/imgcodecs.hpp>
#include <vector>

#include "tl/app/annotation.h"
#include "tl/app/detections_file.h"
#include "tl/app/display.h"
#include "tl/app/image_listing.h"
#include "tl/app/jpeg_codec.h"
#include "tl/app/messages.h"
#include "tl/app/names.h"
#include "tl/app/photograph_detection.h"
#include "tl/app/process_setup.h"
#include "tl/app/result_window.h"
#include "tl/app/text_format.h"

namespace tl {
namespace {

// A steady clock, so that a change of the system time cannot distort an elapsed time.
int64_t monotonicMilliseconds() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// An empty image when `path` is no decodable photograph.
cv::Mat loadPhotograph(const std::string& path) {
  try {
    return readColourImage(path);
  } catch (const cv::Exception&) {
    return cv::Mat();
  }
}

// Both ways of failing, a false result and an OpenCV exception, reach the caller as false.
bool saveCopy(const std::string& path, const cv::Mat& copy) {
  try {
    return writeImage(path, copy);
  } catch (const cv::Exception&) {
    return false;
  }
}

void reportUnwritable(const char* what, const std::string& path) {
  std::fputs(unwritableMessage(what, path).c_str(), stdout);
  std::fflush(stdout);
}

// `name` inside the working folder; relative to the current folder as it
// stands when that is the working folder, so messages name it as before.
std::string inWorkingFolder(const BatchOptions& options, const std::string& name) {
  if (options.workingFolder.empty() || options.workingFolder == ".") return name;
  return options.workingFolder + "/" + name;
}

}  // namespace

// An elapsedMs of 1500 at frameNumber 3 gives 1.5 and 0.5 seconds: the second figure divides this
// one photograph's time by its position, which runBatch counts from 1.
std::string formatTimingLine(const std::string& name, int64_t elapsedMs, int frameNumber) {
  const double seconds = static_cast<double>(elapsedMs) / 1000.0;
  std::string line;
  appendFormatted(line, "current frame:%s; total time: %fs, argv time:%fs \n", name.c_str(),
                  seconds, seconds / frameNumber);
  return line;
}

int runBatch(const BatchOptions& options) {
  prepareProcessForDetection();

  const std::string inputFolder = inWorkingFolder(options, kInputFolder);
  const std::string resultFolder = inWorkingFolder(options, kResultFolder);
  const std::string classifierPath = inWorkingFolder(options, kClassifierFileName);

  const std::vector<std::string> names = listImageFiles(inputFolder);

  std::unique_ptr<ResultWindow> window;
  if (windowsCanBeShown()) {
    // windowsCanBeShown returns false for an unset DISPLAY, so getenv does not give null here,
    // from which no std::string can be made.
    window = std::make_unique<ResultWindow>(screenSize(std::getenv("DISPLAY")));
  }

  bool somethingUnwritten = false;
  const std::string reportPath = resultFolder + "/" + kReportFileName;
  std::FILE* report = std::fopen(reportPath.c_str(), "w");
  if (report == nullptr) {
    reportUnwritable("the report file", reportPath);
    somethingUnwritten = true;
  }

  std::unique_ptr<DetectionsFile> detectionsFile;
  if (!options.detectionsPath.empty()) {
    detectionsFile = std::make_unique<DetectionsFile>(options.detectionsPath);
  }

  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string& name = names[i];
    const cv::Mat photograph = loadPhotograph(inputFolder + "/" + name);

    // The timed span covers detection and the printing of its messages, but neither the loading
    // before it nor the drawing and saving after it.
    const int64_t t1 = monotonicMilliseconds();
    const PhotographRun run = detectPhotograph(photograph, classifierPath);
    const std::string messages = detectionMessages(run);
    if (!messages.empty()) {
      std::fputs(messages.c_str(), stdout);
      std::fflush(stdout);
    }
    const int64_t t2 = monotonicMilliseconds();
    // "load image error!" has been said; there is nothing to report, show or
    // save, and later names keep their frame numbers.
    if (run.found.outcome == DetectionOutcome::NoPhotograph) continue;

    // A plain cv::Mat copy would share its pixels with photograph, and drawing on one would change
    // both.
    cv::Mat copy = photograph.clone();
    std::string reportText = formatTimingLine(name, t2 - t1, static_cast<int>(i + 1));
    annotateDetections(run.found.detections, copy, reportText);

    std::fputs(reportText.c_str(), stdout);
    if (report != nullptr) std::fputs(reportText.c_str(), report);
    if (detectionsFile) detectionsFile->add(name, static_cast<int>(i + 1), run.found);

    if (window) window->show(copy);

    const std::string copyPath = resultFolder + "/" + name;
    if (!saveCopy(copyPath, copy)) {
      reportUnwritable("the annotated copy", copyPath);
      somethingUnwritten = true;
    }
  }

  // fclose writes out what is still buffered, so a full disk may show only here. A report that
  // could not be opened has been reported already.
  if (report != nullptr && std::fclose(report) != 0) {
    reportUnwritable("the report file", reportPath);
    somethingUnwritten = true;
  }
  if (detectionsFile && !detectionsFile->finish()) {
    std::fprintf(stderr, "tl-detect: cannot write the detections file %s\n",
                 detectionsFile->path().c_str());
    somethingUnwritten = true;
  }
  std::fputs(completionMessage().c_str(), stdout);
  if (window) {
    window->waitForKeyOrClose();
    window.reset();
  }
  return somethingUnwritten ? 1 : 0;
}

}  // namespace tl
