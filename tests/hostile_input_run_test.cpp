// The real tl-detect against hostile input and a hostile machine: oversized
// headers, a memory limit, a closed or full standard output, a FIFO, a
// sparse classifier file, folders that cannot work, a file-size limit and
// names with line ends. Each run must keep the photographs around the bad
// one, a report equal to what standard output said, one explanation on
// standard error per fault, and an honest exit status.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <opencv2/imgcodecs.hpp>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "claimed_size.h"
#include "detect_run.h"
#include "street_scene.h"
#include "tl/app/run/names.h"
#include "tl/core/types.h"

namespace tl {
namespace {

using namespace std::chrono_literals;
using testing::DetectFolder;
using testing::linesOf;
using testing::timedNames;

const char kCompletion[] = "detection complete. \n";
const char kLoadError[] = "load image error!\n";

struct DetectorRun {
  int exitStatus = -1;
  std::string output;
  std::string errors;
};

// Runs `argv` (tl-detect, or a command that runs it) in `folder` without a
// display, with `environment` added.
DetectorRun runIn(const DetectFolder& folder, const std::vector<std::string>& argv,
          const std::vector<std::string>& environment = {}) {
  std::vector<std::string> childEnvironment =
      testing::environmentWithout({"DISPLAY", "WAYLAND_DISPLAY", "TL_MAX_IMAGE_PIXELS"});
  childEnvironment.insert(childEnvironment.end(), environment.begin(), environment.end());
  const testing::TempDir logs;
  DetectorRun run;
  {
    testing::ChildProcess child(argv, childEnvironment, folder.path().string(), logs / "out",
                                logs / "err");
    if (child.waitFor(2min)) run.exitStatus = child.exitStatus();
  }
  run.output = testing::readFile(logs / "out");
  run.errors = testing::readFile(logs / "err");
  return run;
}

DetectorRun runDetect(const DetectFolder& folder, const std::vector<std::string>& environment = {}) {
  return runIn(folder, {testing::detectProgramPath()}, environment);
}

// The largest resident size of any child this test has waited for, in MB.
long peakChildMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return usage.ru_maxrss / 1024;
}

std::string describe(const DetectorRun& run) {
  return "exit status " + std::to_string(run.exitStatus) + "\nstdout:\n" + run.output +
         "stderr:\n" + run.errors;
}

// What standard output reported of the photographs: their timing and light
// lines, without the messages around them.
std::string reportedLines(const std::string& output) {
  std::string report;
  for (const std::string& line : linesOf(output))
    if (line.rfind("current frame:", 0) == 0 || (!line.empty() && line[0] == '\t'))
      report += line + "\n";
  return report;
}

std::string encode(const cv::Mat& image, const std::string& extension) {
  std::vector<uchar> bytes;
  EXPECT_TRUE(cv::imencode(extension, image, bytes));
  return {bytes.begin(), bytes.end()};
}

cv::Mat scene(LampColour lampColour = LampColour::Red) {
  return testing::drawStreetScene({96, 64}, {{lampColour, {40, 10}, 8}});
}

// A small real JPEG whose frame header claims `width` x `height`.
std::string jpegClaiming(int width, int height) {
  return testing::withClaimedJpegSize(encode(scene(), ".jpg"), width, height);
}

// a.jpg and d.jpg ordinary, around whatever the test puts between them.
void addOrdinaryNeighbours(const DetectFolder& folder) {
  folder.addPhotograph("a.jpg", scene(LampColour::Red));
  folder.addPhotograph("d.jpg", scene(LampColour::Green));
  folder.addRejectingClassifier();
}

void expectNeighboursProcessed(const DetectFolder& folder, const DetectorRun& run) {
  EXPECT_EQ(timedNames(run.output), (std::vector<std::string>{"a.jpg", "d.jpg"})) << describe(run);
  EXPECT_EQ(folder.report(), reportedLines(run.output));
  EXPECT_FALSE(folder.savedCopy("a.jpg").empty());
  EXPECT_FALSE(folder.savedCopy("d.jpg").empty());
}

// Row 1: headers claiming gigapixels cost nothing but their refusal.
TEST(HostileInput, OversizedClaimsAreRefusedFromTheirHeaders) {
  DetectFolder folder;
  addOrdinaryNeighbours(folder);
  testing::writeFile(folder.inputFile("b.jpg"), jpegClaiming(32768, 32767));
  std::string png = encode(scene(), ".png");
  png.replace(16, 8, std::string("\x00\x00\x75\x30\x00\x00\x75\x30", 8));  // 30000 x 30000
  testing::writeFile(folder.inputFile("c.jpg"), png);

  const DetectorRun run = runDetect(folder);

  EXPECT_EQ(run.exitStatus, 1) << describe(run);
  expectNeighboursProcessed(folder, run);
  const std::vector<std::string> lines = linesOf(run.output);
  ASSERT_EQ(lines.size(), 5u) << run.output;
  EXPECT_EQ(lines[1] + "\n" + lines[2] + "\n" + lines[4] + "\n",
            std::string(kLoadError) + kLoadError + kCompletion);
  EXPECT_EQ(run.errors,
            "tl-detect: test data/b.jpg: JPEG header claims 32768 x 32767 pixels, more than the "
            "limit of 100000000 (TL_MAX_IMAGE_PIXELS)\n"
            "tl-detect: test data/c.jpg: PNG header claims 30000 x 30000 pixels, more than the "
            "limit of 100000000 (TL_MAX_IMAGE_PIXELS)\n");
  EXPECT_LT(peakChildMegabytes(), 400);

  // The limit is the user's to set: below 96 x 64, every photograph is refused.
  const DetectorRun limited = runDetect(folder, {"TL_MAX_IMAGE_PIXELS=6000"});
  EXPECT_EQ(limited.exitStatus, 1);
  EXPECT_EQ(limited.output, std::string(kLoadError) + kLoadError + kLoadError + kLoadError +
                                kCompletion);
  EXPECT_EQ(folder.report(), "");
}

// Row 2: an allocation the machine refuses fails one photograph, not the run.
TEST(HostileInput, FailureUnderAMemoryLimitStaysInItsPhotograph) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "address-space limits do not work under the sanitizers' shadow memory";
#endif
  const std::string prlimit = testing::findProgram("prlimit");
  if (prlimit.empty()) GTEST_SKIP() << "needs prlimit (util-linux)";
  DetectFolder folder;
  addOrdinaryNeighbours(folder);
  // 20000 x 20000 under a raised pixel limit: 1.2 GB for the decoder,
  // which a 1 GB address space cannot give.
  testing::writeFile(folder.inputFile("b.jpg"), jpegClaiming(20000, 20000));

