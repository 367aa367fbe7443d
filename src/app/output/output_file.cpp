#include "tl/app/output/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <utility>

namespace tl {
namespace {

// Links followed before a path counts as a loop, as the system counts them.
constexpr int kMaxLinkHops = 40;
// The target's name kept in a new file's name: enough for its extension,
// short enough that the new name stays within the system's limit.
constexpr std::size_t kKeptNameLength = 120;

std::string reasonOf(const char* doing, int error) {
  return std::string(doing) + ": " + std::strerror(error);
}

const char* const kNotRegular = "not a regular file";

// All of `text`, retrying after interruptions; false with errno set when
// the system refuses the rest.
bool writeAll(int fd, const std::string& text) {
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) {
      errno = EIO;
      return false;
    }
    written += static_cast<std::size_t>(n);
  }
  return true;
}

std::string folderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A name beside `target` that no other writer of this process uses.
std::string newNameBeside(const std::string& target) {
  static std::atomic<unsigned long> counter{0};
  std::string name = nameOf(target);
  if (name.size() > kKeptNameLength) name = name.substr(name.size() - kKeptNameLength);
  const std::size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  return folder + ".tl-" + std::to_string(::getpid()) + "-" + std::to_string(++counter) + "-" +
         name;
}

}  // namespace

std::string finalTargetOf(const std::string& path) {
  std::string current = path;
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    struct stat status {};
    if (::lstat(current.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) break;
    std::string target(static_cast<std::size_t>(status.st_size > 0 ? status.st_size : 255) + 1,
                       '\0');
    const ssize_t length = ::readlink(current.c_str(), target.data(), target.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) break;
    target.resize(static_cast<std::size_t>(length));
    current = target[0] == '/' ? target : folderOf(current) + "/" + target;
  }
  return current;
}

Result<int> openRegularForWriting(const std::string& path) {
  struct stat before {};
  if (::stat(path.c_str(), &before) == 0 && !S_ISREG(before.st_mode)) return Problem{kNotRegular};
  // Without a reader a FIFO refuses a non-blocking writer (ENXIO); with one
  // it is seen below. Either way nothing waits.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) {
    const int error = errno;
    return Problem{error == ENXIO ? kNotRegular : reasonOf("cannot be opened", error)};
  }
  struct stat opened {};
  if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
    ::close(fd);
    return Problem{kNotRegular};
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

// ReplacedFile

ReplacedFile::~ReplacedFile() { abandon(); }

ReplacedFile::ReplacedFile(ReplacedFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      target_(std::move(other.target_)),
      temporary_(std::exchange(other.temporary_, std::string())),
      problem_(std::move(other.problem_)) {}

ReplacedFile& ReplacedFile::operator=(ReplacedFile&& other) noexcept {
  if (this != &other) {
    abandon();
    fd_ = std::exchange(other.fd_, -1);
    target_ = std::move(other.target_);
    temporary_ = std::exchange(other.temporary_, std::string());
    problem_ = std::move(other.problem_);
  }
  return *this;
}

Done ReplacedFile::fail(const char* doing, int error) {
  abandon();
  problem_ = reasonOf(doing, error);
  return Problem{problem_};
}

Done ReplacedFile::open(const std::string& path) {
  abandon();
  problem_.clear();
  target_ = finalTargetOf(path);
  struct stat existing {};
  const bool exists = ::stat(target_.c_str(), &existing) == 0;
  if (exists && !S_ISREG(existing.st_mode)) {
    problem_ = kNotRegular;
    return Problem{problem_};
  }
  // A file that may not be written is not replaced either.
  if (exists && ::access(target_.c_str(), W_OK) != 0) return fail("cannot be opened", errno);
  temporary_ = newNameBeside(target_);
  fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd_ < 0) {
    const int error = errno;
    temporary_.clear();
    return fail("cannot be opened", error);
  }
  // A replaced file keeps its permissions.
  if (exists && ::fchmod(fd_, existing.st_mode & 07777) != 0) {
    // Then it gets the ones of a new file.
  }
  return {};
}

Done ReplacedFile::write(const std::string& bytes) {
  if (fd_ < 0) return Problem{problem_};
  if (!writeAll(fd_, bytes)) return fail("cannot be written", errno);
  return {};
}

Done ReplacedFile::commit() {
  if (temporary_.empty()) return Problem{problem_};
  if (fd_ >= 0) {
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0) return fail("cannot be written", errno);
  }
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) return fail("cannot be put in place", errno);
  temporary_.clear();
  return {};
}

void ReplacedFile::abandon() {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  if (!temporary_.empty()) {
    ::unlink(temporary_.c_str());
    temporary_.clear();
  }
}

// GrowingFile

GrowingFile::~GrowingFile() {
  if (fd_ >= 0) ::close(fd_);
}

Done GrowingFile::open(const std::string& path) {
  const Result<int> opened = openRegularForWriting(path);
  if (!opened) {
    problem_ = opened.reason();
    return opened.problem();
  }
  fd_ = *opened;
  if (::ftruncate(fd_, 0) != 0) {
    error_ = errno;
    problem_ = reasonOf("cannot be emptied", error_);
    ::close(std::exchange(fd_, -1));
    return Problem{problem_};
  }
  length_ = 0;
  return {};
}

Done GrowingFile::append(const std::string& record) {
  if (fd_ < 0) return Problem{problem_};
  if (record.empty()) return {};
  if (writeAll(fd_, record)) {
    length_ += static_cast<long long>(record.size());
    return {};
  }
  error_ = errno;
  problem_ = reasonOf("cannot be written", error_);
  // Whatever part of the record reached the file is taken back.
  if (::ftruncate(fd_, length_) != 0) {
    // The file keeps a cut record; nothing more can be done about it.
  }
  ::close(std::exchange(fd_, -1));
  return Problem{problem_};
}

Done GrowingFile::close() {
  if (fd_ < 0) return Problem{problem_};
  if (::close(std::exchange(fd_, -1)) != 0) {
    error_ = errno;
    problem_ = reasonOf("cannot be closed", error_);
    return Problem{problem_};
  }
  return {};
}

}  // namespace tl
