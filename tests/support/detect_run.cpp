/*
 * Sets up a working folder with photographs and a classifier file, runs a built program in it as a
 * child process, and reads back its status, output, report and saved pictures. The runDetect
 * variants narrow down to runProgramWith, which settles the child's environment and collects its
 * streams from a scratch folder. DetectProgramCopy instead places the program in a temporary tree,
 * so that a test decides which modules lie beside it.
 */
#include "detect_run.h"

#include <opencv2/imgcodecs.hpp>
#include <sstream>
#include <stdexcept>

#include "child_process.h"
#include "classifier_sets.h"
#include "tl/app/loading/plugin_module.h"
#include "tl/app/run/names.h"
#include "tl/io/classifier_file.h"

namespace tl::testing {

DetectFolder::DetectFolder(bool withInputFolder, bool withResultFolder) {
  if (withInputFolder) std::filesystem::create_directory(dir_ / kInputFolder);
  if (withResultFolder) std::filesystem::create_directory(dir_ / kResultFolder);
}

std::string DetectFolder::inputFile(const std::string& name) const {
  return (dir_.path() / kInputFolder / name).string();
}

std::string DetectFolder::resultFile(const std::string& name) const {
  return (dir_.path() / kResultFolder / name).string();
}

void DetectFolder::addPhotograph(const std::string& name, const cv::Mat& image,
                                 const std::string& encoding) const {
  std::vector<uchar> bytes;
  // The bytes are encoded in memory because the format comes from `encoding`, while cv::imwrite
  // would choose it from the file name.
  if (!cv::imencode(encoding, image, bytes)) throw std::runtime_error("cannot encode " + name);
  writeFile(inputFile(name), std::string(bytes.begin(), bytes.end()));
}

void DetectFolder::addRejectingClassifier() const {
  // The file goes into the working folder itself, beside the input and result folders.
  if (!writeClassifierSet(constantClassifierSet(-1.0f), file(kClassifierFileName)))
    throw std::runtime_error("cannot write the classifier file");
}

std::string DetectFolder::report() const { return readFile(resultFile(kReportFileName)); }

cv::Mat DetectFolder::savedCopy(const std::string& name) const {
  return cv::imread(resultFile(name), cv::IMREAD_COLOR);
}

std::string detectProgramPath() { return std::string(TL_BIN_DIR) + "/tl-detect"; }

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> timedNames(const std::string& output) {
  std::vector<std::string> names;
  for (const std::string& line : linesOf(output)) {
    // rfind from position 0 can match only at the start of the line, so this is a prefix test.
    if (line.rfind("current frame:", 0) != 0) continue;
    // The prefix is 14 characters long. In "current frame:a.jpg; total time: 5" the second mark is
    // at 19, so 19 - 14 = 5 characters are taken: "a.jpg".
    names.push_back(line.substr(14, line.find("; total time: ") - 14));
  }
  return names;
}

DetectRun runDetect(const std::filesystem::path& workDir,
                    const std::vector<std::string>& environment,
                    std::chrono::milliseconds timeout) {
  return runDetectWith(workDir, {}, environment, timeout);
}

DetectRun runDetectWith(const std::filesystem::path& workDir,
                        const std::vector<std::string>& arguments,
                        const std::vector<std::string>& environment,
                        std::chrono::milliseconds timeout) {
  return runProgramWith(detectProgramPath(), workDir, arguments, environment, timeout);
}

DetectRun runProgramWith(const std::string& program, const std::filesystem::path& workDir,
                         const std::vector<std::string>& arguments,
                         const std::vector<std::string>& environment,
                         std::chrono::milliseconds timeout) {
  // Each variable the caller sets is first removed from the inherited ones, so that the child
  // never gets two entries for it from both sources. A DISPLAY given in `environment` therefore
  // still reaches the child.
  std::vector<std::string> replaced = {"DISPLAY", "WAYLAND_DISPLAY"};
  for (const std::string& variable : environment)
    replaced.push_back(variable.substr(0, variable.find('=')));
  std::vector<std::string> childEnvironment = environmentWithout(replaced);
  childEnvironment.insert(childEnvironment.end(), environment.begin(), environment.end());

  TempDir scratch;
  DetectRun run;
  {
    // Must come before the ChildProcess below, whose name hides the `program` parameter for the
    // rest of the block.
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    ChildProcess program(argv, childEnvironment, workDir.string(),
                         scratch / "stdout", scratch / "stderr");
    // On a timeout the status stays -1. The end of the block then destroys the ChildProcess, which
    // stops the program, so the files read below are no longer being written by it.
    if (program.waitFor(timeout)) run.exitStatus = program.exitStatus();
  }
  run.output = readFile(scratch / "stdout");
  run.errors = readFile(scratch / "stderr");
  return run;
}

namespace {

// Works on the text of the path alone, so the folder need not exist yet and symbolic links stay
// unresolved.
std::filesystem::path moduleFolderOf(const std::filesystem::path& program) {
  return (program.parent_path() / kModuleFolderFromProgram).lexically_normal();
}

}  // namespace

DetectProgramCopy::DetectProgramCopy() {
  std::filesystem::create_directories(dir_ / "bin");
  program_ = dir_ / "bin/tl-detect";
  std::filesystem::copy_file(detectProgramPath(), program_);
  // As the running copy will see itself, symbolic links resolved.
  program_ = std::filesystem::canonical(program_);
  // canonical needs an existing file, so the copy comes first, and the modules folder is then
  // derived from the resolved path. It starts empty.
  std::filesystem::create_directories(moduleFolderOf(program_));
}

std::filesystem::path DetectProgramCopy::moduleFile(const std::string& fileName) const {
  return moduleFolderOf(program_) / fileName;
}

void DetectProgramCopy::addBuiltModule(const std::string& fileName,
                                       const std::string& asName) const {
  // The same relative step leads to the build's modules and to the copy's. copy_file throws when
  // the source is missing or the target already exists, so adding one name twice fails.
  std::filesystem::copy_file(moduleFolderOf(detectProgramPath()) / fileName,
                             moduleFile(asName.empty() ? fileName : asName));
}

}  // namespace tl::testing
