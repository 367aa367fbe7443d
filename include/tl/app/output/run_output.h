// Where a batch run's texts go: standard output, the report file and
// standard error. Each text is written and flushed as it is emitted, so an
// abnormal end loses nothing already produced; a write error is reported
// once, when it happens, naming what could not be written, and the run goes
// on with the other outputs.
#pragma once

#include <string>

#include "tl/app/output/output_file.h"

namespace tl {

class RunOutput {
 public:
  // Opens (empties) the report file at `reportPath`, only when it is a
  // regular file or new; when it cannot be opened, says so on standard
  // output as the run always has, and why on standard error.
  explicit RunOutput(std::string reportPath);
  ~RunOutput();
  RunOutput(const RunOutput&) = delete;
  RunOutput& operator=(const RunOutput&) = delete;

  // Standard output only.
  void say(const std::string& text);
  // Standard output and the report file. The report file gets the whole
  // text or, when the write fails, none of it: it never ends inside a line.
  void report(const std::string& text);
  // Standard error.
  void explain(const std::string& lines);
  // Closes the report file; reports a failure of the last writes.
  void finish();

  // True once any output could not be written.
  bool somethingUnwritten() const { return somethingUnwritten_; }

 private:
  std::string reportPath_;
  GrowingFile reportFile_;
  bool stdoutBroken_ = false;
  bool somethingUnwritten_ = false;
};

// Lets writes to a closed pipe or beyond a file-size limit fail with an
// error (EPIPE, EFBIG) instead of ending the process, so that the other
// outputs are still completed.
void keepRunningOnWriteSignals();

}  // namespace tl
