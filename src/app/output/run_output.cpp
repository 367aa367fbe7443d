/*
 * Carries a run's text to standard output, the report file and standard error, and lets the run go
 * on when one of the first two fails. report() sends its text to standard output and then to the
 * file, while explain() is the channel on which failures of both are described. Such a failure
 * also sets somethingUnwritten_.
 */
#include "tl/app/output/run_output.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "tl/app/output/diagnostics.h"
#include "tl/app/output/messages.h"
#include "tl/app/output/name_escaping.h"

namespace tl {

// With these signals ignored, a closed pipe or a file size limit makes the write fail with an
// error instead of ending the process, so the handling below gets to run.
void keepRunningOnWriteSignals() {
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

RunOutput::RunOutput(std::string reportPath) : reportPath_(std::move(reportPath)) {
  if (const Done opened = reportFile_.open(reportPath_); !opened) {
    say(unwritableMessage("the report file", escapeControlCharacters(reportPath_)));
    explain(diagnosticLine(reportPath_, opened.reason()));
    somethingUnwritten_ = true;
  }
}

RunOutput::~RunOutput() = default;

void RunOutput::say(const std::string& text) {
  if (stdoutBroken_ || text.empty()) return;
  // Cleared so that an old error is not blamed; if the failure sets none, EIO is named instead.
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
  // A failed append closes the file, so later texts stop here and the failure is told once.
  if (!reportFile_.isOpen() || text.empty()) return;
  if (!reportFile_.append(text)) {
    somethingUnwritten_ = true;
    say(unwritableMessage("the report file", escapeControlCharacters(reportPath_)));
    explain(diagnosticLine(reportPath_, std::string("cannot be written, the report stops here: ") +
                                            std::strerror(reportFile_.errorNumber())));
  }
}

void RunOutput::explain(const std::string& lines) {
  if (lines.empty()) return;
  std::fputs(lines.c_str(), stderr);
  std::fflush(stderr);
}

void RunOutput::finish() {
  if (!reportFile_.isOpen()) return;
  if (const Done closed = reportFile_.close(); !closed) {
    somethingUnwritten_ = true;
    say(unwritableMessage("the report file", escapeControlCharacters(reportPath_)));
    explain(diagnosticLine(reportPath_, closed.reason()));
  }
}

}  // namespace tl
