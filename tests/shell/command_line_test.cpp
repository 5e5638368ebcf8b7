// The command line read before the program starts, and the session check.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/shell/command_line.hpp"

namespace tilewick {
namespace {

using Action = CommandLine::Action;

TEST(CommandLineTest, ReadsFlagsUrlsAndRefusals) {
  struct Case {
    std::vector<std::string> args;
    Action action;
    std::vector<std::string> urls;
  };
  // Arguments are read from left to right and the first deciding one wins: "--version" before
  // "--bogus" gives the version, while "--bogus" before "--help" is refused. URLs keep their order
  // and spelling, and the scheme matches in any case.
  const Case cases[] = {
      {{}, Action::run, {}},
      {{"--open-settings", "tilewick://snap/1", "QUIRE://undo"}, Action::run, {"tilewick://snap/1", "QUIRE://undo"}},
      // The editor's display number is its value, even a negative or a malformed one.
      {{"--open-editor", "-1", "--flash-zones"}, Action::run, {}},
      {{"--open-editor", "x", "tilewick://draw"}, Action::run, {"tilewick://draw"}},
      {{"--open-editor"}, Action::run, {}},
      {{"tilewick://undo", "--help"}, Action::help, {}},
      {{"-h"}, Action::help, {}},
      {{"--version", "--bogus"}, Action::version, {}},
      {{"--bogus", "--help"}, Action::refuse, {}},
      {{"-display", ":1"}, Action::refuse, {}},
      {{"snap/1"}, Action::refuse, {}},
      {{":snap"}, Action::refuse, {}},
      {{""}, Action::refuse, {}},
  };
  for (const auto& c : cases) {
    // The first argument is the program's own path and is not read as a flag or URL, so the case
    // without arguments still runs.
    std::vector<std::string> args = {"/usr/bin/tilewick"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const CommandLine read = readCommandLine(args);
    SCOPED_TRACE(testing::PrintToString(c.args));
    EXPECT_EQ(read.action, c.action);
    // URLs matter only when the program goes on to run, so the other cases leave their list empty
    // and it is not compared.
    if (c.action == Action::run) {
      EXPECT_EQ(read.urls, c.urls);
    }
    // An error text is present exactly when the action is refuse; help and version carry none.
    EXPECT_EQ(read.error.empty(), c.action != Action::refuse);
  }
  EXPECT_NE(readCommandLine({"tilewick", "--bogus"}).error.find("'--bogus'"), std::string::npos);
}

// A new flag or URL verb should be added to this list as well as to the help text, since the test
// looks only for the words named here.
TEST(CommandLineTest, HelpNamesEveryFlagAndUrlVerb) {
  const std::string help = usageText();
  for (const char* word : {"--open-editor", "--open-settings", "--open-debug", "--flash-zones", "--light",
                           "--open-menu", "--open-palette", "--list-windows", "--help", "--version", "://snap/",
                           "://move/", "://layout/", "://workspace/", "://tidy", "://meeting", "://undo", "://redo",
                           "://draw", "://cycle", "://displays/restore", "://show", "://palette", "://settings"})
    EXPECT_NE(help.find(word), std::string::npos) << word;
}

TEST(CommandLineTest, SessionCheckRefusesNoDisplayAndWarnsOnWayland) {
  struct Case {
    std::map<std::string, std::string> env;
    bool fatal;
    bool warning;
  };
  // An empty DISPLAY counts as none. Without a display the result is fatal and the Wayland warning
  // is left out; with one, either Wayland variable is enough for the warning.
  const Case cases[] = {
      {{{"DISPLAY", ":0"}}, false, false},
      {{{"DISPLAY", ":0"}, {"XDG_SESSION_TYPE", "x11"}}, false, false},
      {{}, true, false},
      {{{"DISPLAY", ""}}, true, false},
      {{{"WAYLAND_DISPLAY", "wayland-0"}, {"XDG_SESSION_TYPE", "wayland"}}, true, false},
      {{{"DISPLAY", ":0"}, {"XDG_SESSION_TYPE", "wayland"}}, false, true},
      {{{"DISPLAY", ":0"}, {"WAYLAND_DISPLAY", "wayland-0"}}, false, true},
  };
  for (const auto& c : cases) {
    // Answers like getenv, with null for a variable that is not set. The returned text belongs to
    // the case's map, which lives through the whole check.
    const SessionCheck check = checkSession([&c](const char* name) -> const char* {
      auto it = c.env.find(name);
      return it == c.env.end() ? nullptr : it->second.c_str();
    });
    EXPECT_EQ(check.fatal.has_value(), c.fatal);
    EXPECT_EQ(check.warning.has_value(), c.warning);
  }
}

}  // namespace
}  // namespace tilewick
