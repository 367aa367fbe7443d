/*
 * Builds the texts a run shows its user and returns them as strings, leaving the printing to the
 * caller. An empty string means there is nothing to say.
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

std::string loadImageErrorMessage() { return "load image error!\n"; }

std::string detectionMessages(const DetectionOrClassifierProblem& detection) {
  // Of the failures, only a refused classifier file has a text here; any other gives an empty
  // string.
  if (!detection) {
    return detection.problem().status == ClassifierFileStatus::Refused
               ? "read parm for SVM error!\n"
               : "";
  }
  const PhotographDetections& found = detection->found;
  if (found.outcome == DetectionOutcome::NoPhotograph) return loadImageErrorMessage();
  std::string text;
  // Notices are joined in the order they were recorded, one line each; None adds nothing.
  for (const RegionNotice notice : found.notices) text += regionNoticeText(notice);
  return text;
}

std::string unwritableMessage(const std::string& what, const std::string& path) {
  return "cannot write " + what + " \"" + path + "\"\n";
}

std::string completionMessage() { return "detection complete. \n"; }

}  // namespace tl
