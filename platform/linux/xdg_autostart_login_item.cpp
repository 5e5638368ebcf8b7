/*
 * Turns start at login on or off by writing or removing a desktop entry in the user's autostart
 * folder. autostartEntry() builds the text and autostartProgram() reads the program path back out
 * of it, so their escaping must stay exact inverses. status() relies on that round trip: it
 * reports enabled only when the path read back equals programPath_. setEnabled() returns nothing
 * on success and an error message otherwise.
 */
#include "platform/linux/xdg_autostart_login_item.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

#include "core/text.hpp"
#include "platform/linux/stored_file.hpp"

namespace tilewick {

namespace {

using quire::text::trimmed;

// The escapes of a desktop entry's string values.
std::string unescapedValue(std::string_view value) {
  // An unknown escape keeps its backslash, as does a lone one at the end, so the quoting rules in
  // firstArgument() still see it. For example, a\sb gives "a b", while \$ passes through
  // unchanged.
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\' || i + 1 == value.size()) {
      out += value[i];
      continue;
    }
    switch (value[++i]) {
      case 's': out += ' '; break;
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      case '\\': out += '\\'; break;
      default: out += '\\'; out += value[i]; break;
    }
  }
  return out;
}

// The first argument of an Exec value; nothing for an unterminated quote.
std::optional<std::string> firstArgument(std::string_view exec) {
  std::size_t i = exec.find_first_not_of(' ');
  if (i == std::string_view::npos) return std::nullopt;
  std::string arg;
  if (exec[i] == '"') {
    for (++i; i < exec.size(); ++i) {
      if (exec[i] == '"') break;
      // Inside quotes a backslash makes the next character literal, so an escaped quote doesn't
      // end the argument.
      if (exec[i] == '\\' && i + 1 < exec.size()) ++i;
      arg += exec[i];
    }
    if (i >= exec.size()) return std::nullopt;
  } else {
    const std::size_t end = exec.find(' ', i);
    arg = std::string(exec.substr(i, end == std::string_view::npos ? std::string_view::npos : end - i));
  }
  std::string out;  // "%%" is a literal percent sign
  for (std::size_t k = 0; k < arg.size(); ++k) {
    out += arg[k];
    // Skips the second sign of a pair, so 50%% gives 50%. A single percent sign is kept as it is.
    if (arg[k] == '%' && k + 1 < arg.size() && arg[k + 1] == '%') ++k;
  }
  return out;
}

std::string errnoText(int error) { return std::generic_category().message(error); }

}  // namespace

std::optional<std::string> autostartEntry(std::string_view programPath) {
  if (programPath.empty()) return std::nullopt;
  std::string quoted = "\"";
  for (char c : programPath) {
    const auto u = static_cast<unsigned char>(c);
    // A control character such as a newline would break the one-line Exec value, so the path is
    // refused. The unsigned cast keeps UTF-8 bytes from 0x80 up out of this test.
    if (u < 0x20 || u == 0x7f) return std::nullopt;
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
    if (c == '%') quoted += '%';
  }
  quoted += '"';
  std::string exec;
  // Second layer: the value's own escaping doubles each backslash that quoting produced. A path
  // /a$b is first quoted as "/a\$b" and then stored as "/a\\$b"; a backslash in the path ends up
  // as four.
  for (char c : quoted) exec += c == '\\' ? std::string("\\\\") : std::string(1, c);
  return "[Desktop Entry]\nType=Application\nName=Tilewick\nExec=" + exec +
         "\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";
}

std::optional<std::string> autostartProgram(std::string_view entry) {
  std::istringstream lines{std::string(entry)};
  std::string line;
  bool inEntry = false;
  std::optional<std::string> exec;
  while (std::getline(lines, line)) {
    const std::string t = trimmed(line);
    if (t.empty() || t[0] == '#') continue;
    if (t[0] == '[') {
      // Keys count only inside this group; any other header switches reading off until it comes
      // round again.
      inEntry = t == "[Desktop Entry]";
      continue;
    }
    const auto eq = t.find('=');
    if (!inEntry || eq == std::string::npos) continue;
    const std::string key = trimmed(std::string_view(t).substr(0, eq));
    const std::string value = trimmed(std::string_view(t).substr(eq + 1));
    if (key == "Hidden" && value == "true") return std::nullopt;
    if (key == "X-GNOME-Autostart-enabled" && value == "false") return std::nullopt;
    // A later Exec replaces an earlier one, and reading goes on because a disabling key may still
    // follow.
    if (key == "Exec") exec = value;
  }
  if (!exec) return std::nullopt;
  return firstArgument(unescapedValue(*exec));
}

