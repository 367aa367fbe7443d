// tl-detect's command line: options, the working folder argument and the
// detections file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>

#include "detect_run.h"
#include "street_scene.h"
#include "temp_dir.h"
#include "tl/app/output/detections_file.h"
#include "tl/version.h"

namespace tl {
namespace {

namespace fs = std::filesystem;

bool isEmptyFolder(const fs::path& folder) { return fs::directory_iterator(folder) == fs::directory_iterator(); }

// The lights a report lists: one "position x:" each.
std::size_t lightsOf(const std::string& report) {
  std::size_t lights = 0;
  for (std::size_t at = report.find("position x:"); at != std::string::npos;
       at = report.find("position x:", at + 1)) {
    ++lights;
  }
  return lights;
}

// A detections CSV file: its header and its rows, each a light.
struct CsvDetections {
  std::string header;
  std::vector<std::string> rows;
};

CsvDetections csvDetectionsOf(const std::string& text) {
  CsvDetections file;
  std::istringstream lines(text);
  std::getline(lines, file.header);
  for (std::string line; std::getline(lines, line);) file.rows.push_back(line);
  return file;
}

// A row's last field, the housing score.
double scoreOf(const std::string& row) { return std::stod(row.substr(row.rfind(',') + 1)); }

TEST(DetectCommandLine, AnswersOrRefusesBeforeTouchingAnything) {
  struct Case {
    std::vector<std::string> arguments;
    int exitStatus;
    std::string expected;  // in standard output for status 0, standard error otherwise
  };
  const Case cases[] = {
      {{"--help"}, 0, "Usage: tl-detect [OPTIONS] [DIR]"},
      {{"-h"}, 0, "--detections FILE"},
      {{"--version"}, 0, std::string("tl-detect ") + kVersion + "\n"},
      {{"--frobnicate"}, 2, "tl-detect: unknown option \"--frobnicate\""},
      {{"--jobs", "x"}, 2, "--jobs: expected a whole number from 0 to 1024, not \"x\""},
      {{"--jobs"}, 2, "--jobs"},
      {{"--jobs", "0x10"}, 2, "--jobs: expected a whole number from 0 to 1024, not \"0x10\""},
      {{"--jobs", "08"}, 2, "--jobs: expected a whole number from 0 to 1024, not \"08\""},
      {{"--jobs", "1025"}, 2, "--jobs: expected a whole number from 0 to 1024, not \"1025\""},
      {{"--jobs", "2147483648"}, 2, "not \"2147483648\""},
      {{"--jobs", "4294967295"}, 2, "not \"4294967295\""},
      {{"--jobs", "-1"}, 2, "not \"-1\""},
      {{"--detections"}, 2, "--detections"},
      {{"--detections-threshold", "-1"}, 2, "--detections-threshold requires --detections"},
      {{"--detections", "x.csv", "--detections-threshold", "nan"}, 2, "not a finite number"},
      {{"--detections", "x.csv", "--detections-threshold", "-1", "--search", "wide"}, 2,
       "classic search only"},
      {{"--coco-images", "gt.json"}, 2, "--coco-images"},
      {{"no-such-folder"}, 2, "no-such-folder"},
      {{".", "."}, 2, "tl-detect: "},
      {{"--search", "narrow"}, 2, "--search: narrow not in {classic,wide}"},
      {{"--search"}, 2, "--search"},
      {{"--classifier"}, 2, "--classifier"},
  };
  for (const Case& c : cases) {
    testing::TempDir folder;  // no "test data": a run would print the listing message
    const testing::DetectRun run = testing::runDetectWith(folder.path(), c.arguments);
    std::ostringstream what;
    for (const std::string& a : c.arguments) what << a << " ";
    EXPECT_EQ(run.exitStatus, c.exitStatus) << what.str() << run.output << run.errors;
    const std::string& text = c.exitStatus == 0 ? run.output : run.errors;
    EXPECT_NE(text.find(c.expected), std::string::npos) << what.str() << "\n" << text;
    if (c.exitStatus != 0) {
      EXPECT_TRUE(run.output.empty()) << what.str() << run.output;
      EXPECT_NE(run.errors.find("Usage: tl-detect"), std::string::npos) << what.str();
    }
    EXPECT_EQ(run.output.find("Invalid File Handle"), std::string::npos) << what.str();
    EXPECT_TRUE(isEmptyFolder(folder.path())) << what.str();
  }
}

// OMP_NUM_THREADS stands for --jobs when that is not given: a value above
// the most is refused the same way, before the photographs are listed.
TEST(DetectCommandLine, OpenMpVariableAboveTheMostIsRefused) {
  testing::TempDir folder;
  const testing::DetectRun run =
      testing::runDetectWith(folder.path(), {}, {"OMP_NUM_THREADS=100000000"});
  EXPECT_EQ(run.exitStatus, 2) << run.output << run.errors;
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(run.errors,
            "tl-detect: OMP_NUM_THREADS: 100000000 jobs, more than the most of 1024\n");
  EXPECT_TRUE(isEmptyFolder(folder.path()));
}

// Two photographs in a working folder given as an argument, run from
// another folder: the report and copies land in it, and the detections
// files hold the report's lights with their scores.
class DetectionsOutput : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::copy_file(std::string(TL_SOURCE_DIR) + "/demo/parm_for_SVM20141113.bin",
                  work.file("parm_for_SVM20141113.bin"));
    work.addPhotograph("a,1.jpg",
                       testing::drawStreetScene({640, 360}, {{LampColour::Red, {100, 60}, 14},
                                                             {LampColour::Green, {300, 80}, 12}}),
                       ".png");
    work.addPhotograph("b.jpg", testing::drawStreetScene({640, 360}, {}), ".png");
  }
  testing::DetectFolder work;
  testing::TempDir elsewhere;
};

