// tl-detect with a display: windows under a private Xvfb server, and no
// crash when the display named cannot be reached.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "child_process.h"
#include "close_request.h"
#include "detect_run.h"
#include "street_scene.h"
#include "tl/app/display/display.h"
#include "tl/app/display/window_toolkit.h"
#include "tl/app/run/names.h"
#include "tl/core/types.h"

namespace tl {
namespace {

using namespace std::chrono_literals;
using testing::ChildProcess;
using testing::DetectFolder;
using testing::DetectRun;

// True when no X server has claimed display number `n` on this machine.
bool displayNumberUnclaimed(int n) {
  return !std::filesystem::exists("/tmp/.X" + std::to_string(n) + "-lock");
}

// True when nothing at all stands at display number `n`.
bool displayNumberUnused(int n) {
  return displayNumberUnclaimed(n) &&
         !std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n));
}

// Waits at most `timeout` for `done`, checking every 100 ms.
template <typename Condition>
bool waitUntil(std::chrono::milliseconds timeout, Condition done) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(100ms);
  }
  return true;
}

// The process id written in the lock file of display number `n`, or -1.
long lockHolder(int n) {
  std::ifstream lock("/tmp/.X" + std::to_string(n) + "-lock");
  long pid = -1;
  return lock >> pid ? pid : -1;
}

// A private Xvfb server on the first free display number from 110 on. It is
// ready when it holds the number's lock and accepts connections: another
// server that won the race for the number (other tests, other users) would
// accept connections too, and end under our feet.
class VirtualDisplay {
 public:
  explicit VirtualDisplay(const std::string& xvfb) {
    for (int n = 110; n < 160 && !server_; ++n) {
      if (!displayNumberUnclaimed(n)) continue;
      name_ = ":" + std::to_string(n);
      server_ = std::make_unique<ChildProcess>(
          // -noreset: a server resets when its last client leaves, and refuses
          // connections meanwhile; the test's own probes must not cause that.
          std::vector<std::string>{xvfb, name_, "-screen", "0", "800x600x24", "-nolisten", "tcp",
                                   "-noreset"},
          testing::environmentWithout({}), logs_.path().string(), logs_ / "out", logs_ / "err");
      const long ours = static_cast<long>(server_->pid());
      const bool ready = waitUntil(10s, [&] {
        if (!server_->running()) return true;  // lost the race: it ends at once
        const long holder = lockHolder(n);
        if (holder != -1 && holder != ours) return true;  // another server has the number
        return holder == ours && xDisplayAccepts(name_);
      });
      if (!ready || !server_->running() || lockHolder(n) != ours) server_.reset();
    }
  }

  bool ready() const { return server_ != nullptr; }
  const std::string& name() const { return name_; }

 private:
  testing::TempDir logs_;
  std::string name_;
  std::unique_ptr<ChildProcess> server_;  // stopped when the display goes
};

void addTwoPhotographs(const DetectFolder& folder, const cv::Size& size = {160, 120}) {
  folder.addPhotograph("a.jpg", testing::drawStreetScene(size, {{LampColour::Red, {70, 20}, 10}}));
  folder.addPhotograph("b.jpg",
                       testing::drawStreetScene(size, {{LampColour::Green, {40, 30}, 10}}));
  folder.addRejectingClassifier();
}

// tl-detect under a private X server, with its window found.
class ShownRun : public ::testing::Test {
 protected:
  void SetUp() override {
    xvfb = testing::findProgram("Xvfb");
    xdotool = testing::findProgram("xdotool");
    if (xvfb.empty() || xdotool.empty()) GTEST_SKIP() << "needs Xvfb and xdotool (xvfb, xdotool)";
    display = std::make_unique<VirtualDisplay>(xvfb);
    ASSERT_TRUE(display->ready()) << "no Xvfb server could be started";
    environment = testing::environmentWithout({"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"});
    environment.push_back("DISPLAY=" + display->name());
  }

  // Starts tl-detect on the folder and waits until its window is there;
  // false when it ends first.
  bool startAndFindWindow() {
    detect = std::make_unique<ChildProcess>(std::vector<std::string>{testing::detectProgramPath()},
                                            environment, folder.path().string(), logs / "out",
                                            logs / "err");
    waitUntil(60s, [&] {
      if (!detect->running()) return true;  // ended or crashed without a window
      const std::string found =
          xdo({"search", "--onlyvisible", "--name", std::string("^") + kWindowTitle + "$"});
      window = found.substr(0, found.find('\n'));
      return !window.empty();
    });
    return !window.empty();
  }

