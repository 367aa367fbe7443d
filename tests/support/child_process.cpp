/*
 * Starts a program with fork and execve and keeps its process id until waitpid has collected it.
 * The constructor opens the child's three streams, forks and returns without waiting. From then on
 * waitFor, running and stop all go through reap, which alone turns a wait status into exitStatus_
 * and clears pid_. The free functions build an environment, look a program up on PATH, and run one
 * to its end with its output in a scratch folder.
 */
#include "child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "temp_dir.h"

extern char** environ;

namespace tl::testing {
namespace {

// The pointers borrow the buffers of `strings`, which must stay alive and unchanged until the
// exec. execve finds the end of each array by the closing null.
std::vector<char*> pointersTo(const std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (const std::string& s : strings) pointers.push_back(const_cast<char*>(s.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

// Opens `path` for the child's use: closed at any exec, and above the
// standard descriptors, so that placing one of them cannot overwrite
// another still to be placed. Throws when it cannot be opened.
int openForChild(const std::string& path, int flags) {
  const int opened = open(path.c_str(), flags | O_CLOEXEC, 0644);
  if (opened < 0) throw std::runtime_error("ChildProcess cannot open " + path);
  // open returns the lowest free number, so it gives 0, 1 or 2 when this process has closed one of
  // those. F_DUPFD_CLOEXEC then picks the lowest free number from 3 up.
  if (opened > 2) return opened;
  const int raised = fcntl(opened, F_DUPFD_CLOEXEC, 3);
  ::close(opened);
  if (raised < 0) throw std::runtime_error("ChildProcess cannot open " + path);
  return raised;
}

// Between fork and exec only async-signal-safe calls are made.
[[noreturn]] void execInChild(const char* workDir, const int (&streams)[3], char* const* argv,
                              char* const* envp) {
  // dup2 leaves close-on-exec off on its copy, so 0, 1 and 2 survive the exec while the originals
  // close.
  for (int target = 0; target < 3; ++target)
    if (dup2(streams[target], target) != target) _exit(127);
  if (chdir(workDir) != 0) _exit(127);
  execve(argv[0], argv, envp);
  // Reached only when execve failed. _exit skips the exit handlers and the unflushed stdio buffers
  // that fork copied from the test process.
  _exit(127);
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv,
                           const std::vector<std::string>& environment, const std::string& workDir,
                           const std::string& outputPath, const std::string& errorPath) {
  if (argv.empty()) throw std::invalid_argument("ChildProcess needs a program");
  // Both arrays are built before the fork, because allocating memory in the child would not be
  // async-signal-safe.
  std::vector<char*> args = pointersTo(argv);
  std::vector<char*> env = pointersTo(environment);
  // Opened here, not in the child: a caller may read the files as soon as
  // this returns, while the child may not have run at all yet.
  int streams[3] = {-1, -1, -1};
  const auto closeStreams = [&streams] {
    for (int& fd : streams) {
      if (fd >= 0) ::close(fd);
      fd = -1;
    }
  };
  try {
    streams[0] = openForChild("/dev/null", O_RDONLY);
    streams[1] = openForChild(outputPath, O_WRONLY | O_CREAT | O_TRUNC);
    streams[2] = openForChild(errorPath, O_WRONLY | O_CREAT | O_TRUNC);
  } catch (...) {
    // A constructor that throws gets no destructor call, so the streams opened so far are closed
    // here.
    closeStreams();
    throw;
  }
  pid_ = fork();
  if (pid_ == 0) execInChild(workDir.c_str(), streams, args.data(), env.data());
  closeStreams();
  if (pid_ < 0) throw std::runtime_error("fork failed");
}

ChildProcess::~ChildProcess() { stop(); }

bool ChildProcess::reap(bool block) {
  // A negative id means already collected. Passing -1 on to waitpid would wait for any child of
  // the test process.
  if (pid_ < 0) return true;
  int status = 0;
  const pid_t done = waitpid(pid_, &status, block ? 0 : WNOHANG);
  if (done == 0) return false;
  if (done == pid_) {
    // exit(3) gives 3; a death by SIGKILL, signal 9, gives 128 + 9 = 137.
    exitStatus_ = WIFEXITED(status)     ? WEXITSTATUS(status)
                  : WIFSIGNALED(status) ? 128 + WTERMSIG(status)
                                        : -1;
  }
  // Once collected, the id may be given to another process, so it is forgotten before stop could
  // signal it.
  pid_ = -1;
  return true;
}

bool ChildProcess::waitFor(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // The child is checked before the clock, so even a zero timeout notices a program that has
  // already ended.
  while (!reap(false)) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

bool ChildProcess::running() { return !reap(false); }

void ChildProcess::stop(std::chrono::milliseconds grace) {
  if (reap(false)) return;
  kill(pid_, SIGTERM);
  if (waitFor(grace)) return;
  kill(pid_, SIGKILL);
  // Blocking is fine here, as SIGKILL cannot be caught or ignored; the wait also clears the
  // zombie.
  reap(true);
}

std::vector<std::string> environmentWithout(const std::vector<std::string>& names) {
  std::vector<std::string> kept;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string variable = *entry;
    // Whole names are compared, so dropping DISPLAY keeps WAYLAND_DISPLAY.
    const std::string name = variable.substr(0, variable.find('='));
    bool dropped = false;
    for (const std::string& unwanted : names) dropped = dropped || name == unwanted;
    if (!dropped) kept.push_back(variable);
  }
  return kept;
}

std::string findProgram(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string folders = path != nullptr ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  // With "/a::/b" the ranges are 0 to 2, 3 to 3 and 4 to 6; the empty one is skipped, and start =
  // 7 ends the loop.
  while (start <= folders.size()) {
    std::size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    const std::string candidate = folders.substr(start, end - start) + "/" + program;
    if (end > start && access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
}

std::string runProgram(const std::vector<std::string>& argv,
                       const std::vector<std::string>& environment, int& exitStatus,
                       std::chrono::milliseconds timeout) {
  // Declared before the program, so it is destroyed after it and the folder outlives the child
  // writing there.
  TempDir scratch;
  ChildProcess program(argv, environment, scratch.path().string(), scratch / "out",
                       scratch / "err");
  exitStatus = program.waitFor(timeout) ? program.exitStatus() : -1;
  program.stop();
  return readFile(scratch / "out");
}

}  // namespace tl::testing