TEST_F(DetectionsOutput, CsvAndCocoHoldEveryLightOfTheReport) {
  const testing::DetectRun csvRun = testing::runDetectWith(
      elsewhere.path(), {work.path().string(), "--detections", elsewhere / "found.csv"});
  ASSERT_EQ(csvRun.exitStatus, 0) << csvRun.output << csvRun.errors;
  const std::string report = work.report();
  EXPECT_EQ(report, csvRun.output.substr(0, report.size()));
  ASSERT_GT(lightsOf(report), 0u) << report;

  const CsvDetections csv = csvDetectionsOf(testing::readFile(elsewhere / "found.csv"));
  EXPECT_EQ(csv.header, "file,frame,colour,shape,light_type,x,y,width,height,score");
  const std::vector<std::string>& rows = csv.rows;
  ASSERT_EQ(rows.size(), lightsOf(report));
  for (const std::string& row : rows) {
    EXPECT_EQ(row.rfind("\"a,1.jpg\",1,", 0), 0u) << row;  // quoted for its comma
    EXPECT_GT(scoreOf(row), 0.0) << row;  // accepted: the housing score is above 0
  }

  const testing::DetectRun jsonRun = testing::runDetectWith(
      elsewhere.path(), {"--detections", elsewhere / "found.JSON", work.path().string()});
  ASSERT_EQ(jsonRun.exitStatus, 0) << jsonRun.errors;
  EXPECT_EQ(jsonRun.output.substr(0, report.size()).size(), report.size());
  // A COCO results list, image ids the frame numbers.
  const nlohmann::json coco = nlohmann::json::parse(testing::readFile(elsewhere / "found.JSON"));
  ASSERT_TRUE(coco.is_array());
  ASSERT_EQ(coco.size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const nlohmann::json& a = coco[i];
    EXPECT_EQ(a.size(), 4u) << a;  // image_id, category_id, bbox, score
    EXPECT_EQ(a["image_id"], 1);
    const std::string box = std::to_string(a["bbox"][0].get<int>()) + "," +
                            std::to_string(a["bbox"][1].get<int>()) + "," +
                            std::to_string(a["bbox"][2].get<int>()) + "," +
                            std::to_string(a["bbox"][3].get<int>());
    EXPECT_NE(rows[i].find("," + std::to_string(a["category_id"].get<int>()) + "," + box + ","),
              std::string::npos)
        << rows[i];
    EXPECT_FLOAT_EQ(a["score"].get<float>(), static_cast<float>(scoreOf(rows[i])));
    // The same digits as the CSV row, not those of the float widened to a double.
    EXPECT_EQ(a["score"].dump(), rows[i].substr(rows[i].rfind(',') + 1)) << rows[i];
  }
}

