// Running one of the built programs from a test, on ChildProcess.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace tl::testing {

struct ToolResult {
  int exitCode = -1;   // exit code, 128 + signal, or -1 when it had to be killed
  std::string output;  // standard output, then standard error
};

// Runs build/bin/`tool` with `arguments` (each passed as one word, no
// shell), this process's environment with `environment` ("NAME=value")
// added or replacing what is there, and waits at most `timeout` for it.
ToolResult runTool(const std::string& tool, const std::vector<std::string>& arguments,
                   const std::vector<std::string>& environment = {},
                   std::chrono::milliseconds timeout = std::chrono::minutes(5));

}  // namespace tl::testing