  const DetectorRun run = runIn(folder, {prlimit, "--as=1000000000", "--", testing::detectProgramPath()},
                        {"TL_MAX_IMAGE_PIXELS=1000000000"});

  EXPECT_EQ(run.exitStatus, 1) << describe(run);
  expectNeighboursProcessed(folder, run);
  EXPECT_NE(run.output.find(kLoadError), std::string::npos);
  ASSERT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << run.errors;
  EXPECT_EQ(run.errors.rfind("tl-detect: test data/b.jpg: ", 0), 0u) << run.errors;
}

// Row 3: a closed standard output stops neither the run nor the report.
TEST(HostileInput, ClosedStandardOutputLeavesTheReportComplete) {
  DetectFolder folder;
  const std::vector<std::string> names = {"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg", "f.jpg"};
  for (const std::string& name : names) folder.addPhotograph(name, scene());
  folder.addRejectingClassifier();

  // Standard output is a pipe whose reader has ended before tl-detect starts,
  // so its first write meets SIGPIPE, however little it writes.
  const DetectorRun run =
      runIn(folder, {"/bin/bash", "-c", "exec > >(exit 0); wait $!; exec \"$0\"",
                     testing::detectProgramPath()});

  EXPECT_EQ(run.exitStatus, 1) << describe(run);
  EXPECT_EQ(timedNames(folder.report()), names);
  EXPECT_EQ(run.errors,
            "tl-detect: standard output: cannot be written, nothing more is written there: Broken "
            "pipe\n");
  for (const std::string& name : names) EXPECT_FALSE(folder.savedCopy(name).empty()) << name;
}

