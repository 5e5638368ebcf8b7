/*
 * Turns the argument list into a value for the caller to act on, builds the help text and judges
 * from environment variables whether the session is usable. Nothing here prints, exits or opens a
 * display, and no state is kept between calls. Parser and help text read the same flag table, so a
 * new row is both accepted and listed.
 */
#include "app/shell/command_line.hpp"

#include <algorithm>
#include <array>
#include <string_view>

namespace tilewick {
namespace {

// The views point at string literals, which live as long as the program.
struct Flag {
  std::string_view name;
  std::string_view argument;  // empty: takes none
  std::string_view help;
};

// The flags start-up applies, in the order it applies them.
constexpr std::array<Flag, 8> kFlags{{
    {"--open-editor", "N", "open the layout editor on display N (0 is the primary display)"},
    {"--open-settings", "", "open the settings window"},
    {"--open-debug", "", "open the debug panel"},
    {"--flash-zones", "", "show the zones of every display for 8 seconds"},
    {"--light", "", "use the light appearance"},
    {"--open-menu", "", "open the Tilewick menu in the tray"},
    {"--open-palette", "", "open the command palette"},
    {"--list-windows", "", "log the windows a workspace would capture, without saving one"},
}};

bool isURL(std::string_view argument) {
  const auto colon = argument.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  return std::all_of(argument.begin(), argument.begin() + static_cast<std::ptrdiff_t>(colon), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
           c == '.';
  });
}

// Only an exact match counts, so "--open-editor=1" is not found and ends up refused as an unknown
// option. The result points into the constant table, and null means no match.
const Flag* findFlag(std::string_view argument) {
  for (const auto& flag : kFlags)
    if (flag.name == argument) return &flag;
  return nullptr;
}

}  // namespace

CommandLine readCommandLine(const std::vector<std::string>& arguments) {
  CommandLine out;
  // Index 0 is the program path. An empty list skips the loop and gives a plain `run`.
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string& a = arguments[i];
    // A fresh result is returned, dropping URLs and flags gathered so far. Arguments are judged
    // from left to right, so an unknown one placed before `--help` is refused first.
    if (a == "--help" || a == "-h") return {CommandLine::Action::help, {}, {}, {}};
    if (a == "--version") return {CommandLine::Action::version, {}, {}, {}};
    if (const Flag* flag = findFlag(a)) {
      // Its value is taken as given; start-up ignores a malformed one.
      out.flags.push_back(a);
      // Advancing `i` here keeps the value from being parsed as an argument of its own:
      // "--open-editor 1" yields the two entries "--open-editor" and "1". As the last argument,
      // the flag is stored without a value.
      if (!flag->argument.empty() && i + 1 < arguments.size()) out.flags.push_back(arguments[++i]);
      continue;
    }
    // A dash is a valid scheme character for `isURL`, so the leading one is ruled out first;
    // "--foo:bar" is thus reported as an unknown option.
    if (!a.empty() && a[0] != '-' && isURL(a)) {
      out.urls.push_back(a);
      continue;
    }
    // The first bad argument ends the parse. What was gathered before it stays in the result, so
    // callers must look at `action` first.
    out.action = CommandLine::Action::refuse;
    // `rfind` with position 0 is a prefix test. An empty argument has no dash and gets the second
    // message.
    out.error = a.rfind('-', 0) == 0 ? "tilewick: unknown option '" + a + "' (see tilewick --help)"
                                     : "tilewick: '" + a + "' is neither an option nor a URL (see tilewick --help)";
    return out;
  }
  return out;
}

std::string usageText() {
  std::string text =
      "Usage: tilewick [OPTION...] [URL...]\n"
      "Arranges the windows of other applications into zones on an X11 desktop.\n"
      "When Tilewick already runs, the URLs are handed to the running copy.\n\n"
      "Options:\n";
  auto line = [&text](std::string_view left, std::string_view help) {
    std::string l = "  " + std::string(left);
    // Pads the left part so that help starts at column 22, with at least two spaces between. "
    // --open-debug" has 14 characters and grows to 22; a left part of 21 characters would push its
    // help to column 25.
    l.resize(std::max<std::size_t>(l.size() + 2, 22), ' ');
    text += l + std::string(help) + "\n";
  };
  for (const auto& flag : kFlags)
    line(flag.argument.empty() ? std::string(flag.name) : std::string(flag.name) + " " + std::string(flag.argument),
         flag.help);
  // These two are handled directly in `readCommandLine` and have no table row, so they are listed
  // by hand.
  line("-h, --help", "show this help and exit");
  line("--version", "show the version and exit");
  // This list is plain text, not derived from the code that parses URLs, so a change to the URL
  // forms has to be repeated here.
  text +=
      "\nURLs (tilewick:// or quire://; zones count from 1, displays from 0):\n"
      "  tilewick://snap/ZONE                  put the focused window into zone ZONE\n"
      "  tilewick://move/APP/ZONE              put APP's focused window into zone ZONE\n"
      "  tilewick://layout/NAME[?display=D]    show layout NAME on display D (a number or main;\n"
      "                                        without it, the display under the pointer)\n"
      "  tilewick://workspace/NAME             restore workspace NAME\n"
      "  tilewick://tidy[?all=1]               tidy the display under the pointer, or all\n"
      "  tilewick://meeting[/start|end|toggle]\n"
      "                                        start, end or toggle meeting mode\n"
      "  tilewick://undo, tilewick://redo      undo or redo the last window move\n"
      "  tilewick://draw                       draw where a window goes\n"
      "  tilewick://cycle                      the next window of a zone's stack\n"
      "  tilewick://displays/restore           put windows back for this set of displays\n"
      "  tilewick://show                       show the zones of every display\n"
      "  tilewick://palette                    open or close the command palette\n"
      "  tilewick://settings                   open the settings window\n";
  return text;
}

SessionCheck checkSession(const std::function<const char*(const char*)>& environment) {
  // An empty variable counts as unset.
  auto set = [&environment](const char* name) {
    const char* value = environment(name);
    return value != nullptr && value[0] != '\0';
  };
  // The null test comes first because a `string_view` can't be compared with a null pointer.
  auto is = [&environment](const char* name, std::string_view value) {
    const char* v = environment(name);
    return v != nullptr && value == v;
  };
  SessionCheck out;
  // Checked first and final: a Wayland session without `DISPLAY` gets the fatal line and no
  // warning.
  if (!set("DISPLAY")) {
    out.fatal = "no X display: Tilewick runs in an X11 session; DISPLAY is not set";
    return out;
  }
  // Either sign is enough, so a non-empty `WAYLAND_DISPLAY` warns even when the session type says
  // "x11". It is only a warning because XWayland provides a display the program can start on.
  if (is("XDG_SESSION_TYPE", "wayland") || set("WAYLAND_DISPLAY"))
    out.warning =
        "Wayland session: Tilewick can't see or move other applications' windows there; log in to an X11 session";
  return out;
}

}  // namespace tilewick
