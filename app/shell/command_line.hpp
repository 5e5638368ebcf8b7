#pragma once
// What the command line asks for, read before anything starts: run, print the
// help or the version, or refuse an argument that is neither a flag nor a URL.
// Also whether the session can host the program at all.
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tilewick {

struct CommandLine {
  enum class Action { run, help, version, refuse };
  Action action = Action::run;
  std::string error;              // for `refuse`: one line naming the argument
  std::vector<std::string> urls;  // the tilewick:// and quire:// arguments, in order
  std::vector<std::string> flags;  // the flags with their values, in order
};

// `arguments` includes the program path.
CommandLine readCommandLine(const std::vector<std::string>& arguments);

// The --help text: the flags and the URL forms.
std::string usageText();

// Exit status for a refused command line or an unusable session.
inline constexpr int usageExitStatus = 2;

struct SessionCheck {
  // Set when the program can't run at all: one line for stderr.
  std::optional<std::string> fatal;
  // Set when it runs but can't move windows (Wayland): one line for stderr.
  std::optional<std::string> warning;
};

// From DISPLAY, WAYLAND_DISPLAY and XDG_SESSION_TYPE as `environment` gives them
// (null when unset).
SessionCheck checkSession(const std::function<const char*(const char*)>& environment);

}  // namespace tilewick
