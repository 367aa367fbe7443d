/*
 * Prints a tool's last message and hands back the exit status, leaving the exit itself to the
 * caller.
 */
#include "tool_exit.h"

#include <cstdio>

namespace tl {

int usageError(const char* tool, const std::string& what, const std::string& usage) {
  std::fprintf(stderr, "%s: %s\n%s", tool, what.c_str(), usage.c_str());
  return 2;
}

int failure(const char* tool, const std::string& what) {
  std::fprintf(stderr, "%s: %s\n", tool, what.c_str());
  return 1;
}

}  // namespace tl
