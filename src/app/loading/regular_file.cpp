#include "tl/app/loading/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "file_descriptor.h"

namespace tl {
namespace {

Problem problemFromErrno(const char* doing, int error) {
  return Problem{std::string(doing) + ": " + std::strerror(error)};
}

Problem notRegular() { return Problem{"not a regular file"}; }

Problem tooLarge(std::uint64_t maxBytes) {
  return Problem{"larger than " + std::to_string(maxBytes) + " bytes, more than it may be"};
}

struct OpenedFile {
  Descriptor file;
  std::uint64_t size;
};

// Opens `path` when it names a regular file, never waiting on a FIFO or a
// device, and checks what was opened again: the name may have been given
// to another kind of file in between.
Result<OpenedFile> openRegularFile(const std::string& path) {
  struct stat before {};
  if (::stat(path.c_str(), &before) != 0) return problemFromErrno("cannot be opened", errno);
  if (!S_ISREG(before.st_mode)) return notRegular();
  Descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (file.get() < 0) return problemFromErrno("cannot be opened", errno);
  struct stat opened {};
  if (::fstat(file.get(), &opened) != 0) return problemFromErrno("cannot be read", errno);
  if (!S_ISREG(opened.st_mode)) return notRegular();
  return OpenedFile{std::move(file), static_cast<std::uint64_t>(opened.st_size)};
}

// Reads into `bytes` from its start until it is full or the file ends;
// `bytes` keeps what was read. False, with errno, when a read fails.
bool readUntilFullOrEnd(int fd, std::string& bytes, std::size_t& filled) {
  while (filled < bytes.size()) {
    const ssize_t got = ::read(fd, &bytes[filled], bytes.size() - filled);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  return true;
}

}  // namespace

Result<std::string> readRegularFile(const std::string& path, std::uint64_t maxBytes) {
  Result<OpenedFile> opened = openRegularFile(path);
  if (!opened) return std::move(opened).problem();
  const int fd = opened->file.get();
  if (opened->size > maxBytes) return tooLarge(maxBytes);

  // One byte more than the size, so a file that grew is seen at once.
  std::string bytes(static_cast<std::size_t>(opened->size) + 1, '\0');
  std::size_t filled = 0;
  for (;;) {
    if (!readUntilFullOrEnd(fd, bytes, filled)) return problemFromErrno("cannot be read", errno);
    if (filled < bytes.size()) break;  // the file ended
    if (filled > maxBytes) return tooLarge(maxBytes);
    bytes.resize(filled + filled / 2 + 4096);
  }
  if (filled > maxBytes) return tooLarge(maxBytes);
  bytes.resize(filled);
  return bytes;
}

Result<FileStart> readRegularFileStart(const std::string& path, std::size_t count) {
  Result<OpenedFile> opened = openRegularFile(path);
  if (!opened) return std::move(opened).problem();
  FileStart start;
  start.fileSize = opened->size;
  start.bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(count, start.fileSize)));
  std::size_t filled = 0;
  if (!readUntilFullOrEnd(opened->file.get(), start.bytes, filled))
    return problemFromErrno("cannot be read", errno);
  start.bytes.resize(filled);
  return start;
}

}  // namespace tl
