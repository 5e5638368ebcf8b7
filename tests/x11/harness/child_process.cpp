/*
 * Starts programs in process groups of their own, exchanges lines with them over pipes and ends
 * them together with what they started. spawn enters each pid in a shared set and stop takes it
 * out; stopOrphans skips the pids in that set, so it does not reap a child whose object still
 * waits for the status. A child can be reaped only once, so running, stop and runProgram all go
 * through waitExit, which keeps the status it got.
 */
#include "child_process.hpp"

#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace tilewick::x11test {
namespace {

using Clock = std::chrono::steady_clock;

// Never negative, because poll takes a negative timeout as waiting forever.
int remainingMillis(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

// Compares up to and including the "=", so replacing DISPLAY leaves a variable such as
// DISPLAY_NAME alone.
std::vector<std::string> mergedEnvironment(const std::vector<std::pair<std::string, std::string>>& extra) {
  std::vector<std::string> out;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    bool replaced = false;
    for (const auto& [k, v] : extra) {
      if (entry.compare(0, k.size() + 1, k + "=") == 0) replaced = true;
    }
    if (!replaced) out.push_back(entry);
  }
  for (const auto& [k, v] : extra) out.push_back(k + "=" + v);
  return out;
}

// The pointers borrow the strings' buffers: the vector must stay alive and unchanged until exec.
// The null at the end is what exec stops at.
std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (auto& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// A file of /proc/<pid>; empty when the process is gone or it can't be read.
std::string procFile(pid_t pid, const char* name) {
  std::string path = "/proc/" + std::to_string(pid) + "/" + name;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::string out;
  char chunk[4096];
  ssize_t n = 0;
  while ((n = read(fd, chunk, sizeof chunk)) > 0) out.append(chunk, static_cast<size_t>(n));
  close(fd);
  return out;
}

}  // namespace

// Absent for an empty argv or when a pipe or the fork fails. A program that cannot be executed
// still yields a child, which exits with 127.
std::optional<ChildProcess> ChildProcess::spawn(const ChildOptions& options) {
  if (options.argv.empty()) return std::nullopt;
  int in[2] = {-1, -1};
  int out[2] = {-1, -1};
  // Close-on-exec keeps these ends out of other children, where a stray copy would hold the pipe
  // open; dup2 below makes copies without the flag.
  if (options.pipeStdin && pipe2(in, O_CLOEXEC) != 0) return std::nullopt;
  if (options.pipeStdout && pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
  // Everything the child needs is prepared before fork: after it only
  // async-signal-safe calls are made.
  std::vector<std::string> args = options.argv;
  std::vector<std::string> envStrings = mergedEnvironment(options.env);
  std::vector<char*> argv = pointers(args);
  std::vector<char*> envp = pointers(envStrings);
  std::string errPath = options.stderrPath.empty() ? "/dev/null" : options.stderrPath;
  pid_t parent = getpid();

  pid_t pid = fork();
  if (pid < 0) return std::nullopt;
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent died before prctl took effect, no signal would ever come; the changed parent
    // pid reveals that.
    if (getppid() != parent) _exit(127);
    // A group of its own: stopping it stops whatever it started too (a
    // session bus, the services the bus started).
    setpgid(0, 0);
    int devnull = open("/dev/null", O_RDWR);
    dup2(options.pipeStdin ? in[0] : devnull, 0);
    dup2(options.pipeStdout ? out[1] : devnull, 1);
    int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    dup2(err >= 0 ? err : devnull, 2);
    // Clears close-on-exec in the child's copy only; the parent's descriptor keeps its flag.
    if (options.inheritFd >= 0) fcntl(options.inheritFd, F_SETFD, 0);
    execvpe(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  setpgid(pid, pid);  // also here: no race with a stop() right after spawn
  ChildProcess child;
  child.pid_ = pid;
  trackedPids().insert(pid);
  if (options.pipeStdin) {
    // The parent lets go of the child's ends. If it kept the write end of stdout, readLine would
    // not see the end of the output.
    close(in[0]);
    child.stdin_ = in[1];
  }
  if (options.pipeStdout) {
    close(out[1]);
    child.stdout_ = out[0];
  }
  return child;
}

ChildProcess::ChildProcess(ChildProcess&& o) noexcept { *this = std::move(o); }

// Ends the child held so far, then leaves the source without pid or descriptors, so that its
// destructor has nothing to stop.
ChildProcess& ChildProcess::operator=(ChildProcess&& o) noexcept {
  if (this != &o) {
    stop();
    pid_ = std::exchange(o.pid_, -1);
    stdin_ = std::exchange(o.stdin_, -1);
    stdout_ = std::exchange(o.stdout_, -1);
    buffer_ = std::move(o.buffer_);
    status_ = o.status_;
    groupStopped_ = std::exchange(o.groupStopped_, true);
  }
  return *this;
}

ChildProcess::~ChildProcess() { stop(); }

bool ChildProcess::running() { return pid_ > 0 && !waitExit(std::chrono::milliseconds(0)); }

// A signal is reported as 128 plus its number, so SIGKILL gives 137; -1 means waitpid failed. The
// check comes before the deadline, so a timeout of 0 still looks once.
std::optional<int> ChildProcess::waitExit(std::chrono::milliseconds timeout) {
  if (status_) return status_;
  if (pid_ <= 0) return std::nullopt;
  auto deadline = Clock::now() + timeout;
  for (;;) {
    int status = 0;
    pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return status_;
    }
    if (r < 0) {
      status_ = -1;
      return status_;
    }
    if (Clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// Closing the pipes first lets a child that reads standard input see its end. The negative pid
// addresses the whole group. A second call does nothing more.
void ChildProcess::stop(std::chrono::milliseconds grace) {
  if (stdin_ >= 0) close(std::exchange(stdin_, -1));
  if (stdout_ >= 0) close(std::exchange(stdout_, -1));
  if (pid_ <= 0 || groupStopped_) return;
  if (!status_) {
    kill(-pid_, SIGTERM);
    if (!waitExit(grace)) {
      kill(-pid_, SIGKILL);
      waitExit(std::chrono::milliseconds(5000));
    }
  }
  // What it started and left running goes with it.
  kill(-pid_, SIGKILL);
  trackedPids().erase(pid_);
  groupStopped_ = true;
}

std::set<pid_t>& ChildProcess::trackedPids() {
  static std::set<pid_t> pids;
  return pids;
}

void stopOrphans(const std::string& display) {
  // Processes that lost their parent come to this one (a subreaper): the
  // session's leftovers are those that are not tracked children and either
  // have ended or still talk to the session's display.
  const std::string mark = "DISPLAY=" + display;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || !std::isdigit(static_cast<unsigned char>(name[0]))) continue;
    const pid_t pid = static_cast<pid_t>(std::stol(name));
    if (ChildProcess::trackedPids().count(pid) != 0) continue;
    const std::string stat = procFile(pid, "stat");
    // The program name in parentheses may itself hold spaces or parentheses, so the fields are
    // read from behind the last one.
    auto paren = stat.rfind(')');
    if (paren == std::string::npos) continue;
    char state = 0;
    long ppid = 0;
    if (std::sscanf(stat.c_str() + paren + 1, " %c %ld", &state, &ppid) != 2 || ppid != getpid()) continue;
    // An ended process has no environment left to read, so its state alone decides.
    bool ours = state == 'Z';
    if (!ours) {
      const std::string env = procFile(pid, "environ");
      // Entries are separated by zero bytes and compared whole: "DISPLAY=:1" does not match
      // "DISPLAY=:10".
      for (size_t at = 0; at < env.size() && !ours;) {
        size_t end = env.find('\0', at);
        if (end == std::string::npos) end = env.size();
        ours = env.compare(at, end - at, mark) == 0;
        at = end + 1;
      }
    }
    if (!ours) continue;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
}


// Absent on timeout, end of output or error; an unfinished line stays in the buffer. A complete
// buffered line is returned without looking at the time.
std::optional<std::string> ChildProcess::readLine(std::chrono::milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  for (;;) {
    auto nl = buffer_.find('\n');
    if (nl != std::string::npos) {
      std::string line = buffer_.substr(0, nl);
      buffer_.erase(0, nl + 1);
      return line;
    }
    if (stdout_ < 0) return std::nullopt;
    pollfd p{stdout_, POLLIN, 0};
    int r = poll(&p, 1, remainingMillis(deadline));
    if (r <= 0) return std::nullopt;
    char chunk[4096];
    ssize_t n = read(stdout_, chunk, sizeof chunk);
    if (n <= 0) return std::nullopt;
    buffer_.append(chunk, static_cast<size_t>(n));
  }
}

// A pipe may take only part of the data at once, so it writes until nothing is left.
bool ChildProcess::writeLine(const std::string& line) {
  if (stdin_ < 0) return false;
  std::string data = line + "\n";
  const char* p = data.data();
  size_t left = data.size();
  while (left > 0) {
    ssize_t n = write(stdin_, p, left);
    if (n <= 0) return false;
    p += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

// Absent also on timeout; the child's destructor then stops the program.
std::optional<int> runProgram(const std::vector<std::string>& argv, std::chrono::milliseconds timeout) {
  auto child = ChildProcess::spawn({argv, {}, false, false, {}, -1});
  if (!child) return std::nullopt;
  auto status = child->waitExit(timeout);
  return status;
}

}  // namespace tilewick::x11test
