// Reading whole files that must be regular files: a FIFO, a device or a
// folder under a photograph's name is refused at once, never waited on.
#pragma once

#include <cstdint>
#include <string>

#include "tl/io/result.h"

namespace tl {

// The content of `path` (links followed) when it is a regular file of at
// most `maxBytes` bytes; otherwise why not ("cannot be opened: ...", "not a
// regular file", "cannot be read: ...", "larger than N bytes, ..."). Opens
// without blocking and checks the opened file again, so a file replaced by
// a FIFO in between is refused too.
Result<std::string> readRegularFile(const std::string& path, std::uint64_t maxBytes);

struct FileStart {
  std::string bytes;           // the first bytes, as many as asked or the whole file
  std::uint64_t fileSize = 0;  // the whole file's size
};

// The first `count` bytes of `path` (fewer when the file is shorter) and
// the file's size, under the same conditions.
Result<FileStart> readRegularFileStart(const std::string& path, std::size_t count);

}  // namespace tl
