// tl-detect with a display: windows under a private Xvfb server, and no
// crash when the display named cannot be reached.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "child_process.h"
#include "detect_run.h"
#include "street_scene.h"
#include "tl/app/display.h"
#include "tl/app/names.h"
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

// A private Xvfb server on the first free display number from 110 on.
class VirtualDisplay {
 public:
  explicit VirtualDisplay(const std::string& xvfb) {
    for (int n = 110; n < 160 && !server_; ++n) {
      if (!displayNumberUnclaimed(n)) continue;
      name_ = ":" + std::to_string(n);
      server_ = std::make_unique<ChildProcess>(
          std::vector<std::string>{xvfb, name_, "-screen", "0", "800x600x24", "-nolisten", "tcp"},
          testing::environmentWithout({}), logs_.path().string(), logs_ / "out", logs_ / "err");
      // A server that lost the race for the number ends at once.
      if (!waitUntil(10s, [&] { return !server_->running() || xDisplayAccepts(name_); }) ||
          !server_->running())
        server_.reset();
    }
  }

  bool ready() const { return server_ != nullptr; }
  const std::string& name() const { return name_; }

 private:
  testing::TempDir logs_;
  std::string name_;
  std::unique_ptr<ChildProcess> server_;  // stopped when the display goes
};

void addTwoPhotographs(const DetectFolder& folder) {
  folder.addPhotograph("a.jpg",
                       testing::drawStreetScene({160, 120}, {{LampColour::Red, {70, 20}, 10}}));
  folder.addPhotograph("b.jpg",
                       testing::drawStreetScene({160, 120}, {{LampColour::Green, {40, 30}, 10}}));
}

TEST(BatchDisplay, ShowsTheWindowAndEndsOnAKeyPress) {
  const std::string xvfb = testing::findProgram("Xvfb");
  const std::string xdotool = testing::findProgram("xdotool");
  if (xvfb.empty() || xdotool.empty()) GTEST_SKIP() << "needs Xvfb and xdotool (xvfb, xdotool)";

  const VirtualDisplay display(xvfb);
  ASSERT_TRUE(display.ready()) << "no Xvfb server could be started";

  DetectFolder folder;
  addTwoPhotographs(folder);
  std::vector<std::string> environment =
      testing::environmentWithout({"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"});
  environment.push_back("DISPLAY=" + display.name());
  testing::TempDir logs;
  ChildProcess detect({testing::detectProgramPath()}, environment, folder.path().string(),
                      logs / "out", logs / "err");

  std::string window;
  waitUntil(60s, [&] {
    if (!detect.running()) return true;  // ended or crashed without a window
    int status = 0;
    const std::string found =
        testing::runProgram({xdotool, "search", "--name", std::string("^") + kWindowTitle + "$"},
                            environment, status, 10s);
    window = found.substr(0, found.find('\n'));
    return status == 0 && !window.empty();
  });
  ASSERT_FALSE(window.empty()) << "no window; exit status " << detect.exitStatus() << "\nstdout:\n"
                               << testing::readFile(logs / "out") << "stderr:\n"
                               << testing::readFile(logs / "err");

  // The key may arrive before the program waits for one; press until it ends.
  const bool ended = waitUntil(60s, [&] {
    int status = 0;
    testing::runProgram({xdotool, "windowfocus", window, "key", "space"}, environment, status, 10s);
    return detect.waitFor(400ms);
  });
  ASSERT_TRUE(ended) << "tl-detect still waits after key presses";
  EXPECT_EQ(detect.exitStatus(), 0) << testing::readFile(logs / "err");
  const std::string output = testing::readFile(logs / "out");
  EXPECT_EQ(output.substr(output.rfind('\n', output.size() - 2) + 1), "detection complete. \n");
  EXPECT_FALSE(folder.savedCopy("b.jpg").empty());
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
