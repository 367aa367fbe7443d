// The real tl-detect run in a working folder made for each test, without a
// display. No classifier file is present, so no photograph has Detections:
// each report text is its timing line alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <opencv2/imgcodecs.hpp>
#include <regex>

#include "detect_run.h"
#include "street_scene.h"
#include "tl/core/types.h"

namespace tl {
namespace {

using testing::DetectFolder;
using testing::DetectRun;
using testing::runDetect;

// Goes to standard output only and never into the report, so tests compare the output with the
// report text plus this line. The space before the newline is part of the comparison.
const char kCompletion[] = "detection complete. \n";

// Integer division places the single lamp: a 160 by 120 photograph gets it at (80, 24).
cv::Mat scene(const cv::Size& size, LampColour lampColour) {
  return testing::drawStreetScene(size, {{lampColour, {size.width / 2, size.height / 5}, 12}});
}

// The timing line of `name` as a pattern, the two figures captured.
std::string timingLinePattern(const std::string& name) {
  // Each character that has a meaning in a regular expression gets a backslash, so "a.jpg" becomes
  // "a\.jpg" and its dot matches a dot alone.
  return "current frame:" +
         std::regex_replace(name, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") +
         R"(; total time: (\d+\.\d{6})s, argv time:(\d+\.\d{6})s \n)";
}

// Checks that `text` is exactly the timing lines of `names` with the given
// frame numbers, in order, and that each second figure is the first over the
// frame number.
void expectTimingLines(const std::string& text,
                       const std::vector<std::pair<std::string, int>>& framesInOrder) {
  // The patterns are joined and matched against the whole text, so a missing, extra or swapped
  // line fails. A failed ASSERT leaves only this helper, and the calling test goes on.
  std::string pattern;
  for (const auto& nameAndFrame : framesInOrder) pattern += timingLinePattern(nameAndFrame.first);
  std::smatch match;
  ASSERT_TRUE(std::regex_match(text, match, std::regex(pattern))) << text;
  for (std::size_t i = 0; i < framesInOrder.size(); ++i) {
    // Group 0 is the whole match and each line captures two figures, so line i owns groups 2i+1
    // and 2i+2; the second line reads groups 3 and 4.
    const double total = std::stod(match[2 * i + 1].str());
    char share[64];
    // The share is worked out from the printed total and compared as text with six decimals: a
    // total of 0.030000 at frame 2 must be followed by 0.015000.
    std::snprintf(share, sizeof share, "%f", total / framesInOrder[i].second);
    EXPECT_EQ(match[2 * i + 2].str(), share) << framesInOrder[i].first;
  }
}

// A wrong status prints both streams, since the program's own messages usually tell why. The check
// is not fatal, so the output comparisons after it still run.
void expectFinished(const DetectRun& run, int exitStatus) {
  EXPECT_EQ(run.exitStatus, exitStatus) << "stdout:\n" << run.output << "stderr:\n" << run.errors;
}

TEST(BatchRun, ReportsEveryPhotographInNameOrderAndSavesItsCopy) {
  DetectFolder folder;
  // The names are added out of order and with the extension in mixed case. A.JPG and a.jpg must be
  // two files, which needs a case-sensitive file system.
  const std::vector<std::string> names = {"b.jpg", "A.JPG", "c.Jpg", "a.jpg"};
  // The widths run 160, 176, 192, 208, so a copy saved under another photograph's name fails the
  // size check below.
  for (std::size_t i = 0; i < names.size(); ++i)
    folder.addPhotograph(names[i], scene({160 + 16 * static_cast<int>(i), 120},
                                         i % 2 ? LampColour::Green : LampColour::Red));
  // Neither entry may take a frame number or leave a copy. The second holds a real drawing, so its
  // name alone keeps it off the list.
  testing::writeFile(folder.inputFile("notes.txt"), "not listed");
  folder.addPhotograph("other.png", scene({64, 48}, LampColour::Red), ".png");
  // The tests here that expect status 0 or compare the error stream exactly add this classifier;
  // the others expect status 1 anyway.
  folder.addRejectingClassifier();

  const DetectRun run = runDetect(folder.path());

  expectFinished(run, 0);
  EXPECT_EQ(run.errors, "");
  const std::string reportText = folder.report();
  expectTimingLines(reportText, {{"A.JPG", 1}, {"a.jpg", 2}, {"b.jpg", 3}, {"c.Jpg", 4}});
  EXPECT_EQ(run.output, reportText + kCompletion);

  for (const std::string& name : names) {
    const cv::Mat original = cv::imread(folder.inputFile(name), cv::IMREAD_COLOR);
    const cv::Mat copy = folder.savedCopy(name);
    ASSERT_FALSE(copy.empty()) << name;
    // cv::norm throws when the sizes differ, so they are checked first. The norm sums three
    // channels while total() counts pixels, so a limit of 3.0 means one level per channel on
    // average.
    ASSERT_EQ(copy.size(), original.size()) << name;
    // Without Detections the copy is the photograph, saved once more as JPEG.
    EXPECT_LT(cv::norm(copy, original, cv::NORM_L1) / original.total(), 3.0) << name;
  }
  EXPECT_FALSE(std::filesystem::exists(folder.resultFile("other.png")));
  EXPECT_FALSE(std::filesystem::exists(folder.resultFile("notes.txt")));
}

TEST(BatchRun, SkipsEntriesThatAreNoImageAndKeepsFrameNumbers) {
  DetectFolder folder;
  folder.addPhotograph("a.jpg", scene({96, 64}, LampColour::Red));
  testing::writeFile(folder.inputFile("broken.jpg"), "this is no JPEG");
  // A name that is nothing but the extension is still listed, and sorts first, so this empty file
  // takes frame number 1.
  testing::writeFile(folder.inputFile(".jpg"), "");
  std::filesystem::create_directory(folder.inputFile("folder.jpg"));
  folder.addPhotograph("d.jpg", scene({96, 64}, LampColour::Green));
  folder.addRejectingClassifier();

  const DetectRun run = runDetect(folder.path());

  // Photographs that could not be loaded fail the run, each named on stderr.
  expectFinished(run, 1);
  EXPECT_EQ(run.errors,
            "tl-detect: test data/.jpg: not an image that can be decoded\n"
            "tl-detect: test data/broken.jpg: not an image that can be decoded\n"
            "tl-detect: test data/folder.jpg: not a regular file\n");
  // Listed: .jpg, a.jpg, broken.jpg, d.jpg, folder.jpg.
  const std::string reportText = folder.report();
  // Failed entries use up their numbers: .jpg is 1 and broken.jpg is 3, which leaves 2 and 4 for
  // the two photographs. The report has no line for the failures.
  expectTimingLines(reportText, {{"a.jpg", 2}, {"d.jpg", 4}});
  const std::string failure = "load image error!\n";
  // The index just past the newline keeps that newline with the first line. Without any newline,
  // npos + 1 wraps to 0 and the comparison below fails instead of throwing.
  const std::size_t firstLineEnd = reportText.find('\n') + 1;
  EXPECT_EQ(run.output, failure + reportText.substr(0, firstLineEnd) + failure +
                            reportText.substr(firstLineEnd) + failure + kCompletion);
  for (const char* skipped : {"broken.jpg", ".jpg"})
    EXPECT_FALSE(std::filesystem::exists(folder.resultFile(skipped))) << skipped;
  EXPECT_FALSE(folder.savedCopy("d.jpg").empty());
}

TEST(BatchRun, WithoutPhotographsPrintsTheListingCodeAndEmptiesTheReport) {
  struct Case {
    const char* label;
    bool withInputFolder;
  };
  for (const Case& c : {Case{"no input folder", false}, Case{"no photograph", true}}) {
    DetectFolder folder(c.withInputFolder);
    if (c.withInputFolder) folder.addPhotograph("a.png", scene({32, 32}, LampColour::Red), ".png");
    // Old text is planted so that an empty report proves the run cleared it. The existence check
    // below rules out that the file was simply removed.
    testing::writeFile(folder.resultFile("result.txt"), "from an earlier run\n");

    const DetectRun run = runDetect(folder.path());

    // Nothing could be done: that is a failed run.
    expectFinished(run, 1);
    EXPECT_EQ(run.output,
              std::string("Invalid File Handle. GetLastError reports 2\n") + kCompletion)
        << c.label;
    EXPECT_TRUE(std::filesystem::exists(folder.resultFile("result.txt"))) << c.label;
    EXPECT_EQ(folder.report(), "") << c.label;
  }
}

TEST(BatchRun, MissingResultFolderIsNamedAndFailsTheRunButNotTheReport) {
  // The second argument leaves out the result folder, and the last check makes sure that the run
  // does not create it.
  DetectFolder folder(true, false);
  folder.addPhotograph("a.jpg", scene({96, 64}, LampColour::Red));
  folder.addPhotograph("b.jpg", scene({96, 64}, LampColour::Green));

  const DetectRun run = runDetect(folder.path());

  expectFinished(run, 1);
  // The report failure comes once, before any photograph. Each copy failure follows the timing
  // line of its own photograph, so the timings still reach standard output.
  const std::regex expected(
      R"(cannot write the report file "result/result\.txt"\n)" + timingLinePattern("a.jpg") +
      R"(cannot write the annotated copy "result/a\.jpg"\n)" + timingLinePattern("b.jpg") +
      R"(cannot write the annotated copy "result/b\.jpg"\n)" + kCompletion);
  EXPECT_TRUE(std::regex_match(run.output, expected)) << run.output;
  EXPECT_FALSE(std::filesystem::exists(folder.file("result")));
}

TEST(BatchRun, CopyThatCannotBeSavedIsNamedAndTheOthersAreSaved) {
  DetectFolder folder;
  folder.addPhotograph("a.jpg", scene({96, 64}, LampColour::Red));
  folder.addPhotograph("b.jpg", scene({96, 64}, LampColour::Green));
  std::filesystem::create_directory(folder.resultFile("a.jpg"));  // in the way of the copy

  const DetectRun run = runDetect(folder.path());

  expectFinished(run, 1);
  const std::string reportText = folder.report();
  expectTimingLines(reportText, {{"a.jpg", 1}, {"b.jpg", 2}});
  const std::size_t firstLineEnd = reportText.find('\n') + 1;
  // The failure is told on standard output between the two timing lines, while the report holds
  // the timing lines alone.
  EXPECT_EQ(run.output, reportText.substr(0, firstLineEnd) +
                            "cannot write the annotated copy \"result/a.jpg\"\n" +
                            reportText.substr(firstLineEnd) + kCompletion);
  EXPECT_FALSE(folder.savedCopy("b.jpg").empty());
}

TEST(BatchRun, SecondRunReplacesTheReportAndTheCopies) {
  DetectFolder folder;
  folder.addPhotograph("a.jpg", scene({96, 64}, LampColour::Red));
  folder.addPhotograph("b.jpg", scene({96, 64}, LampColour::Green));
  folder.addRejectingClassifier();
  expectFinished(runDetect(folder.path()), 0);

  // One name disappears and the other gets a larger picture, so the report shows whether it was
  // replaced or appended to, and the copy's size, 120 by 80 against 96 by 64, tells which run
  // wrote it.
  std::filesystem::remove(folder.inputFile("b.jpg"));
  folder.addPhotograph("a.jpg", scene({120, 80}, LampColour::Green));
  const DetectRun second = runDetect(folder.path());

  expectFinished(second, 0);
  const std::string reportText = folder.report();
  expectTimingLines(reportText, {{"a.jpg", 1}});
  EXPECT_EQ(second.output, reportText + kCompletion);
  EXPECT_EQ(folder.savedCopy("a.jpg").size(), cv::Size(120, 80));
  // Copies of names no longer listed stay as they were.
  EXPECT_EQ(folder.savedCopy("b.jpg").size(), cv::Size(96, 64));
}

}  // namespace
}  // namespace tl
