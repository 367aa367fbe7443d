// A wide run over hostile inputs behaves as a classic one: the same
// messages, the same photographs reported, nothing lost, no crash.
#include <gtest/gtest.h>

#include <filesystem>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <sstream>

#include "detect_run.h"
#include "street_scene.h"
#include "temp_dir.h"

namespace tl {
namespace {

namespace fs = std::filesystem;

// The report lines without their times.
std::string withoutTimes(const std::string& text) {
  // Each line is cut at its first "; total time:", so anything after that mark goes too; a line
  // without it is kept whole. Every line gets a "\n" back, even a last one that had none, so a
  // missing final newline makes no difference to a comparison.
  std::string result;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t time = line.find("; total time:");
    result += (time == std::string::npos ? line : line.substr(0, time)) + "\n";
  }
  return result;
}

TEST(WideSearch, HostileInputsGiveTheClassicRunsMessages) {
  testing::DetectFolder folder;
  folder.addRejectingClassifier();
  folder.addPhotograph("a.jpg", testing::drawStreetScene({96, 64}, {{LampColour::Red, {40, 10}, 8}}));
  folder.addPhotograph("b-one-pixel.jpg", cv::Mat(1, 1, CV_8UC3, cv::Scalar(0, 0, 255)), ".png");
  folder.addPhotograph("c-thin.jpg", cv::Mat(2, 400, CV_8UC3, cv::Scalar(30, 200, 40)), ".png");
  folder.addPhotograph("d-bright.jpg", cv::Mat(80, 80, CV_8UC3, cv::Scalar(255, 255, 255)), ".png");
  testing::writeFile(folder.inputFile("e-empty.jpg"), "");
  // Reads back the photograph added above, so a.jpg has to exist by now. Half of its bytes give a
  // file that begins as a real picture and then breaks off.
  std::string cut = testing::readFile(folder.inputFile("a.jpg"));
  testing::writeFile(folder.inputFile("f-cut.jpg"), cut.substr(0, cut.size() / 2));
  testing::writeFile(folder.inputFile("g-text.jpg"), "not an image at all\n");
  fs::create_directory(folder.inputFile("h-folder.jpg"));
  // Lamps in every cell, far more than the lamp limit.
  cv::Mat crowded(400, 400, CV_8UC3, cv::Scalar(20, 20, 20));
  // 50 by 50 discs, five pixels across and eight apart. The colours alternate like a chessboard:
  // at (4, 4) the sum 8 leaves a remainder and gives green, at (12, 4) the sum 16 leaves none and
  // gives red.
  for (int y = 4; y < 400; y += 8) {
    for (int x = 4; x < 400; x += 8) {
      cv::circle(crowded, {x, y}, 2, (x + y) % 16 ? cv::Scalar(40, 230, 60) : cv::Scalar(40, 40, 230),
                 cv::FILLED);
    }
  }
  folder.addPhotograph("i-crowded.jpg", crowded, ".png");

  const testing::DetectRun classic = testing::runDetectWith(folder.path(), {"."});
  // Taken before the second run, which works in the same folder and whose report is read from
  // there as well.
  const std::string classicReport = folder.report();
  const testing::DetectRun wide = testing::runDetectWith(
      folder.path(), {".", "--search", "wide", "--classifier", folder.file("parm_for_SVM20141113.bin")});
  EXPECT_EQ(wide.exitStatus, classic.exitStatus) << wide.errors;
  EXPECT_EQ(wide.errors, classic.errors);
  EXPECT_EQ(withoutTimes(wide.output), withoutTimes(classic.output));
  EXPECT_EQ(withoutTimes(folder.report()), withoutTimes(classicReport));
  // Two runs that failed alike would satisfy the equalities above; this makes sure that the wide
  // one got to its end.
  EXPECT_NE(wide.output.find("detection complete. "), std::string::npos);
  // Just the five inputs written as whole pictures are expected to have a saved copy.
  for (const char* name : {"a.jpg", "b-one-pixel.jpg", "c-thin.jpg", "d-bright.jpg", "i-crowded.jpg"}) {
    EXPECT_FALSE(folder.savedCopy(name).empty()) << name;
  }
}

}  // namespace
}  // namespace tl
