/*
 * Finds out before a run whether an output would overwrite an input or another output. Paths are
 * compared by the file they reach and not by their spelling, so links and different ways to write
 * a path do not hide a clash. Nothing is opened or changed here.
 */
#include "tl/app/output/output_clash.h"

#include <sys/stat.h>

#include <map>
#include <optional>
#include <tuple>

#include "tl/app/output/name_escaping.h"
#include "tl/app/output/output_file.h"

namespace tl {
namespace {

// The file a path reaches: an existing file by its device and inode, one
// still to be made by its folder's and its own name.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  std::string name;  // empty for an existing file
  // The name takes part so that two files still to be made in one folder differ.
  bool operator<(const FileIdentity& other) const {
    return std::tie(device, inode, name) < std::tie(other.device, other.inode, other.name);
  }
};

std::optional<FileIdentity> identityOf(const std::string& path) {
  // Links are followed first, so a link to a file not yet made is known by the place where that
  // file would appear.
  const std::string target = finalTargetOf(path);
  struct stat status {};
  if (::stat(target.c_str(), &status) == 0) return FileIdentity{status.st_dev, status.st_ino, ""};
  // The folder of "a.jpg" is ".", that of "/a.jpg" is "/" and that of "out/a.jpg" is "out".
  const std::size_t slash = target.rfind('/');
  const std::string folder =
      slash == std::string::npos ? "." : (slash == 0 ? "/" : target.substr(0, slash));
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  if (name.empty() || ::stat(folder.c_str(), &status) != 0) return std::nullopt;
  return FileIdentity{status.st_dev, status.st_ino, name};
}

}  // namespace

std::string findOutputClash(const std::string& program, const std::vector<RunFile>& inputs,
                            const std::vector<RunFile>& outputs) {
  std::map<FileIdentity, const RunFile*> seen;
  for (const RunFile& input : inputs) {
    if (const std::optional<FileIdentity> identity = identityOf(input.path))
      seen.emplace(*identity, &input);
  }
  for (const RunFile& output : outputs) {
    const std::optional<FileIdentity> identity = identityOf(output.path);
    if (!identity) continue;  // cannot be written anyway; its writing says why
    // Outputs join the same map, so each is checked against the inputs and the outputs before it.
    const auto [place, isNew] = seen.emplace(*identity, &output);
    if (isNew) continue;
    const RunFile& other = *place->second;
    return program + ": " + escapeControlCharacters(output.path) + ": " + output.role +
           " is the same file as " + other.role + " \"" + escapeControlCharacters(other.path) +
           "\"; nothing was done\n";
  }
  return "";
}

// False when either cannot be examined, so a folder still to be made is never the same as another.
bool sameFolder(const std::string& first, const std::string& second) {
  struct stat a {}, b {};
  return ::stat(first.c_str(), &a) == 0 && ::stat(second.c_str(), &b) == 0 && S_ISDIR(a.st_mode) &&
         a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace tl
