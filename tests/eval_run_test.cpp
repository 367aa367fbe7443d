/*
 * Checks the evaluation of a labelled folder, from its labels file to the counts, the reports and
 * the exit codes of tl-eval. Most tests share a fixture that writes a small folder, then pass
 * evaluateFolder() a lambda with known output as the detector, so the expected counts can be
 * worked out by hand. The filled EvaluationRun is then inspected directly and through the
 * formatting functions. The last test runs the program itself. Where output is captured, the
 * matching Get call has to follow, because it ends the capture.
 */
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>

#include "claimed_size.h"
#include "curve_report.h"
#include "evaluation_run.h"
#include "number_text.h"
#include "run_tool.h"
#include "temp_dir.h"

namespace tl {
namespace {

// A folder of three listed photographs: one readable with two red lights,
// one missing and one that is not an image.
class LabelledFolder : public ::testing::Test {
 protected:
  // The two rows of lights.png are kept apart by another file, so the rows of a photograph have to
  // be gathered by name and not by adjacency. Empty fields after a name list a photograph without
  // lights. broken.jpg exists but cannot be decoded, unlike missing.jpg, which is never written.
  void SetUp() override {
    cv::imwrite(dir / "lights.png", cv::Mat(120, 160, CV_8UC3, cv::Scalar(40, 40, 40)));
    testing::writeFile(dir / "broken.jpg", "not a photograph");
    testing::writeFile(dir / "labels.csv",
                       "file,x,y,width,height,colour,shape\n"
                       "lights.png,10,10,20,43,red,round\n"
                       "missing.jpg,,,,,,\n"
                       "lights.png,100,20,20,43,red,up\n"
                       "broken.jpg,5,5,20,43,green,left\n");
  }
  // GoogleTest builds a new fixture object for each test, so a test may overwrite labels.csv
  // without affecting the others.
  testing::TempDir dir;
};

// The first detection lies exactly on the light at (10, 10) and counts as found although its shape
// is wrong. The light at (100, 20) is missed and the green detection is a false alarm. That makes
// precision 1 / (1 + 1) and recall 1 / (1 + 1), both 0.5.
TEST_F(LabelledFolder, CountsReadablePhotographsAndReportsTheOthers) {
  int calls = 0;
  const DetectFunction detect = [&calls](const cv::Mat& photograph,
                                         std::vector<Detection>& detections) {
    ++calls;
    EXPECT_EQ(photograph.cols, 160);
    detections.push_back({LightType::RedLeftArrow, 10, 10, 20, 43});  // on the round light
    detections.push_back({LightType::GreenRound, 60, 60, 20, 43});    // on nothing
    return true;
  };
  EvaluationRun run;
  std::string error;
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(evaluateFolder(dir.path().string(), detect, run, error)) << error;
  const std::string output = ::testing::internal::GetCapturedStderr();

  // The detector runs for the one readable photograph only, and once, although that photograph has
  // two label rows.
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(run.listedPhotographs, 3);
  EXPECT_EQ(run.evaluatedPhotographs, 1);
  // Unreadable files are listed in the order of the labels file.
  EXPECT_EQ(run.unreadableFiles, (std::vector<std::string>{"missing.jpg", "broken.jpg"}));
  EXPECT_NE(output.find("cannot read photograph " + (dir / "missing.jpg")), std::string::npos)
      << output;
  EXPECT_NE(output.find("cannot read photograph " + (dir / "broken.jpg")), std::string::npos)
      << output;
  // Only a photograph that was evaluated adds a time.
  EXPECT_EQ(run.detectionMilliseconds.size(), 1u);
  // The green left light of the broken photograph is not missed.
  EXPECT_EQ(run.counts.overall.trueDetections, 1);
  EXPECT_EQ(run.counts.overall.misses, 1);
  EXPECT_EQ(run.counts.overall.falseAlarms, 1);
  // Rows stand for the labelled type and columns for the detected one. The types count from 1,
  // hence the subtraction.
  EXPECT_EQ(run.counts.confusion[LightType::RedRound - 1][LightType::RedLeftArrow - 1], 1);

  const std::string text = formatEvaluationText(run);
  EXPECT_NE(text.find("3 listed, 1 evaluated, 2 unreadable"), std::string::npos) << text;
  const std::string json = formatEvaluationJson(run);
  EXPECT_NE(json.find("\"overall\": {\"true_detections\": 1, \"misses\": 1, \"false_alarms\": 1, "
                      "\"precision\": 0.500000, \"recall\": 0.500000}"),
            std::string::npos)
      << json;
  EXPECT_NE(json.find("\"unreadable_files\": [\"missing.jpg\", \"broken.jpg\"]"), std::string::npos)
      << json;
}

// A photograph is read as tl-detect reads it, with its pixel limit: a few
// kilobytes claiming 30000 x 30000 pixels cost nothing but their refusal.
TEST(EvaluationLoading, PhotographBeyondThePixelLimitIsUnreadable) {
  // Both files start from the same encoded bytes. That small.jpg is read shows that the claimed
  // size, 900 million pixels, is what makes huge.jpg unreadable.
  testing::TempDir dir;
  std::vector<uchar> bytes;
  ASSERT_TRUE(cv::imencode(".jpg", cv::Mat(64, 96, CV_8UC3, cv::Scalar(40, 40, 40)), bytes));
  testing::writeFile(dir / "small.jpg", std::string(bytes.begin(), bytes.end()));
  testing::writeFile(dir / "huge.jpg",
                     testing::withClaimedJpegSize({bytes.begin(), bytes.end()}, 30000, 30000));
  testing::writeFile(dir / "labels.csv", "file,x,y,width,height,colour,shape\nsmall.jpg,,,,,,\n"
                                         "huge.jpg,,,,,,\n");
  // The detector succeeds without finding anything; this test is only about which photographs
  // reach it.
  const DetectFunction detect = [](const cv::Mat&, std::vector<Detection>&) { return true; };
  EvaluationRun run;
  std::string error;
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(evaluateFolder(dir.path().string(), detect, run, error)) << error;
  const std::string output = ::testing::internal::GetCapturedStderr();

  // A refused photograph does not end the run: evaluateFolder() still returns true and the other
  // one is counted.
  EXPECT_EQ(run.evaluatedPhotographs, 1);
  EXPECT_EQ(run.unreadableFiles, std::vector<std::string>{"huge.jpg"});
  EXPECT_NE(output.find("cannot read photograph " + (dir / "huge.jpg") +
                        ": JPEG header claims 30000 x 30000 pixels, more than the limit"),
            std::string::npos)
      << output;
}

// A box over the upper part of the round light's housing overlaps it by
// IoU 0.47: a miss and a false alarm at 0.5, a true detection at 0.3. The
// enlarged photograph and its labels keep that.
TEST_F(LabelledFolder, JudgesAtTheGivenOverlapAndZoom) {
  // The detected box is 20 x 20 and the labelled one 20 x 43, so the IoU is 400 / 860, about 0.47.
  // Zoom 2 scales both boxes and leaves the ratio as it is.
  struct Case {
    double iou;
    double zoom;
    int64_t trueDetections;
    std::vector<double> stageThresholds;
  };
  // The stage thresholds start with the overlap in use, followed by those of 0.5 and 0.3 that
  // differ from it. So 0.3 gives {0.3, 0.5}, while 0.25 gives all three.
  const Case cases[] = {{0.5, 1.0, 0, {0.5, 0.3}},
                        {0.3, 1.0, 1, {0.3, 0.5}},
                        {0.25, 1.0, 1, {0.25, 0.5, 0.3}},
                        {0.3, 2.0, 1, {0.3, 0.5}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "IoU " << c.iou << ", zoom " << c.zoom);
    // This is the form of detector that also receives a trace, which the lambda leaves untouched.
    const TracedDetectFunction detect = [&c](const cv::Mat& photograph,
                                             std::vector<Detection>& detections,
                                             DetectionTrace&) {
      // The detector is handed the enlarged photograph, 320 pixels wide at zoom 2, so its boxes
      // have to be in enlarged coordinates as well.
      EXPECT_EQ(photograph.cols, static_cast<int>(160 * c.zoom));
      const cv::Rect top = zoomedBox(cv::Rect(10, 10, 20, 20), c.zoom);
      detections.push_back({LightType::RedRound, top.x, top.y, top.width, top.height});
      return true;
    };
    EvaluationRun run;
    std::string error;
    EvaluationSettings settings;
    settings.iou = c.iou;
    settings.zoom = c.zoom;
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(evaluateFolder(dir.path().string(), detect, run, error, settings)) << error;
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(run.counts.overall.trueDetections, c.trueDetections);
    // There is one detection and there are two labelled lights. A match therefore turns one false
    // alarm and two misses into none and one.
    EXPECT_EQ(run.counts.overall.falseAlarms, 1 - c.trueDetections);
    EXPECT_EQ(run.counts.overall.misses, 2 - c.trueDetections);
    EXPECT_EQ(run.stages.thresholds, c.stageThresholds);
    // Index 0 belongs to the first threshold, the overlap in use, so the lights found there agree
    // with the true detections. In the first case this is 0, where the threshold 0.3 would give 1.
    EXPECT_EQ(run.stages.stages[0][colourIndex(LampColour::Red)].found, c.trueDetections);
    // The outcomes keep the labelled boxes enlarged too, in the same coordinates as the
    // detections.
    EXPECT_EQ(run.outcomes.at(0).rows.at(0).box, zoomedBox(cv::Rect(10, 10, 20, 43), c.zoom));
    // The sweep takes the overlap as its own argument, so it must be given the one the run was
    // judged with.
    const PrecisionRecallCurves curves = sweepPrecisionRecall(run.outcomes, 400, c.iou);
    EXPECT_NE(formatCurveText(curves).find("(IoU " + iouText(c.iou) + ";"), std::string::npos);
    EXPECT_NE(formatEvaluationText(run).find("at IoU " + iouText(c.iou) + " or more"),
              std::string::npos);
  }
}

// A detector that returns false ends the evaluation, unlike an unreadable photograph, which is
// only reported. The error has to name the photograph at which it stopped.
TEST_F(LabelledFolder, StopsWhenTheDetectorCannotRun) {
  const DetectFunction failing = [](const cv::Mat&, std::vector<Detection>&) { return false; };
  EvaluationRun run;
  std::string error;
  ::testing::internal::CaptureStdout();
  EXPECT_FALSE(evaluateFolder(dir.path().string(), failing, run, error));
  ::testing::internal::GetCapturedStdout();
  EXPECT_NE(error.find("lights.png"), std::string::npos) << error;
}

TEST_F(LabelledFolder, MalformedLabelsNameTheLine) {
  testing::writeFile(dir / "labels.csv", "file,x,y,width,height,colour,shape\na.jpg,1,2\n");
  EvaluationRun run;
  std::string error;
  const DetectFunction never = [](const cv::Mat&, std::vector<Detection>&) {
    ADD_FAILURE() << "no photograph should be run";
    return true;
  };
  EXPECT_FALSE(evaluateFolder(dir.path().string(), never, run, error));
  EXPECT_NE(error.find("line 2"), std::string::npos) << error;
}

// Exit code 2 stands for a command line that is wrong in itself, and 1 for inputs or outputs that
// cannot be used. The test never creates x.bin, so in the rows that name it the expected complaint
// has to come without a classifier file being there.
TEST_F(LabelledFolder, ProgramRefusesBadArgumentsAndMissingInputs) {
  const std::string data = dir.path().string();
  // This folder exists but holds no labels file, which separates that case from a folder that is
  // not there.
  testing::TempDir empty;
  struct Case {
    std::vector<std::string> arguments;
    int exitCode;
    std::string message;
  };
  const Case cases[] = {
      {{}, 2, "--data is required"},
      {{"--data", data}, 2, "--classifier is required"},
      {{"--data", data, "--classifier"}, 2, "--classifier: 1 required FILE missing"},
      {{"--data", data, "--classifer", "x.bin"}, 2, "unknown option \"--classifer\""},
      {{"--data", data, "--classifier", "x.bin", "--json", dir / "no/x.json"}, 1,
       "cannot write " + dir / "no/x.json" + ": No such file or directory"},
      {{"--data", data, "--classifier", "x.bin", "--plot", dir / "x.jpg"}, 2, "must be a .png"},
      {{"--data", data + "/nowhere", "--classifier", "x.bin"}, 1, "no folder"},
      {{"--data", empty.path().string(), "--classifier", "x.bin"}, 1, "no labels file"},
      {{"--data", data, "--classifier", dir / "none.bin"}, 1, "no classifier file"},
      {{"--data", data, "--classifier", dir / "labels.csv"}, 1, "cannot be used"},
      {{"--data", data, "--classifier", "x.bin", "--iou", "0"}, 2, "--iou"},
      {{"--data", data, "--classifier", "x.bin", "--zoom", "-1"}, 2, "--zoom"},
      {{"--data", data, "--classifier", "x.bin", "--detections", "x.csv"}, 2, "excludes"},
      {{"--data", data, "--classifier", "x.bin", "--coco-images", "gt.json"}, 2, "requires"},
      {{"--data", data, "--detections", dir / "none.csv"}, 1, "cannot read the detections file"},
      {{"--data", data, "--detections", dir / "labels.csv"}, 1, "line 1: expected the header"},
      {{"--data", data, "--detections", dir / "bad.json"}, 1, "result 1: expected a category"},
      {{"--data", data, "--detections", dir / "bad.json", "--zoom", "2"}, 2, "--zoom needs"},
  };
  // The table above holds only the path, so writing the file here, before the loop, is early
  // enough. Category 11 is the entry to be refused, and results count from 1. With --zoom the same
  // file gives exit code 2, because the wrong combination of options is reported instead.
  testing::writeFile(dir / "bad.json", R"([{"image_id": 1, "category_id": 11, "bbox": [1, 2, 3, 4],
                                            "score": 0.5}])");
  for (const Case& c : cases) {
    const testing::ToolResult result = testing::runTool("tl-eval", c.arguments);
    EXPECT_EQ(result.exitCode, c.exitCode) << result.output;
    // Only part of the output has to match, so the wording around each message may change.
    EXPECT_NE(result.output.find(c.message), std::string::npos) << result.output;
  }
}

}  // namespace
}  // namespace tl
