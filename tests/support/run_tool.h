// Running one of the built programs from a test.
#pragma once

#include <string>
#include <vector>

namespace tl::testing {

struct ToolResult {
  int exitCode = -1;   // -1 when the program did not exit normally
  std::string output;  // standard output and standard error together
};

// Runs build/bin/`tool` with `arguments` (each passed as one word) and
// collects its output.
ToolResult runTool(const std::string& tool, const std::vector<std::string>& arguments);

}  // namespace tl::testing
