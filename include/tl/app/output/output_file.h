// Files a run writes, opened so that they can never hang the run nor be
// left half-written: only regular files (new or existing) are opened, a
// FIFO, device or folder in their place is refused at once, and every file
// is either replaced whole (written beside it, renamed into place) or grows
// in complete records (a failed write is taken back).
#pragma once

#include <string>

#include "tl/io/result.h"

namespace tl {

// Opens `path` for writing when it is a regular file or does not exist
// (created 0666 less the umask), following links. Never waits: a FIFO is
// checked without blocking. The descriptor, or why not.
Result<int> openRegularForWriting(const std::string& path);

// The path that writing to `path` finally reaches: `path` with any links in
// its last part followed (a dangling link gives where it points).
std::string finalTargetOf(const std::string& path);

// A file written whole or not at all: the bytes go to a new file beside the
// target (its links followed), which commit() renames into place. Until
// then the target keeps what it held; a file not committed is removed.
class ReplacedFile {
 public:
  ReplacedFile() = default;
  ~ReplacedFile();
  ReplacedFile(ReplacedFile&& other) noexcept;
  ReplacedFile& operator=(ReplacedFile&& other) noexcept;
  ReplacedFile(const ReplacedFile&) = delete;
  ReplacedFile& operator=(const ReplacedFile&) = delete;

  // Checks that `path` may be replaced (a regular file or nothing) and
  // creates the new file beside it.
  Done open(const std::string& path);
  // Appends `bytes`; the problem when the system refuses, or the earlier
  // one that left no file open.
  Done write(const std::string& bytes);
  // The new file's path, for a writer that opens files by name: it ends in
  // the target's own name, so its extension is kept.
  const std::string& temporaryPath() const { return temporary_; }
  // Closes the new file and renames it over the target; the problem (and
  // the new file removed) when that fails.
  Done commit();
  // Removes the new file; the target keeps what it held.
  void abandon();

 private:
  Done fail(const char* doing, int error);

  int fd_ = -1;
  std::string target_;
  std::string temporary_;
  std::string problem_;
};

// A file that grows in complete records: emptied when opened, each record
// written whole or, when the system refuses part of it, not at all.
class GrowingFile {
 public:
  GrowingFile() = default;
  ~GrowingFile();
  GrowingFile(const GrowingFile&) = delete;
  GrowingFile& operator=(const GrowingFile&) = delete;

  // Opens and empties `path` (see openRegularForWriting).
  Done open(const std::string& path);
  bool isOpen() const { return fd_ >= 0; }
  // Appends `record` whole; on failure takes back whatever part reached the
  // file, closes it, and gives the problem, with errorNumber() set. Once
  // closed, the problem that closed it.
  Done append(const std::string& record);
  // Closes the file; the problem when the last writes failed, or the one
  // that closed it before.
  Done close();

  int errorNumber() const { return error_; }

 private:
  int fd_ = -1;
  long long length_ = 0;
  int error_ = 0;
  std::string problem_;
};

}  // namespace tl
