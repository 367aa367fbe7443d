/*
 * Reads a regular file, whole or just its start, and hands back a FileRead whose status tells how
 * it went and whose problem text says why it failed. Both readers take the same path: stat the
 * name, open it without blocking, look again at what was opened, then read until the wanted bytes
 * or the end are reached. The bytes are a result only when the status is Read.
 */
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

FileRead failure(FileReadStatus status, std::string problem) {
  FileRead result;
  result.status = status;
  result.problem = std::move(problem);
  return result;
}

// ENOTDIR means that a folder in the path is really a file, so nothing can exist there: it counts
// as missing, like ENOENT.
FileRead failureFromErrno(const char* doing, int error) {
  const FileReadStatus status = error == ENOENT || error == ENOTDIR ? FileReadStatus::Missing
                                                                    : FileReadStatus::Unreadable;
  return failure(status, std::string(doing) + ": " + std::strerror(error));
}

FileRead notRegular() {
  return failure(FileReadStatus::NotRegular, "not a regular file");
}

FileRead tooLarge(std::uint64_t maxBytes) {
  return failure(FileReadStatus::TooLarge,
                 "larger than " + std::to_string(maxBytes) + " bytes, more than it may be");
}

}  // namespace

FileRead readRegularFile(const std::string& path, std::uint64_t maxBytes) {
  struct stat before {};
  // Looked at before opening, because opening a device or a FIFO can already have effects of its
  // own.
  if (::stat(path.c_str(), &before) != 0) return failureFromErrno("cannot be opened", errno);
  if (!S_ISREG(before.st_mode)) return notRegular();

  // The name may lead to something else by now; O_NONBLOCK keeps the open from waiting for a
  // writer if that is a FIFO.
  const Descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (file.get() < 0) return failureFromErrno("cannot be opened", errno);
  struct stat opened {};
  if (::fstat(file.get(), &opened) != 0) return failureFromErrno("cannot be read", errno);
  // This check holds for the descriptor that is read, whatever happens to the name afterwards.
  if (!S_ISREG(opened.st_mode)) return notRegular();
  const auto size = static_cast<std::uint64_t>(opened.st_size);
  if (size > maxBytes) return tooLarge(maxBytes);

  FileRead result;
  // One byte more than the size, so a file that grew is seen at once.
  result.bytes.resize(static_cast<std::size_t>(size) + 1);
  std::size_t filled = 0;
  for (;;) {
    // A full buffer means the file outgrew its measured size. With 1000 bytes measured the buffer
    // holds 1001; once full it grows to 1001 + 500 + 4096 = 5597.
    if (filled == result.bytes.size()) {
      if (filled > maxBytes) return tooLarge(maxBytes);
      result.bytes.resize(filled + filled / 2 + 4096);
    }
    const ssize_t got = ::read(file.get(), &result.bytes[filled], result.bytes.size() - filled);
    if (got < 0) {
      if (errno == EINTR) continue;
      return failureFromErrno("cannot be read", errno);
    }
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  // The grown buffer can reach past maxBytes, so a file may end above the limit without ever
  // filling it.
  if (filled > maxBytes) return tooLarge(maxBytes);
  result.bytes.resize(filled);
  result.status = FileReadStatus::Read;
  return result;
}

// fileSize is set only once the opened file has proved regular; earlier failures leave it
// untouched. A count above the size yields the whole file, and a file that shrinks meanwhile
// yields fewer bytes, still with status Read.
FileRead readRegularFileStart(const std::string& path, std::size_t count,
                              std::uint64_t& fileSize) {
  struct stat before {};
  if (::stat(path.c_str(), &before) != 0) return failureFromErrno("cannot be opened", errno);
  if (!S_ISREG(before.st_mode)) return notRegular();
  const Descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (file.get() < 0) return failureFromErrno("cannot be opened", errno);
  struct stat opened {};
  if (::fstat(file.get(), &opened) != 0) return failureFromErrno("cannot be read", errno);
  if (!S_ISREG(opened.st_mode)) return notRegular();
  fileSize = static_cast<std::uint64_t>(opened.st_size);
  FileRead result;
  result.bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(count, fileSize)));
  std::size_t filled = 0;
  while (filled < result.bytes.size()) {
    const ssize_t got = ::read(file.get(), &result.bytes[filled], result.bytes.size() - filled);
    if (got < 0) {
      if (errno == EINTR) continue;
      return failureFromErrno("cannot be read", errno);
    }
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  result.bytes.resize(filled);
  result.status = FileReadStatus::Read;
  return result;
}

}  // namespace tl