// Row 3 too: a run stopped at any moment has written whole lines, the
// same on standard output and in the report.
TEST(HostileInput, StoppedRunKeepsEveryLineItReported) {
  DetectFolder folder;
  const cv::Mat large = testing::drawStreetScene({640, 480}, {{LampColour::Red, {300, 100}, 20}});
  for (int i = 0; i < 40; ++i) folder.addPhotograph("p" + std::to_string(100 + i) + ".jpg", large);
  folder.addRejectingClassifier();
  const testing::TempDir logs;
  std::string output;
  {
    testing::ChildProcess child({testing::detectProgramPath()},
                                testing::environmentWithout({"DISPLAY", "WAYLAND_DISPLAY"}),
                                folder.path().string(), logs / "out", logs / "err");
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (folder.report().size() < 200 && child.running() &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(2ms);
    child.stop(0ms);
  }
  output = testing::readFile(logs / "out");
  const std::string report = folder.report();
  ASSERT_FALSE(report.empty());
  EXPECT_EQ(report.back(), '\n');
  // Standard output is written first: stopped between the two, it holds one
  // photograph more.
  const std::string reported = reportedLines(output);
  EXPECT_EQ(reported.rfind(report, 0), 0u) << "the report is no prefix of standard output";
  EXPECT_LE(timedNames(reported).size(), timedNames(report).size() + 1);
}

// Row 4: a FIFO under a photograph's name is skipped at once.
TEST(HostileInput, FifoIsSkippedWithoutWaiting) {
  DetectFolder folder;
  addOrdinaryNeighbours(folder);
  ASSERT_EQ(::mkfifo(folder.inputFile("b.jpg").c_str(), 0600), 0);

  const DetectorRun run = runDetect(folder);

  EXPECT_EQ(run.exitStatus, 1) << describe(run);
  expectNeighboursProcessed(folder, run);
  EXPECT_EQ(linesOf(run.output)[1] + "\n", kLoadError);
  EXPECT_EQ(run.errors, "tl-detect: test data/b.jpg: not a regular file\n");
}

// Row 5: a classifier file claiming 25 million classifiers on 4 KB of disk.
TEST(HostileInput, SparseClassifierFileIsRefusedWithoutItsClaimedMemory) {
  DetectFolder folder;
  folder.addPhotograph("a.jpg", scene(LampColour::Red));
  folder.addPhotograph("b.jpg", scene(LampColour::Green));
  const std::string path = folder.file(kClassifierFileName);
  testing::writeFile(path, std::string("\x40\x78\x7D\x01", 4));  // 25,000,000
  std::filesystem::resize_file(path, 4 + 8 * 25000000ull + 4096);

  const DetectorRun run = runDetect(folder);

  EXPECT_EQ(run.exitStatus, 1) << describe(run);
  EXPECT_EQ(timedNames(run.output), (std::vector<std::string>{"a.jpg", "b.jpg"}));
  const std::vector<std::string> lines = linesOf(run.output);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "read parm for SVM error!"), 2);
  EXPECT_EQ(folder.report(), reportedLines(run.output));
  EXPECT_EQ(run.errors,
            "tl-detect: parm_for_SVM20141113.bin: classifiers too few or too short for the "
            "cascade, so no lights can be found\n");
  EXPECT_LT(peakChildMegabytes(), 300);
}

