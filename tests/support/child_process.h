// A program started by a test, with bounded waits and no strays left behind.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace tl::testing {

class ChildProcess {
 public:
  // Starts the program at `argv[0]` with `argv`, in `workDir`, with exactly
  // `environment` ("NAME=value" entries). Standard input reads /dev/null;
  // standard output and error go to the two files, emptied before this
  // returns (so nothing an earlier program wrote there is read as this
  // one's). Throws when a file cannot be opened.
  ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
               const std::string& workDir, const std::string& outputPath,
               const std::string& errorPath);
  // Stops the program if it still runs, as stop() does.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Waits at most `timeout` for the program to end; true when it has ended.
  bool waitFor(std::chrono::milliseconds timeout);
  bool running();
  // The program's process id.
  pid_t pid() const { return pid_; }
  // The exit code, 128 + the signal number for a program killed by a
  // signal, or -1 while it runs.
  int exitStatus() const { return exitStatus_; }
  // Asks the program to end (SIGTERM), so that it can clean up, and kills
  // it (SIGKILL) when it has not ended after `grace`.
  void stop(std::chrono::milliseconds grace = std::chrono::seconds(3));

 private:
  bool reap(bool block);

  pid_t pid_ = -1;
  int exitStatus_ = -1;
};

// This process's environment without the variables in `names`.
std::vector<std::string> environmentWithout(const std::vector<std::string>& names);

// The full path of `program` found on PATH, or empty when there is none.
std::string findProgram(const std::string& program);

// Runs a program to its end (killed after `timeout`) with `environment` and
// returns what it wrote on standard output; `exitStatus` as ChildProcess
// gives it, -1 on timeout.
std::string runProgram(const std::vector<std::string>& argv,
                       const std::vector<std::string>& environment, int& exitStatus,
                       std::chrono::milliseconds timeout = std::chrono::seconds(30));

}  // namespace tl::testing