// The image ids come from a ground-truth file by file name (exact, or the
// name after the folder); a photograph it lacks stops the run before
// anything is written.
TEST_F(DetectionsOutput, CocoImagesGiveTheImageIds) {
  const fs::path ground = elsewhere / "ground.json";
  testing::writeFile(ground.string(), R"({"images": [{"id": 70, "file_name": "b.jpg"},
                                            {"id": 42, "file_name": "frames/a,1.jpg"}],
                                 "annotations": [], "categories": []})");
  const fs::path found = elsewhere / "found.json";
  const testing::DetectRun run = testing::runDetectWith(
      elsewhere.path(), {work.path().string(), "--detections", found, "--coco-images", ground});
  ASSERT_EQ(run.exitStatus, 0) << run.errors;
  const nlohmann::json coco = nlohmann::json::parse(testing::readFile(found));
  ASSERT_FALSE(coco.empty());
  for (const nlohmann::json& a : coco) EXPECT_EQ(a["image_id"], 42) << a;

  fs::remove(found);
  fs::remove_all(work.path() / "result");
  fs::create_directory(work.path() / "result");
  testing::writeFile(ground.string(), R"({"images": [{"id": 70, "file_name": "b.jpg"}]})");
  const testing::DetectRun missing = testing::runDetectWith(
      elsewhere.path(), {work.path().string(), "--detections", found, "--coco-images", ground});
  EXPECT_EQ(missing.exitStatus, 1);
  EXPECT_NE(missing.errors.find("has no image named a,1.jpg"), std::string::npos) << missing.errors;
  EXPECT_FALSE(fs::exists(found));
  EXPECT_TRUE(fs::is_empty(work.path() / "result"));
}

// --detections-threshold changes the detections file only: at 0 it is the
// file of the detector as shipped, below 0 it lists more lights, each
// scoring above the bound, and the report stays the same.
TEST_F(DetectionsOutput, TheThresholdChangesTheDetectionsFileOnly) {
  const auto rowsAt = [this](const std::vector<std::string>& threshold, std::string& report) {
    std::vector<std::string> arguments = {work.path().string(), "--detections",
                                          elsewhere / "found.csv"};
    arguments.insert(arguments.end(), threshold.begin(), threshold.end());
    const testing::DetectRun run = testing::runDetectWith(elsewhere.path(), arguments);
    EXPECT_EQ(run.exitStatus, 0) << run.errors;
    static const std::regex times(R"(total time: \d+\.\d{6}s, argv time:\d+\.\d{6}s)");
    report = std::regex_replace(work.report(), times, "total time: T, argv time: A");
    return testing::readFile(elsewhere / "found.csv");
  };
  std::string shippedReport, report;
  const std::string shipped = rowsAt({}, shippedReport);
  const auto rowCount = [](const std::string& text) {
    return std::count(text.begin(), text.end(), '\n') - 1;  // less the header
  };
  ASSERT_GT(rowCount(shipped), 0);
  EXPECT_EQ(rowsAt({"--detections-threshold", "0"}, report), shipped);
  EXPECT_EQ(report, shippedReport);
  // Above every score nothing passes; far below, every Candidate's first
  // scale that can be scored does.
  EXPECT_EQ(rowCount(rowsAt({"--detections-threshold", "1e6"}, report)), 0);
  EXPECT_EQ(report, shippedReport);
  const std::string low = rowsAt({"--detections-threshold=-1e6"}, report);
  EXPECT_EQ(report, shippedReport);
  EXPECT_GE(rowCount(low), rowCount(shipped));
  for (const std::string& row : csvDetectionsOf(low).rows) EXPECT_GT(scoreOf(row), -1e6) << row;
}

// A photograph name that is not UTF-8 (Latin-1 here) costs neither the
// COCO results nor the CSV rows, which keep the name's bytes.
TEST_F(DetectionsOutput, NamesThatAreNotUtf8StillGiveValidFiles) {
  const std::string latin1 = "caf\xe9.jpg";
  work.addPhotograph(latin1, testing::drawStreetScene({640, 360}, {{LampColour::Red, {200, 60}, 14}}),
                     ".png");
  for (const std::string name : {"found.json", "found.csv"}) {
    const testing::DetectRun run = testing::runDetectWith(
        elsewhere.path(), {work.path().string(), "--detections", elsewhere / name});
    ASSERT_EQ(run.exitStatus, 0) << run.errors;
  }
  const nlohmann::json coco = nlohmann::json::parse(testing::readFile(elsewhere / "found.json"));
  ASSERT_TRUE(coco.is_array());
  // "a,1.jpg", "b.jpg", then the Latin-1 name: frame 3.
  EXPECT_TRUE(std::any_of(coco.begin(), coco.end(),
                          [](const nlohmann::json& a) { return a["image_id"] == 3; }))
      << coco;
  EXPECT_NE(testing::readFile(elsewhere / "found.csv").find("\n" + latin1 + ",3,red,"),
            std::string::npos);
}

// The report without its times, which differ from run to run.
std::string withoutTimes(const std::string& report) {
  std::string result;
  std::istringstream lines(report);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t time = line.find("; total time:");
    result += (time == std::string::npos ? line : line.substr(0, time)) + "\n";
  }
  return result;
}

