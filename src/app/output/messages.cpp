/*
 * Holds the wording of the messages about a run and its photographs; the functions only build text
 * and print nothing.
 */
#include "tl/app/output/messages.h"

#include "tl/app/output/text_format.h"

namespace tl {
namespace {

const char* regionNoticeText(RegionNotice notice) {
  switch (notice) {
    case RegionNotice::SizeMismatch:
      return "error!! ROI size does not agree with the buff size!!\n";
    case RegionNotice::OutOfBounds:
      return "error!! ROI points out of the buff boundary!!\n";
    case RegionNotice::None:
      break;
  }
  return "";
}

}  // namespace

std::string listingFailureMessage(int code) {
  std::string text;
  appendFormatted(text, "Invalid File Handle. GetLastError reports %d\n", code);
  return text;
}

// The order matters: a missing photograph hides a refused classifier file, and either hides the
// region notices. Without any of these the text is empty.
std::string detectionMessages(const PhotographRun& run) {
  if (run.found.outcome == DetectionOutcome::NoPhotograph) return "load image error!\n";
  if (run.classifierStatus == ClassifierFileStatus::Refused) return "read parm for SVM error!\n";
  std::string text;
  for (const RegionNotice notice : run.found.notices) text += regionNoticeText(notice);
  return text;
}

// The path goes in as given, so a caller must escape control characters beforehand.
std::string unwritableMessage(const std::string& what, const std::string& path) {
  return "cannot write " + what + " \"" + path + "\"\n";
}

std::string completionMessage() { return "detection complete. \n"; }

}  // namespace tl
