// The real tl-detect's outputs against what could destroy them or the run:
// outputs that are its inputs or each other, special files in their place,
// closed standard descriptors, a stop by a signal, a full disk, a display
// that never answers, and photographs and classifier files that claim more
// memory than the run may take.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>
#include <string>
#include <vector>

#include "child_process.h"
#include "claimed_size.h"
#include "detect_run.h"
#include "street_scene.h"
#include "tl/app/run/names.h"
#include "tl/core/types.h"

extern char** environ;

namespace tl {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::DetectFolder;
using testing::linesOf;
using testing::timedNames;

const char kCompletion[] = "detection complete. \n";
// An address space that a few photographs of 25 megapixels at once exhaust:
// without a budget, fifteen workers under it get none of them through.
constexpr long long kAddressSpaceLimit = 1500000000;

std::string describe(const testing::DetectRun& run) {
  return "exit status " + std::to_string(run.exitStatus) + "\nstdout:\n" + run.output +
         "stderr:\n" + run.errors;
}

cv::Mat scene(LampColour lampColour = LampColour::Red) {
  return testing::drawStreetScene({96, 64}, {{lampColour, {40, 10}, 8}});
}

// 0001.jpg ... 000N.jpg and a usable classifier file that finds nothing.
std::vector<std::string> addPhotographs(const DetectFolder& folder, int count = 4) {
  std::vector<std::string> names;
  for (int i = 1; i <= count; ++i) {
    names.push_back("000" + std::to_string(i) + ".jpg");
    folder.addPhotograph(names.back(), scene(i % 2 == 0 ? LampColour::Green : LampColour::Red));
  }
  folder.addRejectingClassifier();
  return names;
}

// Files the run left beside its outputs while writing them.
std::vector<std::string> leftoverFiles(const fs::path& folder) {
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().filename().string().rfind(".tl-", 0) == 0) left.push_back(entry.path());
  return left;
}

// Outputs that are inputs, or each other, are refused before anything is
// read or written, naming both; so is an output that cannot be opened.
TEST(OutputSafety, OutputThatWouldDestroyAFileIsRefusedBeforeAnyWork) {
  struct Case {
    const char* what;
    std::function<void(const DetectFolder&)> prepare;
    std::vector<std::string> arguments;
    std::string untouched;  // a file whose bytes must stay as they were
    std::string line;       // the one line on standard error
  };
  const auto nothing = [](const DetectFolder&) {};
  const std::string done = "; nothing was done\n";
  const Case cases[] = {
      {"the report file",
       [](const DetectFolder& f) { testing::writeFile(f.resultFile("result.txt"), "earlier\n"); },
       {"--detections", "result/result.txt"},
       "result/result.txt",
       "tl-detect: result/result.txt: the detections file is the same file as the report file "
       "\"result/result.txt\"" + done},
      {"the classifier file", nothing, {"--detections", "parm_for_SVM20141113.bin"},
       "parm_for_SVM20141113.bin",
       "tl-detect: parm_for_SVM20141113.bin: the detections file is the same file as the "
       "classifier file \"parm_for_SVM20141113.bin\"" + done},
      {"a photograph", nothing, {"--detections", "test data/0003.jpg"}, "test data/0003.jpg",
       "tl-detect: test data/0003.jpg: the detections file is the same file as the photograph "
       "\"test data/0003.jpg\"" + done},
      {"a copy",
       [](const DetectFolder& f) { testing::writeFile(f.resultFile("0002.jpg"), "earlier"); },
       {"--detections", "result/0002.jpg"}, "result/0002.jpg",
       "tl-detect: result/0002.jpg: the detections file is the same file as the annotated copy "
       "\"result/0002.jpg\"" + done},
      {"a JSON link to a photograph",
       [](const DetectFolder& f) { fs::create_symlink("test data/0003.jpg", f.file("found.json")); },
       {"--detections", "found.json"}, "test data/0003.jpg",
       "tl-detect: found.json: the detections file is the same file as the photograph "
       "\"test data/0003.jpg\"" + done},
      {"a copy linked to its photograph",
       [](const DetectFolder& f) {
         fs::create_symlink("../test data/0001.jpg", f.resultFile("0001.jpg"));
       },
       {}, "test data/0001.jpg",
       "tl-detect: result/0001.jpg: the annotated copy is the same file as the photograph "
       "\"test data/0001.jpg\"" + done},
      {"a result folder linked to the photographs",
       [](const DetectFolder& f) {
         fs::remove(f.file("result"));
         fs::create_symlink("test data", f.file("result"));
       },
       {}, "test data/0001.jpg",
       "tl-detect: result: is the folder \"test data\" itself, so the copies would replace the "
       "photographs" + done},
      {"a folder that does not exist", nothing, {"--detections", "missing/found.csv"}, "",
       "tl-detect: missing/found.csv: cannot be opened: No such file or directory\n"},
      {"a FIFO as CSV", [](const DetectFolder& f) { ::mkfifo(f.file("found.csv").c_str(), 0600); },
       {"--detections", "found.csv"}, "", "tl-detect: found.csv: not a regular file\n"},
      {"a FIFO as JSON",
       [](const DetectFolder& f) { ::mkfifo(f.file("found.json").c_str(), 0600); },
       {"--detections", "found.json"}, "", "tl-detect: found.json: not a regular file\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DetectFolder folder;
    addPhotographs(folder);
    c.prepare(folder);
    const std::string before = c.untouched.empty() ? "" : testing::readFile(folder.file(c.untouched));
    const bool hadReport = fs::exists(folder.resultFile("result.txt"));

    const testing::DetectRun run = testing::runDetectWith(folder.path(), c.arguments, {}, 30s);

    EXPECT_EQ(run.exitStatus, 2) << describe(run);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.errors, c.line);
    if (!c.untouched.empty()) {
      EXPECT_EQ(testing::readFile(folder.file(c.untouched)), before);
    }
    if (!hadReport) {
      EXPECT_FALSE(fs::exists(folder.resultFile("result.txt")));
    }
  }
}

