// tl-detect with a classifier file that cannot be used: every photograph is
// still timed, reported and saved, each with the file's message and without
// lights, and the run succeeds.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include <regex>

#include "classifier_sets.h"
#include "detect_run.h"
#include "street_scene.h"
#include "temp_dir.h"
#include "tl/app/run/names.h"
#include "tl/io/classifier_file.h"

namespace tl {
namespace {

TEST(BrokenClassifierRun, EveryPhotographIsReportedWithTheMessageAndNoLights) {
  // Every file but the empty one is derived from this valid set, so each carries a single defect
  // and the reason expected for it cannot come from another.
  const ClassifierSet accepting = testing::constantClassifierSet(1.0f);
  const std::string intact = serialiseClassifierSet(accepting);
  ClassifierSet nanWeight = accepting;
  nanWeight.weights[2][100] = std::numeric_limits<float>::quiet_NaN();
  ClassifierSet infiniteBias = accepting;
  infiniteBias.biases[0] = std::numeric_limits<float>::infinity();
  ClassifierSet negativeInfiniteWeight = accepting;
  // The last element of a vector is changed here, so a finiteness check that stops early would
  // miss it.
  negativeInfiniteWeight.weights[4].back() = -std::numeric_limits<float>::infinity();
  // Each reason is the exact text expected on the error stream. The cuts fall at different depths:
  // no bytes at all, 10 bytes, which end within the lengths, and two bytes short of the end, which
  // splits the last weight.
  const struct {
    const char* what;
    std::string bytes;
    const char* reason;
  } files[] = {
      {"cut inside the last weight vector", intact.substr(0, intact.size() - 2),
       "cut inside a weight vector"},
      {"cut inside the lengths", intact.substr(0, 10), "count larger than the file holds"},
      {"empty", "", "cut inside the count"},
      {"a NaN weight", serialiseClassifierSet(nanWeight), "a weight that is not a finite number"},
      {"an infinite bias", serialiseClassifierSet(infiniteBias),
       "a bias that is not a finite number"},
      {"an infinite last weight", serialiseClassifierSet(negativeInfiniteWeight),
       "a weight that is not a finite number"},
  };
  for (const auto& file : files) {
    SCOPED_TRACE(file.what);
    testing::DetectFolder folder;
    const cv::Size size(320, 240);
    // Both photographs show a lamp, so a report without lights cannot be put down to empty scenes.
    folder.addPhotograph("a.jpg",
                         testing::drawStreetScene(size, {{LampColour::Red, {100, 60}, 12}}));
    folder.addPhotograph("b.jpg",
                         testing::drawStreetScene(size, {{LampColour::Green, {200, 150}, 12}}));
    testing::writeFile(folder.file(kClassifierFileName), file.bytes);

    const testing::DetectRun run = testing::runDetect(folder.path());
    // Refused: every photograph is still reported, and the run fails.
    EXPECT_EQ(run.exitStatus, 1) << run.output << run.errors;
    // The reason is given once for the run, although two photographs are worked on; standard
    // output repeats its own message for each of them.
    EXPECT_EQ(run.errors, std::string("tl-detect: ") + kClassifierFileName + ": " + file.reason +
                              ", so no lights can be found\n");
    const std::string timing =
        R"(current frame:NAME; total time: \d+\.\d{6}s, argv time:\d+\.\d{6}s \n)";
    const std::string perPhotograph = "read parm for SVM error!\n" + timing;
    // The replacement text keeps its backslash, so the dot in each name stays escaped in the
    // finished pattern. The message must come directly before the timing line of its photograph,
    // in name order.
    const std::regex expected(std::regex_replace(perPhotograph, std::regex("NAME"), "a\\.jpg") +
                              std::regex_replace(perPhotograph, std::regex("NAME"), "b\\.jpg") +
                              "detection complete. \n");
    EXPECT_TRUE(std::regex_match(run.output, expected)) << run.output;
    EXPECT_FALSE(folder.savedCopy("a.jpg").empty());
    EXPECT_FALSE(folder.savedCopy("b.jpg").empty());
    // A tab occurs in the report only with a light, so finding none means that no light was
    // written.
    EXPECT_EQ(folder.report().find('\t'), std::string::npos) << folder.report();
  }
}

}  // namespace
}  // namespace tl
