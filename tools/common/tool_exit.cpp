#include "tool_exit.h"

#include <cstdio>

namespace tl {

int usageError(const char* tool, const std::string& what, const char* usage) {
  std::printf("%s: %s\n%s", tool, what.c_str(), usage);
  return 2;
}

int failure(const char* tool, const std::string& what) {
  std::printf("%s: %s\n", tool, what.c_str());
  return 1;
}

}  // namespace tl