// A FIFO where the report or a copy goes is an output that cannot be
// written, said at once; the run goes on with everything else.
TEST(OutputSafety, FifoInPlaceOfAnOutputIsNeverWaitedOn) {
  struct Case {
    const char* fifo;
    const char* said;       // on standard output, as for any unwritable output
    const char* explained;  // on standard error
  };
  const Case cases[] = {
      {"result.txt", "cannot write the report file \"result/result.txt\"\n",
       "tl-detect: result/result.txt: not a regular file\n"},
      {"0002.jpg", "cannot write the annotated copy \"result/0002.jpg\"\n",
       "tl-detect: result/0002.jpg: not saved: not a regular file\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fifo);
    DetectFolder folder;
    const std::vector<std::string> names = addPhotographs(folder);
    ASSERT_EQ(::mkfifo(folder.resultFile(c.fifo).c_str(), 0600), 0);

    const testing::DetectRun run = testing::runDetectWith(folder.path(), {}, {}, 30s);

    EXPECT_EQ(run.exitStatus, 1) << describe(run);
    EXPECT_EQ(timedNames(run.output), names);
    EXPECT_NE(run.output.find(c.said), std::string::npos) << run.output;
    EXPECT_EQ(run.errors, c.explained);
  }
}

// Started without standard output or error, the run's texts go nowhere
// rather than into the first file it opens, the report.
TEST(OutputSafety, ClosedStandardDescriptorsNeverReceiveTheReport) {
  for (const char* closing : {"exec 1>&-", "exec 2>&-", "exec 0<&- 1>&- 2>&-"}) {
    SCOPED_TRACE(closing);
    DetectFolder folder;
    // No classifier file: one explanation on standard error.
    const std::vector<std::string> names = {"a.jpg", "b.jpg"};
    for (const std::string& name : names) folder.addPhotograph(name, scene());

    const testing::DetectRun run = testing::runProgramWith(
        "/bin/bash", folder.path(),
        {"-c", std::string(closing) + "; exec \"$0\"", testing::detectProgramPath()}, {}, 30s);

    EXPECT_EQ(run.exitStatus, 1) << describe(run);
    const std::string report = folder.report();
    EXPECT_EQ(timedNames(report), names) << report;
    EXPECT_EQ(linesOf(report).size(), names.size()) << report;
  }
}

// A run with its standard output in a pipe of one page that the test reads
// at its own pace, so the run can never get more than a few photographs
// ahead of what the test has seen.
class PacedRun {
 public:
  PacedRun(const DetectFolder& folder, const std::vector<std::string>& arguments,
           const std::string& errorPath) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    ::fcntl(fds[1], F_SETPIPE_SZ, 4096);
    reader_ = fds[0];
    std::vector<std::string> argv = {testing::detectProgramPath()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    std::vector<std::string> environment =
        testing::environmentWithout({"DISPLAY", "WAYLAND_DISPLAY"});
    std::vector<char*> env;
    for (std::string& e : environment) env.push_back(e.data());
    env.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addchdir_np(&actions, folder.path().c_str());
    const int failed = posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (failed != 0) throw std::runtime_error("spawn");
  }
  ~PacedRun() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(reader_);
  }

  // Reads until `text` has been seen (true) or the output ends (false).
  bool readUntil(const std::string& text) {
    while (output_.find(text) == std::string::npos) {
      if (!readSome()) return false;
    }
    return true;
  }
  // Reads to the end and returns the exit status (128 + signal when
  // killed), or -1 after a minute.
  int finish() {
    while (readSome()) {
    }
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    int status = 0;
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) return -1;
      ::poll(nullptr, 0, 10);
    }
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  pid_t pid() const { return pid_; }
  const std::string& output() const { return output_; }

 private:
  bool readSome() {
    pollfd ready{reader_, POLLIN, 0};
    if (::poll(&ready, 1, 60000) <= 0) return false;
    char buffer[4096];
    const ssize_t got = ::read(reader_, buffer, sizeof buffer);
    if (got <= 0) return false;
    output_.append(buffer, static_cast<std::size_t>(got));
    return true;
  }

  pid_t pid_ = -1;
  int reader_ = -1;
  std::string output_;
};

