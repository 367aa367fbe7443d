/*
 * Runs a built tool through ChildProcess in the current folder and returns its exit code and
 * joined output.
 */
#include "run_tool.h"

#include <filesystem>

#include "child_process.h"
#include "temp_dir.h"

namespace tl::testing {

ToolResult runTool(const std::string& tool, const std::vector<std::string>& arguments,
                   const std::vector<std::string>& environment, std::chrono::milliseconds timeout) {
  std::vector<std::string> names;
  for (const std::string& variable : environment)
    names.push_back(variable.substr(0, variable.find('=')));
  // Overridden names are dropped before the new entries are appended, so none appears twice.
  std::vector<std::string> fullEnvironment = environmentWithout(names);
  fullEnvironment.insert(fullEnvironment.end(), environment.begin(), environment.end());

  std::vector<std::string> argv = {std::string(TL_BIN_DIR) + "/" + tool};
  argv.insert(argv.end(), arguments.begin(), arguments.end());

  TempDir scratch;
  ToolResult result;
  {
    ChildProcess program(argv, fullEnvironment, std::filesystem::current_path().string(),
                         scratch / "out", scratch / "err");
    // On a timeout exitCode stays -1; leaving the scope then stops the tool before its files are
    // read.
    if (program.waitFor(timeout)) result.exitCode = program.exitStatus();
  }
  result.output = readFile(scratch / "out") + readFile(scratch / "err");
  return result;
}

}  // namespace tl::testing
