/*
 * Finds an application's desktop entry by its id and launches an entry through the helper program
 * given at construction. location checks the id before searching the data folders; open spawns the
 * helper with the entry's path and points its output at the journal. The outcome arrives through
 * completion, called with nothing on success or a message on failure. A detached thread waits for
 * the helper, so open does not block until it exits.
 */
#include "platform/linux/desktop_app_launcher.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <syslog.h>
#include <systemd/sd-journal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <thread>
#include <utility>

#include "platform/linux/app_identity.hpp"

extern char** environ;

namespace tilewick {

// Plain ASCII ranges keep the answer independent of the locale, and with no slash allowed an id
// cannot name another folder: "org.example.App" passes, "../App" does not.
bool isWellFormedAppId(std::string_view appId) {
  if (appId.empty()) return false;
  for (char c : appId) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                    c == '_' || c == '+' || c == '-';
    if (!ok) return false;
  }
  return true;
}

DesktopAppLauncher::DesktopAppLauncher(std::vector<std::string> dataDirs, std::string program)
    : dataDirs_(dataDirs.empty() ? xdgDataDirs() : std::move(dataDirs)), program_(std::move(program)) {}

std::optional<std::string> DesktopAppLauncher::location(const std::string& appId) {
  if (!isWellFormedAppId(appId)) return std::nullopt;
  return desktopEntryPath(appId, dataDirs_);
}

namespace {

// Where a launched application writes: the journal under the entry's own
// name when the session has one, else nowhere. Its warnings are not ours.
int outputFor(const std::string& location) {
  // Only the last extension is dropped: "org.example.App.desktop" logs as "org.example.App".
  const std::string name = std::filesystem::path(location).stem().string();
  // The final 1 lets a line set its own priority with a prefix such as "<4>"; other lines get
  // LOG_INFO.
  const int journal = sd_journal_stream_fd(name.empty() ? "app" : name.c_str(), LOG_INFO, 1);
  if (journal >= 0) return journal;
  return ::open("/dev/null", O_WRONLY | O_CLOEXEC);
}

}  // namespace

void DesktopAppLauncher::open(const std::string& location,
                              std::function<void(std::optional<std::string>)> completion) {
  // The path is one argument after "--": nothing in it is read as an option
  // or by a shell.
  std::vector<std::string> args = {program_, "launch", "--", location};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  const int output = outputFor(location);
  if (output >= 0) {
    posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output, STDERR_FILENO);
  }
  pid_t child = 0;
  int rc = posix_spawnp(&child, program_.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (output >= 0) ::close(output);
  if (rc != 0) {
    // A failed spawn is reported on the calling thread before open returns; otherwise completion
    // runs on the waiting thread, so it must suit both.
    completion(std::string("couldn't run ") + program_ + ": " + std::strerror(rc));
    return;
  }
  // Everything is captured by value, so the launcher may be destroyed while the thread still
  // waits.
  std::thread([child, program = program_, completion = std::move(completion)] {
    int status = 0;
    pid_t done = 0;
    do {
      done = waitpid(child, &status, 0);
    } while (done < 0 && errno == EINTR);
    if (done < 0) {
      completion(std::string("couldn't wait for ") + program + ": " + std::strerror(errno));
    } else if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
      completion(std::nullopt);
    } else if (WIFEXITED(status)) {
      completion(program + " launch exited with status " + std::to_string(WEXITSTATUS(status)));
    } else {
      completion(program + " launch ended by signal " + std::to_string(WTERMSIG(status)));
    }
  }).detach();
}

}  // namespace tilewick
