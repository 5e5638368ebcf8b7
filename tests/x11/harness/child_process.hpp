#pragma once
// A child process of a test run, in a process group of its own that is
// stopped with it. Every child gets SIGKILL when the test process dies, so a
// crashing or killed test leaves no X server behind.
#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace tilewick::x11test {

struct ChildOptions {
  std::vector<std::string> argv;
  std::vector<std::pair<std::string, std::string>> env;  // added or replaced
  bool pipeStdin = false;
  bool pipeStdout = false;
  std::string stderrPath;  // empty: /dev/null
  int inheritFd = -1;      // kept open in the child under its own number
};

class ChildProcess {
 public:
  static std::optional<ChildProcess> spawn(const ChildOptions&);
  ChildProcess(ChildProcess&&) noexcept;
  ChildProcess& operator=(ChildProcess&&) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();  // stops the child

  pid_t pid() const { return pid_; }
  // Children spawned here and not yet stopped.
  static std::set<pid_t>& trackedPids();
  bool running();
  // SIGTERM, then SIGKILL when it has not ended within the grace time.
  void stop(std::chrono::milliseconds grace = std::chrono::milliseconds(2000));
  // The exit status, waiting at most the timeout; absent while it runs.
  std::optional<int> waitExit(std::chrono::milliseconds timeout);
  std::optional<std::string> readLine(std::chrono::milliseconds timeout);
  bool writeLine(const std::string&);

 private:
  ChildProcess() = default;
  pid_t pid_ = -1;
  int stdin_ = -1;
  int stdout_ = -1;
  std::string buffer_;
  std::optional<int> status_;
  bool groupStopped_ = false;
};

// Kills and reaps the processes that were handed to this one when their own
// parent ended (it must be a child subreaper) and that belong to the X display.
void stopOrphans(const std::string& display);

// Runs a program to its end (at most the timeout) and gives its exit code.
std::optional<int> runProgram(const std::vector<std::string>& argv,
                              std::chrono::milliseconds timeout = std::chrono::milliseconds(10000));

}  // namespace tilewick::x11test
