#include "run_tool.h"

#include <sys/wait.h>

#include <cstdlib>

#include "temp_dir.h"

namespace tl::testing {
namespace {

std::string shellQuoted(const std::string& word) {
  std::string quoted = "'";
  for (const char c : word) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

}  // namespace

ToolResult runTool(const std::string& tool, const std::vector<std::string>& arguments) {
  TempDir scratch;
  const std::string outputPath = scratch / "output.txt";
  std::string command = shellQuoted(std::string(TL_BIN_DIR) + "/" + tool);
  for (const std::string& argument : arguments) command += " " + shellQuoted(argument);
  command += " > " + shellQuoted(outputPath) + " 2>&1";
  const int status = std::system(command.c_str());
  ToolResult result;
  if (status != -1 && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  result.output = readFile(outputPath);
  return result;
}

}  // namespace tl::testing
