/*
 * Asks the file system whether an output could be written, and compares paths so that an output
 * does not replace an input. The checks rest on stat and access, whose errno values become the
 * messages' reasons. They create nothing and hold nothing open, so the later write can still fail
 * and needs its own error handling.
 */
#include "output_path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace tl {
namespace {

namespace fs = std::filesystem;

std::string cannotWrite(const std::string& path, int error) {
  return "cannot write " + path + ": " + std::strerror(error);
}

// The system's reason why no entry can be made in `folder`, or 0.
int folderRefusal(const fs::path& folder) {
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) return errno;
  if (!S_ISDIR(info.st_mode)) return ENOTDIR;
  // Making an entry in a folder takes both write and search permission.
  if (::access(folder.c_str(), W_OK | X_OK) != 0) return errno;
  return 0;
}

fs::path folderOf(const fs::path& path) {
  // A bare name such as "out.json" has no parent path; it belongs to the current folder.
  return path.has_parent_path() ? path.parent_path() : fs::path(".");
}

}  // namespace

bool checkOutputPath(const std::string& path, std::string& error) {
  if (path.empty()) {
    error = "an empty output path";
    return false;
  }
  const fs::path target(path);
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) {
      error = cannotWrite(path, EISDIR);
      return false;
    }
    if (::access(path.c_str(), W_OK) != 0) {
      error = cannotWrite(path, errno);
      return false;
    }
    return true;
  }
  // ENOENT may mean a missing file or a missing folder; folderRefusal below tells them apart.
  // Other errors are final.
  if (errno != ENOENT) {
    error = cannotWrite(path, errno);
    return false;
  }
  if (const int refusal = folderRefusal(folderOf(target))) {
    error = cannotWrite(path, refusal);
    return false;
  }
  return true;
}

bool checkOutputFolder(const std::string& path, std::string& error) {
  if (path.empty()) {
    error = "an empty output folder";
    return false;
  }
  // The nearest entry that exists decides; every missing folder below it
  // would be created.
  fs::path existing = fs::path(path).lexically_normal();
  struct stat info {};
  // For "a/b/c" with only "a" present, stat fails on "a/b/c" and "a/b", and the walk stops at "a".
  // A relative path with nothing present ends at ".".
  while (::stat(existing.c_str(), &info) != 0) {
    // Saved at once, since later calls may change errno.
    const int reason = errno;
    if (reason != ENOENT || !existing.has_relative_path() || existing == folderOf(existing)) {
      error = "cannot create folder " + path + ": " + std::strerror(reason);
      return false;
    }
    existing = folderOf(existing);
  }
  if (!S_ISDIR(info.st_mode)) {
    error = "cannot create folder " + path + ": " + std::strerror(ENOTDIR);
    return false;
  }
  if (::access(existing.c_str(), W_OK | X_OK) != 0) {
    error = "cannot write into folder " + existing.string() + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

bool samePath(const std::string& a, const std::string& b) {
  std::error_code ec;
  // Compares the files themselves, so links and different spellings of one file count as the same.
  if (fs::exists(a, ec) && fs::exists(b, ec)) return fs::equivalent(a, b, ec);
  // Resolves the part of the path that exists and normalises the rest, so a file not yet created
  // can be compared too.
  const fs::path left = fs::weakly_canonical(fs::absolute(a, ec), ec);
  const fs::path right = fs::weakly_canonical(fs::absolute(b, ec), ec);
  return left == right;
}

bool checkNotAnInput(const std::string& option, const std::string& output,
                     const std::vector<std::string>& inputs, std::string& error) {
  for (const std::string& input : inputs) {
    // An empty output is never compared, so it passes.
    if (!output.empty() && samePath(output, input)) {
      error = option + " " + output + " is the input " + input;
      return false;
    }
  }
  return true;
}

}  // namespace tl
