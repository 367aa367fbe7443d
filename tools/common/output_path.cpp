#include "output_path.h"

#include <filesystem>
#include <unistd.h>

namespace tl {

bool checkOutputPath(const std::string& path, std::string& error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (path.empty()) {
    error = "an empty output path";
    return false;
  }
  const fs::path target(path);
  if (fs::is_directory(target, ec)) {
    error = "cannot write " + path + ": it is a folder";
    return false;
  }
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  if (!fs::is_directory(folder, ec)) {
    error = "cannot write " + path + ": no folder " + folder.string();
    return false;
  }
  const bool exists = fs::exists(target, ec);
  if (exists ? ::access(path.c_str(), W_OK) != 0 : ::access(folder.c_str(), W_OK | X_OK) != 0) {
    error = "cannot write " + path + ": permission denied";
    return false;
  }
  return true;
}

}  // namespace tl