TEST_F(DetectionsOutput, ClassicSearchIsTheDefaultAndWideHasItsOwnFile) {
  ASSERT_EQ(testing::runDetectWith(elsewhere.path(), {work.path().string()}).exitStatus, 0);
  const std::string report = work.report();
  const std::string copy = testing::readFile(work.resultFile("a,1.jpg"));
  const testing::DetectRun classic =
      testing::runDetectWith(elsewhere.path(), {work.path().string(), "--search", "classic"});
  ASSERT_EQ(classic.exitStatus, 0) << classic.errors;
  EXPECT_EQ(withoutTimes(work.report()), withoutTimes(report));
  EXPECT_EQ(testing::readFile(work.resultFile("a,1.jpg")), copy);

  // The wide search reads parm_wide.bin, which this folder lacks: every
  // photograph is still reported and copied, and the file is named.
  const testing::DetectRun missing =
      testing::runDetectWith(elsewhere.path(), {work.path().string(), "--search", "wide"});
  EXPECT_EQ(missing.exitStatus, 1);
  EXPECT_NE(missing.errors.find("parm_wide.bin: missing"), std::string::npos) << missing.errors;
  EXPECT_NE(work.report().find("current frame:b.jpg"), std::string::npos);
  EXPECT_EQ(work.report().find("position x:"), std::string::npos);

  // --classifier names any file, for either search; each light of the
  // report is in the detections file with its own box and an accepting score.
  const testing::DetectRun wide = testing::runDetectWith(
      elsewhere.path(), {work.path().string(), "--search", "wide", "--classifier",
                         work.file("parm_for_SVM20141113.bin"), "--detections",
                         elsewhere / "wide.csv"});
  ASSERT_EQ(wide.exitStatus, 0) << wide.errors;
  const std::string wideReport = work.report();
  EXPECT_GT(lightsOf(wideReport), 0u) << wideReport;
  const CsvDetections wideCsv = csvDetectionsOf(testing::readFile(elsewhere / "wide.csv"));
  for (const std::string& row : wideCsv.rows) EXPECT_GT(scoreOf(row), 0.0) << row;
  EXPECT_EQ(wideCsv.rows.size(), lightsOf(wideReport));
  const testing::DetectRun named = testing::runDetectWith(
      elsewhere.path(), {work.path().string(), "--classifier", elsewhere / "none.bin"});
  EXPECT_EQ(named.exitStatus, 1);
  EXPECT_NE(named.errors.find("none.bin: missing"), std::string::npos) << named.errors;
}

TEST_F(DetectionsOutput, AnUnwritableFileEndsTheRunBeforeAnyWork) {
  for (const std::string name : {"found.csv", "found.json"}) {
    const std::string path = elsewhere / ("missing/" + name);
    const testing::DetectRun run =
        testing::runDetectWith(elsewhere.path(), {work.path().string(), "--detections", path});
    EXPECT_EQ(run.exitStatus, 2) << run.errors;
    EXPECT_EQ(run.errors, "tl-detect: " + path + ": cannot be opened: No such file or directory\n");
    EXPECT_EQ(run.output, "");
    EXPECT_FALSE(fs::exists(work.resultFile("result.txt")));
  }
}

// The shipped file of the wide search works in a copy of the demo folder
// as it stands.
TEST(WideSearch, TheDemoFolderWorksOutOfTheBox) {
  testing::TempDir folder;
  fs::copy(std::string(TL_SOURCE_DIR) + "/demo", folder.path(), fs::copy_options::recursive);
  const testing::DetectRun run = testing::runDetectWith(folder.path(), {".", "--search", "wide"});
  EXPECT_EQ(run.exitStatus, 0) << run.errors;
  EXPECT_NE(run.output.find("position x:"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("detection complete. "), std::string::npos);
}

TEST(DetectionsFile, QuotesCsvFieldsThatNeedIt) {
  const struct {
    const char* text;
    const char* field;
  } cases[] = {{"a.jpg", "a.jpg"}, {"a,b.jpg", "\"a,b.jpg\""}, {"say \"x\".jpg", "\"say \"\"x\"\".jpg\""},
               {"line\nend.jpg", "\"line\nend.jpg\""}};
  for (const auto& c : cases) EXPECT_EQ(csvField(c.text), c.field);
  EXPECT_TRUE(isJsonDetectionsPath("out/found.Json"));
  EXPECT_FALSE(isJsonDetectionsPath("found.csv"));
  EXPECT_FALSE(isJsonDetectionsPath("json"));
}

}  // namespace
}  // namespace tl
