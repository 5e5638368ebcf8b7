/*
 * Picks a source by searching the case-folded XDG_CURRENT_DESKTOP for gnome, kde and xfce in that
 * order; the first match decides. GNOME and XFCE go through runTool and parseBooleanOutput, KDE
 * through the text of kwinrc and kwinEdgeTiling. An empty result means the setting is unknown,
 * which is not the same as false.
 */
#include "platform/linux/edge_tiling.hpp"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <cstdlib>

#include "core/text.hpp"
#include "platform/linux/stored_file.hpp"

namespace tilewick {
namespace {

using quire::text::trimmed;

// Blocks the caller while the tool runs, for up to 2000 ms. A tool that can't start, hangs,
// crashes or exits with a nonzero code gives nothing, so its partial output is never parsed.
std::optional<std::string> runTool(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  if (!p.waitForFinished(2000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
    p.kill();
    p.waitForFinished(500);
    return std::nullopt;
  }
  return p.readAllStandardOutput().toStdString();
}

}  // namespace

std::optional<bool> parseBooleanOutput(std::string_view text) {
  std::string t = trimmed(text);
  if (t == "true") return true;
  if (t == "false") return false;
  return std::nullopt;
}

bool kwinEdgeTiling(std::string_view kwinrc) {
  bool inWindows = false;
  size_t at = 0;
  while (at <= kwinrc.size()) {
    size_t end = kwinrc.find('\n', at);
    std::string line = trimmed(kwinrc.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
    // One past the size ends the loop after a last line without a newline.
    at = end == std::string_view::npos ? kwinrc.size() + 1 : end + 1;
    if (!line.empty() && line.front() == '[') {
      inWindows = line == "[Windows]";
      continue;
    }
    auto eq = line.find('=');
    if (!inWindows || eq == std::string::npos || trimmed(line.substr(0, eq)) != "ElectricBorderMaximize") continue;
    // The first matching key in the section decides. "ElectricBorderMaximize = false" gives false,
    // while a value that is neither true nor false counts as on.
    return parseBooleanOutput(line.substr(eq + 1)).value_or(true);
  }
  return true;
}

std::optional<bool> readEdgeTilingSetting() {
  const char* env = std::getenv("XDG_CURRENT_DESKTOP");
  std::string desktop = env != nullptr ? quire::text::caseFoldKey(env) : std::string();
  if (desktop.find("gnome") != std::string::npos) {
    auto out = runTool(QStringLiteral("gsettings"), {"get", "org.gnome.mutter", "edge-tiling"});
    return out ? parseBooleanOutput(*out) : std::nullopt;
  }
  if (desktop.find("kde") != std::string::npos) {
    QString path = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/kwinrc";
    const auto text = readStoredFile(path.toStdString(), 1024 * 1024);
    if (!text) return text.error().missing ? std::optional<bool>(true) : std::nullopt;  // none: KWin's default
    return kwinEdgeTiling(text.value());
  }
  if (desktop.find("xfce") != std::string::npos) {
    auto out = runTool(QStringLiteral("xfconf-query"), {"-c", "xfwm4", "-p", "/general/tile_on_move"});
    return out ? parseBooleanOutput(*out) : std::nullopt;
  }
  return std::nullopt;
}

}  // namespace tilewick
