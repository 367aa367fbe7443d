// Reading whole files that must be regular files: a FIFO, a device or a
// folder under a photograph's name is refused at once, never waited on.
#pragma once

#include <cstdint>
#include <string>

namespace tl {

enum class FileReadStatus {
  Read,        // `bytes` holds the whole file
  Missing,     // no such file (or a dangling link)
  NotRegular,  // a folder, FIFO, socket or device
  Unreadable,  // no permission, or a read failed
  TooLarge,    // more than the allowed bytes
};

struct FileRead {
  FileReadStatus status = FileReadStatus::Unreadable;
  std::string bytes;
  std::string problem;  // the reason in words, for messages; empty when read
};

// The content of `path` (links followed) when it is a regular file of at
// most `maxBytes` bytes. Opens without blocking and checks the opened file
// again, so a file replaced by a FIFO in between is refused too.
FileRead readRegularFile(const std::string& path, std::uint64_t maxBytes);

// The first `count` bytes of `path` (fewer when the file is shorter), under
// the same conditions, and the file's size in `fileSize`.
FileRead readRegularFileStart(const std::string& path, std::size_t count,
                              std::uint64_t& fileSize);

}  // namespace tl