// Row 6: a run that could not do its work says so in its status.
TEST(HostileInput, ExitStatusSaysWhetherTheRunCouldWork) {
  struct Case {
    const char* what;
    void (*prepare)(const DetectFolder&);
    bool toFullDevice;  // standard output on /dev/full
    int exitStatus;
    const char* errors;  // the start of standard error
  };
  const std::vector<Case> cases = {
      {"everything in order", [](const DetectFolder&) {}, false, 0, ""},
      {"no \"test data\"",
       [](const DetectFolder& f) { std::filesystem::remove_all(f.inputFile("")); }, false, 1,
       "tl-detect: test data: missing, so there is nothing to do\n"},
      {"\"test data\" holds no photograph",
       [](const DetectFolder& f) {
         std::filesystem::remove(f.inputFile("a.jpg"));
         std::filesystem::remove(f.inputFile("b.jpg"));
       },
       false, 1,
       "tl-detect: test data: holds no photograph (no name ending in .jpg), so there is nothing "
       "to do\n"},
      {"\"test data\" is a file",
       [](const DetectFolder& f) {
         std::filesystem::remove_all(f.inputFile(""));
         testing::writeFile(f.file("test data"), "");
       },
       false, 1, "tl-detect: test data: not a folder, so there is nothing to do\n"},
      {"no classifier file",
       [](const DetectFolder& f) { std::filesystem::remove(f.file(kClassifierFileName)); }, false,
       1, "tl-detect: parm_for_SVM20141113.bin: missing, so no lights can be found\n"},
      {"the classifier file is a dangling link",
       [](const DetectFolder& f) {
         std::filesystem::remove(f.file(kClassifierFileName));
         std::filesystem::create_symlink("absent.bin", f.file(kClassifierFileName));
       },
       false, 1,
       "tl-detect: parm_for_SVM20141113.bin: missing (dangling link), so no lights can be "
       "found\n"},
      {"the classifier file is a folder",
       [](const DetectFolder& f) {
         std::filesystem::remove(f.file(kClassifierFileName));
         std::filesystem::create_directory(f.file(kClassifierFileName));
       },
       false, 1, "tl-detect: parm_for_SVM20141113.bin: not a regular file, so no lights"},
      {"the classifier file is damaged",
       [](const DetectFolder& f) { testing::writeFile(f.file(kClassifierFileName), "\x05"); },
       false, 1, "tl-detect: parm_for_SVM20141113.bin: cut inside the count, so no lights"},
      {"standard output on a full device", [](const DetectFolder&) {}, true, 1,
       "tl-detect: standard output: cannot be written, nothing more is written there: No space "
       "left on device\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DetectFolder folder;
    folder.addPhotograph("a.jpg", scene(LampColour::Red));
    folder.addPhotograph("b.jpg", scene(LampColour::Green));
    folder.addRejectingClassifier();
    c.prepare(folder);
    const DetectorRun run = c.toFullDevice ? runIn(folder, {"/bin/sh", "-c", "exec \"$0\" >/dev/full",
                                                    testing::detectProgramPath()})
                                   : runDetect(folder);
    EXPECT_EQ(run.exitStatus, c.exitStatus) << describe(run);
    EXPECT_EQ(run.errors.rfind(c.errors, 0), 0u) << run.errors;
    // A missing classifier file is said once per run, not per photograph.
    EXPECT_LE(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << run.errors;
    if (run.output.find("Invalid File Handle") == std::string::npos && !c.toFullDevice) {
      EXPECT_EQ(timedNames(run.output), (std::vector<std::string>{"a.jpg", "b.jpg"}));
    }
  }

  // The user's mistakes on the command line are the third kind.
  DetectFolder folder;
  EXPECT_EQ(runIn(folder, {testing::detectProgramPath(), "--no-such-option"}).exitStatus, 2);
}

// Row 7: a report file that hits the file-size limit keeps whole lines and
// says so when it happens; everything else goes on.
TEST(HostileInput, FullDiskLeavesTheReportInWholeLines) {
  const std::string prlimit = testing::findProgram("prlimit");
  if (prlimit.empty()) GTEST_SKIP() << "needs prlimit (util-linux)";
  DetectFolder folder;
  const cv::Mat tiny = testing::drawStreetScene({16, 12}, {});
  std::vector<std::string> names;
  for (int i = 0; i < 60; ++i) {
    names.push_back("photograph-with-a-long-name-" + std::to_string(100 + i) + ".jpg");
    folder.addPhotograph(names.back(), tiny);
  }
  folder.addRejectingClassifier();

  // Standard output through a pipe, which the limit does not touch.
  const DetectorRun run = runIn(folder, {"/bin/bash", "-c",
                                         "\"$0\" --fsize=3000 -- \"$1\" | cat; exit ${PIPESTATUS[0]}",
                                         prlimit, testing::detectProgramPath()});

  EXPECT_EQ(run.exitStatus, 1) << describe(run);
  EXPECT_EQ(timedNames(run.output), names);  // standard output has them all
  const std::string report = folder.report();
  ASSERT_FALSE(report.empty());
  EXPECT_LE(report.size(), 3000u);
  EXPECT_EQ(report.back(), '\n');
  EXPECT_EQ(reportedLines(run.output).rfind(report, 0), 0u) << "the report is no prefix";
  EXPECT_NE(run.output.find("cannot write the report file \"result/result.txt\"\n"),
            std::string::npos);
  EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << run.errors;
  EXPECT_EQ(run.errors.rfind("tl-detect: result/result.txt: cannot be written, the report stops "
                             "here: File too large\n",
                             0),
            0u)
      << run.errors;
}

// Row 8: a name holding a line end is one timing line, its copy saved
// under the real name. A backslash is escaped too, so a real line end and
// a written-out one stay apart.
TEST(HostileInput, NamesWithControlCharactersStayOnOneLine) {
  DetectFolder folder;
  const std::vector<std::string> names = {"two\nlines\tand\x01.jpg", "two\\nlines.jpg",
                                          "two\nlines.jpg"};
  for (const std::string& name : names) folder.addPhotograph(name, scene());
  folder.addRejectingClassifier();

  const DetectorRun run = runDetect(folder);

  EXPECT_EQ(run.exitStatus, 0) << describe(run);
  EXPECT_EQ(timedNames(run.output),
            (std::vector<std::string>{"two\\nlines\\tand\\x01.jpg", "two\\nlines.jpg",
                                      "two\\\\nlines.jpg"}));
  EXPECT_EQ(linesOf(folder.report()).size(), 3u);
  EXPECT_EQ(folder.report(), reportedLines(run.output));
  for (const std::string& name : names) EXPECT_FALSE(folder.savedCopy(name).empty()) << name;
}

}  // namespace
}  // namespace tl
