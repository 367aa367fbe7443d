// The whole work on one photograph of a batch run: load, detect, annotate
// and save, with every failure kept inside the photograph. Whatever is to be
// said comes back in the outcome, for the caller to emit in list order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <opencv2/core.hpp>
#include <optional>
#include <string>
#include <vector>

#include "tl/app/loading/jpeg_codec.h"
#include "tl/app/run/batch_options.h"
#include "tl/core/types.h"
#include "tl/core/verification.h"
#include "tl/io/classifier_file.h"
#include "tl/io/result.h"

namespace tl {

class MemoryBudget;

struct PhotographWork {
  std::string name;            // as listed; the timing line shows it escaped
  std::string inputPath;       // the photograph's file
  std::string copyPath;        // where the annotated copy goes
  std::string classifierPath;  // read anew for this photograph
  DetectionSearch search = DetectionSearch::Classic;
  int frameNumber = 1;         // position in the list, from 1
  std::uint64_t maxPixels = 0;
  bool keepCopy = false;       // keep the annotated copy in the outcome (for the window)
  // The run's memory budget, asked in list order (`order`, from 0) before
  // the photograph is read; none: no budget.
  MemoryBudget* budget = nullptr;
  std::size_t order = 0;
  // Also find the lights above this housing score bound for the detections
  // file (PhotographOutcome::aboveThreshold), outside the timed detection.
  std::optional<float> listingThreshold;
};

struct PhotographOutcome {
  bool loaded = false;  // false: skipped as unloadable, nothing to report or save
  // Standard output, in this order: the detection's messages ("load image
  // error!", "read parm for SVM error!", region notices), the report text
  // (also the report file's), then whatever saving the copy had to say.
  std::string messages;
  std::string reportText;
  std::string afterReport;
  std::string errors;  // standard error lines, each naming its file
  // What the classifier file gave: usable, or why not (without the set read
  // so far). None when it was not read: the photograph was unloadable, or
  // the detection failed.
  std::optional<Result<void, ClassifierFileProblem>> classifierFile;
  bool failed = false;  // unloadable, or a step failed
  bool copyUnwritten = false;
  // The Detections the report lists, with their housing scores: none when
  // annotation failed.
  Verification reported;
  std::optional<Verification> aboveThreshold;  // with work.listingThreshold: what it lets pass
  cv::Mat copy;                       // the annotated copy, when kept
  EncodedImage encodedCopy;           // until saveEncodedCopy saves it
  bool savePending = false;           // encodedCopy waits for saveEncodedCopy
  // The photograph's share of the memory budget, given back when the
  // outcome (with its copies) is gone.
  std::shared_ptr<const void> memoryClaim;
};

// Load, detect, annotate and encode `work`'s photograph; the caller saves
// the copy with saveEncodedCopy, so that copies are written in list order.
PhotographOutcome processPhotograph(const PhotographWork& work);

// Saves the copy that processPhotograph encoded and adds what saving had to
// say to `outcome`. Does nothing when no copy waits.
void saveEncodedCopy(const PhotographWork& work, PhotographOutcome& outcome);

// Detect and annotate a photograph already loaded (not empty) into
// `outcome`: the messages, the report text, the Detections, and the
// annotated copy, always kept. Nothing is saved.
void detectAndAnnotate(const cv::Mat& photograph, const PhotographWork& work,
                       PhotographOutcome& outcome);

}  // namespace tl