// A signal during the run: the photographs in hand are finished, every
// output is closed complete with what was reported, and the run ends with
// 128 + the signal's number.
TEST(OutputSafety, SignalEndsTheRunWithEveryOutputComplete) {
  struct Case {
    int signal;
    const char* detections;
  };
  for (const Case c : {Case{SIGTERM, "found.json"}, Case{SIGINT, "found.json"},
                       Case{SIGTERM, "found.csv"}}) {
    SCOPED_TRACE(std::string(strsignal(c.signal)) + " " + c.detections);
    DetectFolder folder;
    // Long names make long timing lines: a page of the pipe holds a dozen.
    std::vector<std::string> names;
    for (int i = 0; i < 60; ++i) {
      names.push_back("photograph-" + std::to_string(100 + i) + "-" + std::string(180, 'x') +
                      ".jpg");
      folder.addPhotograph(names.back(), scene(LampColour::Green));
    }
    fs::copy_file(std::string(TL_SOURCE_DIR) + "/demo/parm_for_SVM20141113.bin",
                  folder.file(kClassifierFileName));
    const testing::TempDir logs;

    PacedRun run(folder, {"--jobs", "4", "--detections", folder.file(c.detections)},
                 logs / "err");
    ASSERT_TRUE(run.readUntil("current frame:" + names[0]));
    ::kill(run.pid(), c.signal);
    const int status = run.finish();
    const std::string errors = testing::readFile(logs / "err");

    EXPECT_EQ(status, 128 + c.signal) << errors;
    const std::vector<std::string> reported = timedNames(run.output());
    ASSERT_FALSE(reported.empty());
    ASSERT_LT(reported.size(), names.size());
    EXPECT_EQ(reported, std::vector<std::string>(names.begin(), names.begin() + reported.size()));
    EXPECT_EQ(run.output().find(kCompletion), std::string::npos);
    EXPECT_EQ(folder.report(), run.output());
    EXPECT_NE(errors.find("after " + std::to_string(reported.size()) + " of 60 photographs"),
              std::string::npos)
        << errors;
    for (const std::string& name : reported) EXPECT_FALSE(folder.savedCopy(name).empty()) << name;
    EXPECT_EQ(leftoverFiles(folder.path()), std::vector<std::string>{});
    EXPECT_EQ(leftoverFiles(folder.path() / "result"), std::vector<std::string>{});

    const std::string detections = testing::readFile(folder.file(c.detections));
    std::vector<std::string> listed;
    if (std::string(c.detections).find(".json") != std::string::npos) {
      // A whole list (or parse throws) of every light reported, each on a
      // reported photograph (its frame number as image id).
      const nlohmann::json results = nlohmann::json::parse(detections);
      const std::vector<std::string> lines = linesOf(run.output());
      const auto lights = std::count_if(lines.begin(), lines.end(),
                                        [](const std::string& l) { return l.rfind('\t', 0) == 0; });
      ASSERT_TRUE(results.is_array());
      EXPECT_GT(lights, 0);
      EXPECT_EQ(static_cast<long>(results.size()), static_cast<long>(lights));
      for (const nlohmann::json& result : results) {
        EXPECT_GE(result["image_id"].get<long>(), 1);
        EXPECT_LE(result["image_id"].get<long>(), static_cast<long>(reported.size()));
      }
    } else {
      ASSERT_FALSE(detections.empty());
      EXPECT_EQ(detections.back(), '\n');
      for (const std::string& row : linesOf(detections)) {
        if (row.rfind("file,", 0) == 0) continue;
        listed.push_back(row.substr(0, row.find(',')));
      }
      for (const std::string& name : listed)
        EXPECT_NE(std::find(reported.begin(), reported.end(), name), reported.end()) << name;
    }
  }
}

