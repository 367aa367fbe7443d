// The real tl-detect on one folder with different numbers of photographs in
// flight: the output, the report, the messages and every copy must be those
// of the one-thread run, the detection times aside.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "child_process.h"
#include "detect_run.h"
#include "street_scene.h"
#include "temp_dir.h"
#include "tl/core/types.h"

namespace tl {
namespace {

namespace fs = std::filesystem;
using testing::DetectFolder;
using testing::DetectRun;

const std::string kDemoFolder = std::string(TL_SOURCE_DIR) + "/demo";

// Photographs with lights the shipped classifier finds, and entries that
// fail in the ways a folder can: no image, a folder, a cut-off JPEG.
void fillFolder(const DetectFolder& folder) {
  for (const auto& entry : fs::directory_iterator(kDemoFolder + "/test data")) {
    if (entry.path().extension() == ".jpg")
      fs::copy_file(entry.path(), folder.inputFile(entry.path().filename().string()));
  }
  for (int i = 0; i < 6; ++i) {
    const cv::Size size(200 + 40 * i, 150 + 10 * i);
    folder.addPhotograph("drawn-" + std::to_string(i) + ".jpg",
                         testing::drawStreetScene(size, {{i % 2 ? LampColour::Green : LampColour::Red,
                                                          {size.width / 3, size.height / 6},
                                                          10 + i}}));
  }
  folder.addPhotograph("drawn-as-png.jpg", testing::drawStreetScene({180, 140}, {}), ".png");
  testing::writeFile(folder.inputFile("broken.jpg"), "no image");
  fs::create_directory(folder.inputFile("folder.jpg"));
  const std::string whole = testing::readFile(folder.inputFile("drawn-3.jpg"));
  testing::writeFile(folder.inputFile("cut-off.jpg"), whole.substr(0, whole.size() / 2));
  fs::copy_file(kDemoFolder + "/parm_for_SVM20141113.bin",
                folder.file("parm_for_SVM20141113.bin"));
}

std::string withoutTimes(const std::string& text) {
  static const std::regex times(R"(total time: \d+\.\d{6}s, argv time:\d+\.\d{6}s)");
  return std::regex_replace(text, times, "total time: T, argv time: A");
}

struct RunResult {
  DetectRun run;
  std::string report;
  std::map<std::string, std::string> copies;  // name -> bytes
};

// `prefix`, when given, is a program that starts tl-detect (its path and
// `arguments` follow the prefix's own arguments).
RunResult runWith(const std::vector<std::string>& arguments,
                  const std::vector<std::string>& environment,
                  const std::vector<std::string>& prefix = {}) {
  DetectFolder folder;
  fillFolder(folder);
  RunResult result;
  if (prefix.empty()) {
    result.run = testing::runDetectWith(folder.path(), arguments, environment);
  } else {
    std::vector<std::string> rest(prefix.begin() + 1, prefix.end());
    rest.push_back(testing::detectProgramPath());
    rest.insert(rest.end(), arguments.begin(), arguments.end());
    result.run = testing::runProgramWith(prefix[0], folder.path(), rest, environment);
  }
  result.report = folder.report();
  for (const auto& entry : fs::directory_iterator(folder.resultFile(""))) {
    const std::string name = entry.path().filename().string();
    if (name != "result.txt") result.copies[name] = testing::readFile(entry.path().string());
  }
  return result;
}

TEST(BatchJobs, EveryJobCountGivesTheOneThreadRun) {
  const RunResult one = runWith({"--jobs", "1"}, {});
  ASSERT_EQ(one.run.exitStatus, 1) << one.run.errors;  // the unloadable entries
  ASSERT_GE(one.copies.size(), 14u);
  ASSERT_NE(one.report.find("\t "), std::string::npos) << "no light found: " << one.report;
  // The JPEG library's warning names its photograph, and comes in list
  // order with the other explanations, whatever the worker that decoded it.
  EXPECT_NE(one.run.errors.find("tl-detect: test data/cut-off.jpg: Premature end of JPEG file\n"),
            std::string::npos)
      << one.run.errors;

  struct Case {
    const char* label;
    std::vector<std::string> arguments, environment;
  };
  const Case cases[] = {
      {"--jobs 3", {"--jobs", "3"}, {}},
      {"--jobs 16", {"--jobs", "16"}, {}},
      {"OMP_NUM_THREADS=5", {}, {"OMP_NUM_THREADS=5"}},
      {"the processors", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const RunResult many = runWith(c.arguments, c.environment);
    EXPECT_EQ(many.run.exitStatus, one.run.exitStatus);
    EXPECT_EQ(withoutTimes(many.run.output), withoutTimes(one.run.output));
    EXPECT_EQ(withoutTimes(many.report), withoutTimes(one.report));
    EXPECT_EQ(many.run.errors, one.run.errors);
    EXPECT_TRUE(many.copies == one.copies);
  }
}

// Thread stacks as large as the address space allows only some or none of:
// the run goes on with the workers that started, or on its main thread,
// says so once, and gives the one-thread run.
TEST(BatchJobs, WorkersThatCannotBeStartedLeaveTheOthersToDoTheRun) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "address-space limits do not work under the sanitizers' shadow memory";
#endif
  const std::string prlimit = testing::findProgram("prlimit");
  if (prlimit.empty()) GTEST_SKIP() << "needs prlimit (util-linux)";
  const RunResult one = runWith({"--jobs", "1"}, {});
  struct Case {
    const char* label;
    std::vector<std::string> limits;
    const char* note;
  };
  const Case cases[] = {
      {"no worker", {"--stack=4000000000", "--as=2000000000"},
       R"(tl-detect: no worker thread of 4 could be started \(Resource temporarily unavailable\), )"
       R"(so the photographs are worked on one at a time\n)"},
      {"some workers", {"--stack=1000000000", "--as=3500000000"},
       R"(tl-detect: only [123] worker threads of 4 could be started \(Resource temporarily )"
       R"(unavailable\), so the run goes on with them\n)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<std::string> prefix = {prlimit};
    prefix.insert(prefix.end(), c.limits.begin(), c.limits.end());
    prefix.push_back("--");
    const RunResult few = runWith({"--jobs", "4"}, {}, prefix);
    EXPECT_EQ(few.run.exitStatus, one.run.exitStatus) << few.run.errors;
    EXPECT_EQ(withoutTimes(few.run.output), withoutTimes(one.run.output));
    EXPECT_EQ(withoutTimes(few.report), withoutTimes(one.report));
    // The note comes once, before the photographs' own explanations.
    ASSERT_GT(few.run.errors.size(), one.run.errors.size()) << few.run.errors;
    const std::string note = few.run.errors.substr(0, few.run.errors.size() - one.run.errors.size());
    EXPECT_TRUE(std::regex_match(note, std::regex(c.note))) << note;
    EXPECT_EQ(few.run.errors.substr(note.size()), one.run.errors);
    EXPECT_TRUE(few.copies == one.copies);
  }
}

}  // namespace
}  // namespace tl