  // xdotool's output for `arguments`, empty when it fails.
  std::string xdo(const std::vector<std::string>& arguments) {
    std::vector<std::string> command = {xdotool};
    command.insert(command.end(), arguments.begin(), arguments.end());
    int status = 0;
    const std::string output = testing::runProgram(command, environment, status, 10s);
    return status == 0 ? output : "";
  }

  // The window's size as the X server has it.
  cv::Size windowSize() {
    const std::string geometry = xdo({"getwindowgeometry", window});
    const std::string::size_type at = geometry.find("Geometry: ");
    int width = 0, height = 0;
    if (at != std::string::npos)
      std::sscanf(geometry.c_str() + at, "Geometry: %dx%d", &width, &height);
    return cv::Size(width, height);
  }

  // True once the run has said it is complete and so waits for its window.
  bool waitForCompleteReport() {
    return waitUntil(60s, [&] {
      const std::string output = testing::readFile(logs / "out");
      return !detect->running() || output.find("detection complete. \n") != std::string::npos;
    });
  }

  std::string diagnosis() {
    return "exit status " + std::to_string(detect ? detect->exitStatus() : -1) + "\nstdout:\n" +
           testing::readFile(logs / "out") + "stderr:\n" + testing::readFile(logs / "err");
  }

  // The run ends as it should after its wait: status 0, the whole report.
  void expectCompleteRun() {
    EXPECT_EQ(detect->exitStatus(), 0) << diagnosis();
    const std::string output = testing::readFile(logs / "out");
    ASSERT_GE(output.size(), 2u);
    EXPECT_EQ(output.substr(output.rfind('\n', output.size() - 2) + 1), "detection complete. \n");
    EXPECT_FALSE(folder.savedCopy("b.jpg").empty());
  }

  std::string xvfb, xdotool;
  std::unique_ptr<VirtualDisplay> display;
  std::vector<std::string> environment;
  DetectFolder folder;
  testing::TempDir logs;
  std::unique_ptr<ChildProcess> detect;
  std::string window;
};

TEST_F(ShownRun, WindowFitsThePhotographAndAKeyEndsTheWait) {
  addTwoPhotographs(folder, {480, 270});
  ASSERT_TRUE(startAndFindWindow()) << "no window; " << diagnosis();
  // At least the photograph's size (the window adds its tool and status
  // bars), and not the window library's default of 400 x 300.
  cv::Size size;
  const bool sized = waitUntil(20s, [&] {
    size = windowSize();
    return size.width >= 480 && size.height >= 270;
  });
  EXPECT_TRUE(sized) << "window of " << size << " for photographs of 480 x 270";
  EXPECT_LE(size.width, 800) << size;
  EXPECT_LE(size.height, 600) << size;

  // The key may arrive before the program waits for one; press until it ends.
  const bool ended = waitUntil(60s, [&] {
    xdo({"windowfocus", window, "key", "space"});
    return detect->waitFor(400ms);
  });
  ASSERT_TRUE(ended) << "tl-detect still waits after key presses";
  expectCompleteRun();
}

TEST_F(ShownRun, LargePhotographsFitTheScreenAndClosingEndsTheWait) {
  addTwoPhotographs(folder, {1600, 900});  // the screen is 800 x 600
  ASSERT_TRUE(startAndFindWindow()) << "no window; " << diagnosis();
  cv::Size size;
  const bool sized = waitUntil(20s, [&] {
    size = windowSize();
    return size.width >= 600 && size.width <= 800 && size.height <= 600;
  });
  EXPECT_TRUE(sized) << "window of " << size << " on a screen of 800 x 600; " << diagnosis();

  // The close request may come before the final wait, and the window may
  // then open anew for the next photograph: ask the window there is until
  // the run ends.
  const bool ended = waitUntil(60s, [&] {
    const std::string found =
        xdo({"search", "--onlyvisible", "--name", std::string("^") + kWindowTitle + "$"});
    if (!found.empty()) {
      testing::sendCloseRequest(display->name(), std::stoul(found.substr(0, found.find('\n'))));
    }
    return detect->waitFor(400ms);
  });
  ASSERT_TRUE(ended) << "tl-detect still waits after its window was closed";
  expectCompleteRun();
}