// A file-size limit that a copy exceeds: the copy is not left cut, and the
// reason is said, naming it.
TEST(OutputSafety, CopyThatCannotBeWrittenWholeIsRemoved) {
  const std::string prlimit = testing::findProgram("prlimit");
  if (prlimit.empty()) GTEST_SKIP() << "needs prlimit (util-linux)";
  DetectFolder folder;
  folder.addPhotograph("small.jpg", testing::drawStreetScene({32, 24}, {}));
  cv::Mat noise(480, 640, CV_8UC3);
  cv::randu(noise, 0, 256);
  folder.addPhotograph("large.jpg", noise);  // some hundred kilobytes
  folder.addRejectingClassifier();

  const testing::DetectRun run = testing::runProgramWith(
      "/bin/bash", folder.path(),
      {"-c", "\"$0\" --fsize=40000 -- \"$1\" | cat; exit ${PIPESTATUS[0]}", prlimit,
       testing::detectProgramPath()},
      {}, 60s);

  EXPECT_EQ(run.exitStatus, 1) << describe(run);
  EXPECT_EQ(timedNames(run.output), (std::vector<std::string>{"large.jpg", "small.jpg"}));
  EXPECT_NE(run.output.find("cannot write the annotated copy \"result/large.jpg\"\n"),
            std::string::npos)
      << run.output;
  EXPECT_EQ(run.errors, "tl-detect: result/large.jpg: not saved: cannot be written: File too large\n");
  EXPECT_FALSE(fs::exists(folder.resultFile("large.jpg")));
  EXPECT_FALSE(folder.savedCopy("small.jpg").empty());
  EXPECT_EQ(leftoverFiles(folder.path() / "result"), std::vector<std::string>{});
}