XdgAutostartLoginItem::XdgAutostartLoginItem(std::filesystem::path autostartFolder, std::string programPath)
    : folder_(std::move(autostartFolder)), programPath_(std::move(programPath)) {}

std::unique_ptr<XdgAutostartLoginItem> XdgAutostartLoginItem::forThisProgram(
    const std::filesystem::path& installedProgram) {
  std::filesystem::path config;
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // A relative or empty value is ignored and the home folder is used instead.
  if (xdg != nullptr && xdg[0] == '/') {
    config = xdg;
  } else {
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] == '\0') {
      const passwd* pw = getpwuid(getuid());
      home = pw != nullptr ? pw->pw_dir : "/";
    }
    config = std::filesystem::path(home) / ".config";
  }
  std::error_code ec;
  // The installed program is preferred when it is an absolute path to an executable regular file;
  // otherwise the running binary is registered.
  if (!installedProgram.empty() && installedProgram.is_absolute() &&
      std::filesystem::is_regular_file(installedProgram, ec) && ::access(installedProgram.c_str(), X_OK) == 0)
    return std::make_unique<XdgAutostartLoginItem>(config / "autostart", installedProgram.string());
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  // If the link can't be read the path stays empty, and setEnabled(true) then fails because
  // autostartEntry() refuses an empty path.
  return std::make_unique<XdgAutostartLoginItem>(config / "autostart", ec ? std::string() : exe.string());
}

LoginItem::Status XdgAutostartLoginItem::status() {
  const auto text = readStoredFile(entryPath(), 64 * 1024);
  if (!text) return Status::notRegistered;
  const auto program = autostartProgram(text.value());
  // An entry that starts some other program counts as not registered.
  return program && *program == programPath_ ? Status::enabled : Status::notRegistered;
}

std::optional<std::string> XdgAutostartLoginItem::setEnabled(bool enabled) {
  std::error_code ec;
  if (!enabled) {
    // Removing a file that doesn't exist sets no error, so disabling twice succeeds.
    std::filesystem::remove(entryPath(), ec);
    if (ec) return ec.message();
    return std::nullopt;
  }
  const auto entry = autostartEntry(programPath_);
  if (!entry) return std::string("The program's path can't be written into an autostart entry.");
  std::filesystem::create_directories(folder_, ec);
  if (ec) return ec.message();

  // Written aside and moved over, so a session never reads half an entry.
  const std::filesystem::path temporary = folder_ / ".tilewick.desktop.new";
  // The temporary file sits in the same folder so that rename() stays within one file system and
  // replaces the entry in one step. O_TRUNC clears whatever an interrupted attempt left behind.
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return errnoText(errno);
  std::size_t written = 0;
  // write() may take only part of the data, so the loop continues from the count already written.
  while (written < entry->size()) {
    const ssize_t n = ::write(fd, entry->data() + written, entry->size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // The error is saved before close() and unlink() can overwrite errno. A write of zero bytes
      // sets no errno, hence EIO.
      const int error = n < 0 ? errno : EIO;
      ::close(fd);
      ::unlink(temporary.c_str());
      return errnoText(error);
    }
    written += static_cast<std::size_t>(n);
  }
  // Data is flushed before the rename, so a crash shouldn't leave the final name on an incomplete
  // file. The descriptor is closed even if the flush failed, and the flush error is reported
  // first.
  const int synced = ::fsync(fd) == 0 ? 0 : errno;
  const int closed = ::close(fd) == 0 ? 0 : errno;
  if (synced != 0 || closed != 0) {
    ::unlink(temporary.c_str());
    return errnoText(synced != 0 ? synced : closed);
  }
  if (::rename(temporary.c_str(), entryPath().c_str()) != 0) {
    const int error = errno;
    ::unlink(temporary.c_str());
    return errnoText(error);
  }
  return std::nullopt;
}

}  // namespace tilewick
