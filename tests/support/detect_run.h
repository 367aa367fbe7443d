// Running the real tl-detect in a working folder made for one test.
#pragma once

#include <chrono>
#include <filesystem>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace tl::testing {

// A fresh working folder: "test data" and "result" (each unless left out),
// no classifier file. Removed with everything in it afterwards.
class DetectFolder {
 public:
  explicit DetectFolder(bool withInputFolder = true, bool withResultFolder = true);

  const std::filesystem::path& path() const { return dir_.path(); }
  // Paths of `name` inside "test data", "result" and the folder itself.
  std::string inputFile(const std::string& name) const;
  std::string resultFile(const std::string& name) const;
  std::string file(const std::string& name) const { return dir_ / name; }

  // Writes `image` into "test data" under `name`, encoded as `encoding`
  // (".jpg", ".png", ...) whatever the name says: decoding goes by content.
  void addPhotograph(const std::string& name, const cv::Mat& image,
                     const std::string& encoding = ".jpg") const;
  // Writes a usable classifier file that confirms no housing: every
  // photograph is reported with no lights, and the run can end with 0.
  void addRejectingClassifier() const;
  // The report file's content, empty when there is none.
  std::string report() const;
  // The saved copy `name` in "result", decoded; empty when there is none.
  cv::Mat savedCopy(const std::string& name) const;

 private:
  TempDir dir_;
};

struct DetectRun {
  int exitStatus = -1;  // exit code, 128 + signal, or -1 when it had to be killed
  std::string output;   // standard output
  std::string errors;   // standard error, for failure messages
};

// Runs TL_BIN_DIR/tl-detect in `workDir` with this process's environment
// minus DISPLAY and WAYLAND_DISPLAY, with `environment` ("NAME=value") added
// or replacing what is there, and
// waits at most `timeout` for it.
DetectRun runDetect(const std::filesystem::path& workDir,
                    const std::vector<std::string>& environment = {},
                    std::chrono::milliseconds timeout = std::chrono::minutes(2));

// The same with command-line `arguments` after the program's name.
DetectRun runDetectWith(const std::filesystem::path& workDir,
                        const std::vector<std::string>& arguments,
                        const std::vector<std::string>& environment = {},
                        std::chrono::milliseconds timeout = std::chrono::minutes(2));

// The same with `program` in place of tl-detect.
DetectRun runProgramWith(const std::string& program, const std::filesystem::path& workDir,
                         const std::vector<std::string>& arguments,
                         const std::vector<std::string>& environment = {},
                         std::chrono::milliseconds timeout = std::chrono::minutes(2));

// The path of tl-detect in the build.
std::string detectProgramPath();

// The lines of `text`, without their line ends.
std::vector<std::string> linesOf(const std::string& text);

// The photograph names of the timing lines ("current frame:NAME; total
// time: ...") of a standard output or a report, in order.
std::vector<std::string> timedNames(const std::string& output);

// A copy of tl-detect in a folder of its own, whose modules folder holds
// only what the test puts there. Removed afterwards.
class DetectProgramCopy {
 public:
  DetectProgramCopy();
  const std::string& program() const { return program_; }
  // Where the copy looks for the module file `fileName`.
  std::filesystem::path moduleFile(const std::string& fileName) const;
  // Copies the build's module `fileName` into the copy's modules folder,
  // under `asName` (the same name unless given).
  void addBuiltModule(const std::string& fileName, const std::string& asName = "") const;

 private:
  TempDir dir_;
  std::string program_;
};

}  // namespace tl::testing
