// How the tools end on bad arguments and failures: one line on standard
// error naming the tool, and the exit status to return.
#pragma once

#include <string>

namespace tl {

// Prints "TOOL: WHAT" and the usage text; returns 2.
int usageError(const char* tool, const std::string& what, const std::string& usage);
// Prints "TOOL: WHAT"; returns 1.
int failure(const char* tool, const std::string& what);

}  // namespace tl
