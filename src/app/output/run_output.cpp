#include "tl/app/output/run_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "tl/app/output/diagnostics.h"
#include "tl/app/output/messages.h"
#include "tl/app/output/name_escaping.h"

namespace tl {
namespace {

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

}  // namespace

void keepRunningOnWriteSignals() {
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

RunOutput::RunOutput(std::string reportPath) : reportPath_(std::move(reportPath)) {
  reportFile_ = ::open(reportPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (reportFile_ < 0) {
    const int error = errno;
    say(unwritableMessage("the report file", escapeControlCharacters(reportPath_)));
    explain(diagnosticLine(reportPath_, std::string("cannot be opened: ") + std::strerror(error)));
    somethingUnwritten_ = true;
  }
}

RunOutput::~RunOutput() {
  if (reportFile_ >= 0) ::close(reportFile_);
}

void RunOutput::say(const std::string& text) {
  if (stdoutBroken_ || text.empty()) return;
  errno = 0;
  if (std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
    const int error = errno;
    stdoutBroken_ = true;
    somethingUnwritten_ = true;
    explain(diagnosticLine("standard output", std::string("cannot be written, nothing more is "
                                                          "written there: ") +
                                                  std::strerror(error != 0 ? error : EIO)));
  }
}

void RunOutput::report(const std::string& text) {
  say(text);
  if (reportFile_ < 0 || text.empty()) return;
  if (!writeAll(reportFile_, text)) {
    reportFileFailed(errno);
    return;
  }
  reportLength_ += static_cast<long long>(text.size());
}

void RunOutput::reportFileFailed(int error) {
  // Whatever part of the text reached the file is taken back.
  if (::ftruncate(reportFile_, reportLength_) != 0) {
    // The file keeps a cut line; nothing more can be done about it.
  }
  ::close(reportFile_);
  reportFile_ = -1;
  somethingUnwritten_ = true;
  say(unwritableMessage("the report file", escapeControlCharacters(reportPath_)));
  explain(diagnosticLine(reportPath_, std::string("cannot be written, the report stops here: ") +
                                          std::strerror(error)));
}

void RunOutput::explain(const std::string& lines) {
  if (lines.empty()) return;
  std::fputs(lines.c_str(), stderr);
  std::fflush(stderr);
}

void RunOutput::finish() {
  if (reportFile_ < 0) return;
  const int fd = reportFile_;
  reportFile_ = -1;
  if (::close(fd) != 0) {
    const int error = errno;
    somethingUnwritten_ = true;
    say(unwritableMessage("the report file", escapeControlCharacters(reportPath_)));
    explain(diagnosticLine(reportPath_, std::string("cannot be closed: ") + std::strerror(error)));
  }
}

}  // namespace tl
