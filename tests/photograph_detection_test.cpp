// One photograph as tl-detect runs it: the outcomes of the core and the
// classifier file, and the messages the app makes of them.
#include "tl/app/run/photograph_detection.h"

#include <gtest/gtest.h>

#include "classifier_sets.h"
#include "temp_dir.h"
#include "tl/app/output/messages.h"
#include "tl/io/classifier_file.h"

namespace tl {
namespace {

// Runs each row of a table through detectPhotograph and then detectionMessages, so the outcome and
// its wording are checked on the same result.
TEST(PhotographDetection, OutcomesAndTheirMessages) {
  testing::TempDir dir;
  const std::string usable = dir / "usable.bin";
  ASSERT_TRUE(writeClassifierSet(testing::constantClassifierSet(1.0f), usable));
  const std::string malformed = dir / "malformed.bin";
  // The explicit length 3 is needed because the literal holds zero bytes; without it the string
  // would end after the first byte.
  testing::writeFile(malformed, std::string("\x05\0\0", 3));
  const std::string unusable = dir / "unusable.bin";
  testing::writeFile(unusable, std::string(4, '\0'));  // no classifiers

  // OpenCV orders channels blue, green, red, so this scalar is pure red; the size is 48 rows by 64
  // columns.
  const cv::Mat photograph(48, 64, CV_8UC3, cv::Scalar(0, 0, 255));
  struct Case {
    const char* name;
    cv::Mat photograph;
    std::string classifierPath;
    ClassifierFileStatus status;  // Usable too for no photograph: nothing to read
    const char* messages;
  };
  // The first two rows name the same absent file and differ only in the photograph, so a Usable
  // status in the first shows that the empty photograph is decided before the file matters.
  const Case cases[] = {
      {"no photograph: the file is not read", cv::Mat(), dir / "absent.bin",
       ClassifierFileStatus::Usable, "load image error!\n"},
      {"missing classifier file", photograph, dir / "absent.bin", ClassifierFileStatus::Missing,
       ""},
      {"folder for a classifier file", photograph, dir.path().string(),
       ClassifierFileStatus::Unreadable, ""},
      {"malformed classifier file", photograph, malformed, ClassifierFileStatus::Refused,
       "read parm for SVM error!\n"},
      {"unusable classifier file", photograph, unusable, ClassifierFileStatus::Refused,
       "read parm for SVM error!\n"},
      {"usable classifier file", photograph, usable, ClassifierFileStatus::Usable, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ::testing::internal::CaptureStdout();
    const DetectionOrClassifierProblem detection = detectPhotograph(c.photograph, c.classifierPath);
    // Fetching the output also ends the capture, which must happen before the next round starts
    // another one.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");  // the app prints, not the detection
    // problem() is asked only when the result is false, that is, when the classifier file stopped
    // the detection.
    EXPECT_EQ(detection ? ClassifierFileStatus::Usable : detection.problem().status, c.status);
    EXPECT_EQ(detection.reason().empty(), c.status == ClassifierFileStatus::Usable);
    if (detection) {
      // An empty photograph still gives a true result; only its outcome tells it from a real
      // detection.
      EXPECT_EQ(detection->found.outcome,
                c.photograph.empty() ? DetectionOutcome::NoPhotograph : DetectionOutcome::Detected);
      // The whole red photograph is one Candidate, which the set accepts.
      EXPECT_EQ(detection->found.detections.size(), c.photograph.empty() ? 0u : 1u);
    }
    EXPECT_EQ(detectionMessages(detection), c.messages);
  }
}

TEST(PhotographDetection, RegionNoticesAreSaidInOrder) {
  DetectionWithClassifiers detection;
  // The repeated notice must give a repeated line: three notices, three lines, with no merging of
  // equal ones.
  detection.found.notices = {RegionNotice::OutOfBounds, RegionNotice::SizeMismatch,
                             RegionNotice::OutOfBounds};
  EXPECT_EQ(detectionMessages(detection),
            "error!! ROI points out of the buff boundary!!\n"
            "error!! ROI size does not agree with the buff size!!\n"
            "error!! ROI points out of the buff boundary!!\n");
}

}  // namespace
}  // namespace tl