// An X server that takes the connection and never answers: the run goes on
// without a window after a few seconds, and says so.
TEST(OutputSafety, DisplayThatNeverAnswersLeavesTheRunWindowless) {
  // An abstract socket, where Xlib looks first for a local display.
  const std::string display = std::to_string(400 + ::getpid() % 20000);
  const int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(server, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string name = "/tmp/.X11-unix/X" + display;
  std::memcpy(address.sun_path + 1, name.data(), name.size());
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  ASSERT_EQ(::bind(server, reinterpret_cast<sockaddr*>(&address), length), 0) << strerror(errno);
  ASSERT_EQ(::listen(server, 8), 0);
  DetectFolder folder;
  const std::vector<std::string> names = addPhotographs(folder, 2);

  const testing::DetectRun run =
      testing::runDetectWith(folder.path(), {}, {"DISPLAY=:" + display}, 40s);
  ::close(server);

  EXPECT_EQ(run.exitStatus, 0) << describe(run);
  EXPECT_EQ(timedNames(run.output), names);
  EXPECT_EQ(run.errors, "tl-detect: DISPLAY=:" + display +
                            ": does not answer within 3 s, so no window is shown\n");
}

// A JPEG of a few kilobytes whose frame header claims `width` x `height`.
std::string jpegClaiming(int width, int height) {
  std::vector<uchar> bytes;
  EXPECT_TRUE(cv::imencode(".jpg", scene(), bytes));
  return testing::withClaimedJpegSize({bytes.begin(), bytes.end()}, width, height);
}

// A photograph whose header claims more than the whole budget is refused
// unread; one that fits is worked on.
TEST(OutputSafety, PhotographBeyondTheMemoryBudgetIsRefused) {
  DetectFolder folder;
  folder.addPhotograph("a.jpg", scene());                               // 96 x 64: 48 KiB
  testing::writeFile(folder.inputFile("b.jpg"), jpegClaiming(640, 480));  // 2.3 MiB
  folder.addRejectingClassifier();

  const testing::DetectRun run =
      testing::runDetectWith(folder.path(), {"--memory-budget", "1"}, {}, 30s);

  EXPECT_EQ(run.exitStatus, 1) << describe(run);
  EXPECT_EQ(timedNames(run.output), std::vector<std::string>{"a.jpg"});
  EXPECT_NE(run.output.find("load image error!\n"), std::string::npos);
  EXPECT_EQ(run.errors, "tl-detect: test data/b.jpg: its header's size would take about 2 MiB, "
                        "more than the memory budget of 1 MiB (--memory-budget)\n");
}

// Fifteen workers on fifteen photographs of 25 megapixels each under an
// address-space limit that a few of them at once exhaust: the run's one
// budget (by default a share of the limit) lets as many start as fit, so
// every photograph is worked on and none fails for want of memory.
TEST(OutputSafety, MemoryBudgetHoldsWhateverTheJobCount) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "address-space limits do not work under the sanitizers' shadow memory";
#endif
  const std::string prlimit = testing::findProgram("prlimit");
  if (prlimit.empty()) GTEST_SKIP() << "needs prlimit (util-linux)";
  DetectFolder folder;
  std::vector<std::string> names;
  for (int i = 10; i < 25; ++i) {
    names.push_back("p" + std::to_string(i) + ".jpg");
    testing::writeFile(folder.inputFile(names.back()), jpegClaiming(5000, 5000));
  }
  folder.addRejectingClassifier();

  const testing::DetectRun run = testing::runProgramWith(
      prlimit, folder.path(),
      {"--as=" + std::to_string(kAddressSpaceLimit), "--", testing::detectProgramPath(),
       "--jobs", "15"},
      {}, 120s);

  // 0: no photograph failed (each says that its data is cut, on standard
  // error, and that is all).
  EXPECT_EQ(run.exitStatus, 0) << describe(run);
  EXPECT_EQ(timedNames(run.output), names);
}

// Lengths 250,000,000, 4140, 1764, 1764, 1764 on a sparse gigabyte: usable
// in form, but far more than the cascade reads.
TEST(OutputSafety, OversizedClassifierFileIsRefusedWithoutItsMemory) {
  DetectFolder folder;
  folder.addPhotograph("a.jpg", scene());
  folder.addPhotograph("b.jpg", scene(LampColour::Green));
  std::string header;
  const auto put = [&header](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) header += static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  put(5);
  for (std::uint32_t length : {250000000u, 4140u, 1764u, 1764u, 1764u}) put(length);
  const std::string path = folder.file(kClassifierFileName);
  testing::writeFile(path, header);
  fs::resize_file(path, 1000000000);

  const testing::DetectRun run = testing::runDetectWith(folder.path(), {}, {}, 60s);

  EXPECT_EQ(run.exitStatus, 1) << describe(run);
  EXPECT_EQ(timedNames(run.output), (std::vector<std::string>{"a.jpg", "b.jpg"}));
  const std::vector<std::string> lines = linesOf(run.output);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "read parm for SVM error!"), 2);
  EXPECT_EQ(run.errors, "tl-detect: parm_for_SVM20141113.bin: larger than any set the cascade "
                        "can use needs, so no lights can be found\n");
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  EXPECT_LT(usage.ru_maxrss / 1024, 300);
}

}  // namespace
}  // namespace tl
