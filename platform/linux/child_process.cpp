/*
 * Runs other programs through posix_spawnp, with standard input and standard error tied to
 * /dev/null, and looks up executables on PATH. Both ways of starting a program go through spawn,
 * whose pid must be waited for once or the ended child stays a zombie. output does that itself
 * after draining a pipe, while startDetached leaves it to a detached thread.
 */
#include "platform/linux/child_process.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <thread>

extern char** environ;

namespace tilewick::ChildProcess {

namespace {

// The pointers borrow the strings' storage, so argv must outlive the result unchanged; the closing
// null marks the end of the list.
std::vector<char*> argvOf(const std::vector<std::string>& argv) {
  std::vector<char*> pointers;
  for (const auto& a : argv) pointers.push_back(const_cast<char*>(a.c_str()));  // NOLINT: spawn's own signature
  pointers.push_back(nullptr);
  return pointers;
}

// Spawns with standard input from /dev/null and standard output to `outFd`
// (/dev/null when -1); standard error is not kept.
std::optional<pid_t> spawn(const std::vector<std::string>& argv, int outFd, int closeFd) {
  if (argv.empty()) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (outFd >= 0) {
    // dup2 leaves descriptor 1 without close-on-exec, so this copy survives the exec while the
    // pipe's own descriptors do not.
    posix_spawn_file_actions_adddup2(&actions, outFd, 1);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  }
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  if (closeFd >= 0) posix_spawn_file_actions_addclose(&actions, closeFd);
  pid_t pid = 0;
  auto args = argvOf(argv);
  const int failed = posix_spawnp(&pid, argv[0].c_str(), &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) return std::nullopt;
  return pid;
}

int waitFor(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return status;
}

}  // namespace

std::optional<std::string> output(const std::vector<std::string>& argv) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
  const auto pid = spawn(argv, fds[1], fds[0]);
  // The parent's write end has to go before the reading: while it is open, read never reports end
  // of file.
  close(fds[1]);
  if (!pid) {
    close(fds[0]);
    return std::nullopt;
  }
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n > 0) {
      text.append(buffer, static_cast<size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  close(fds[0]);
  // Waiting comes after the reading, since a child blocked on a full pipe would never exit.
  const int status = waitFor(*pid);
  if (status < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return text;
}

bool startDetached(const std::vector<std::string>& argv) {
  const auto pid = spawn(argv, -1, -1);
  if (!pid) return false;
  std::thread([p = *pid] { waitFor(p); }).detach();
  return true;
}

bool onPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (!path || name.empty() || name.find('/') != std::string::npos) return false;
  std::string list = path;
  size_t start = 0;
  // With "/bin:/usr" (9 characters) start goes 0, 5, 10 and the loop ends; an empty entry is
  // skipped, not taken as the current folder.
  while (start <= list.size()) {
    const size_t end = std::min(list.find(':', start), list.size());
    const std::string folder = list.substr(start, end - start);
    if (!folder.empty() && access((folder + "/" + name).c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace tilewick::ChildProcess