// However the window disappears, the wait ends and the run ends as complete:
// destroyed by another client, its client killed by the window manager, or
// the display gone. The first may happen during the run as well.
TEST_F(ShownRun, WindowThatDisappearsEndsTheWait) {
  struct Case {
    const char* how;
    bool onlyAfterTheRun;  // during the run the toolkit would end the process itself
  };
  const Case cases[] = {{"destroyed", false}, {"killed", true}, {"display lost", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    if (!display) display = std::make_unique<VirtualDisplay>(xvfb);
    ASSERT_TRUE(display->ready());
    environment.back() = "DISPLAY=" + display->name();
    DetectFolder work;
    addTwoPhotographs(work);
    detect = std::make_unique<ChildProcess>(std::vector<std::string>{testing::detectProgramPath()},
                                            environment, work.path().string(), logs / "out",
                                            logs / "err");
    if (c.onlyAfterTheRun) {
      ASSERT_TRUE(waitForCompleteReport()) << diagnosis();
    }
    const bool ended = waitUntil(60s, [&] {
      if (std::string(c.how) == "display lost") {
        display.reset();  // the server ends, and every connection to it
      } else {
        const std::string found =
            xdo({"search", "--onlyvisible", "--name", std::string("^") + kWindowTitle + "$"});
        window = found.substr(0, found.find('\n'));
        if (!window.empty())
          xdo({std::string(c.how) == "destroyed" ? "windowclose" : "windowkill", window});
      }
      return detect->waitFor(400ms);
    });
    ASSERT_TRUE(ended) << "tl-detect still waits after its window was " << c.how;
    EXPECT_EQ(detect->exitStatus(), 0) << diagnosis();
    EXPECT_EQ(testing::readFile(logs / "out"), work.report() + "detection complete. \n");
    EXPECT_FALSE(work.savedCopy("b.jpg").empty());
  }
}

// A display, but no window toolkit module beside the program: the run goes
// on as without a display, with one line on why.
TEST_F(ShownRun, WithoutItsWindowModuleTheRunShowsNothingAndSaysWhy) {
  addTwoPhotographs(folder);
  const testing::DetectProgramCopy copy;  // no modules at all: the JPEGs need none
  detect = std::make_unique<ChildProcess>(std::vector<std::string>{copy.program()}, environment,
                                          folder.path().string(), logs / "out", logs / "err");
  ASSERT_TRUE(detect->waitFor(60s)) << "tl-detect still waits; " << diagnosis();
  expectCompleteRun();
  EXPECT_EQ(testing::readFile(logs / "out"), folder.report() + "detection complete. \n");
  EXPECT_EQ(testing::readFile(logs / "err"),
            "tl-detect: " + copy.moduleFile(kWindowToolkitModuleFile).string() +
                ": cannot be loaded, so no window is shown: cannot open shared object file: No "
                "such file or directory\n");
}

TEST(BatchDisplay, DisplayThatCannotBeReachedRunsWithoutWindows) {
  int unusedNumber = 5100;
  while (!displayNumberUnused(unusedNumber)) ++unusedNumber;
  const std::vector<std::vector<std::string>> environments = {
      {"DISPLAY=:" + std::to_string(unusedNumber)},
      {"WAYLAND_DISPLAY=wayland-unreachable"},
      {"DISPLAY=:" + std::to_string(unusedNumber), "WAYLAND_DISPLAY=wayland-unreachable"},
  };
  for (const std::vector<std::string>& environment : environments) {
    DetectFolder folder;
    addTwoPhotographs(folder);

    const DetectRun run = testing::runDetect(folder.path(), environment, 60s);

    EXPECT_EQ(run.exitStatus, 0) << environment[0] << "\n" << run.output << run.errors;
    EXPECT_EQ(run.output, folder.report() + "detection complete. \n") << environment[0];
    EXPECT_FALSE(folder.savedCopy("b.jpg").empty()) << environment[0];
  }
}

}  // namespace
}  // namespace tl
