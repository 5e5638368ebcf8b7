/*
 * Works out a window's app id and name from its properties and the installed .desktop files, and
 * finds an entry's icon. xdgDataDirs gives the folders in order of precedence, and one walk over
 * them serves both the loader and the path lookup. identifyApp tries what the window itself
 * declares, then matches its WM_CLASS against the loaded entries, and last falls back to the
 * case-folded class.
 */
#include "platform/linux/app_identity.hpp"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include "core/text.hpp"
#include "platform/linux/stored_file.hpp"

namespace tilewick {
namespace {

namespace fs = std::filesystem;

using quire::text::trimmed;

const DesktopEntry* findEntry(const std::vector<DesktopEntry>& entries, std::string_view id) {
  for (const auto& e : entries) {
    if (e.id == id) return &e;
  }
  return nullptr;
}

}  // namespace

std::optional<DesktopEntry> parseDesktopEntry(std::string_view text, std::string id) {
  DesktopEntry entry;
  entry.id = std::move(id);
  bool inGroup = false;
  bool sawGroup = false;
  std::istringstream in{std::string(text)};
  std::string raw;
  while (std::getline(in, raw)) {
    std::string line = trimmed(raw);
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      // Keys count only inside this group, so the Name of an action group further down cannot
      // replace the application's.
      inGroup = line == "[Desktop Entry]";
      sawGroup = sawGroup || inGroup;
      continue;
    }
    auto eq = line.find('=');
    if (!inGroup || eq == std::string::npos) continue;
    // The key must match exactly, so a translated Name[de] is ignored. The value is everything
    // after the first '=', later ones included.
    std::string key = trimmed(line.substr(0, eq));
    std::string value = trimmed(line.substr(eq + 1));
    if (key == "Name") entry.name = value;
    else if (key == "StartupWMClass") entry.startupWmClass = value;
    else if (key == "Icon") entry.icon = value;
    else if (key == "Hidden" && value == "true") return std::nullopt;
  }
  if (!sawGroup) return std::nullopt;
  return entry;
}

std::vector<std::string> xdgDataDirs() {
  std::vector<std::string> dirs;
  const char* home = std::getenv("XDG_DATA_HOME");
  const char* user = std::getenv("HOME");
  // An empty variable counts as unset; with HOME unset too, the list has no user folder.
  if (home != nullptr && *home != '\0') {
    dirs.emplace_back(home);
  } else if (user != nullptr) {
    dirs.push_back(std::string(user) + "/.local/share");
  }
  const char* system = std::getenv("XDG_DATA_DIRS");
  std::string list = system != nullptr && *system != '\0' ? system : "/usr/local/share:/usr/share";
  std::istringstream in(list);
  std::string dir;
  while (std::getline(in, dir, ':')) {
    if (!dir.empty()) dirs.push_back(dir);
  }
  return dirs;
}

namespace {

// Nothing for what is no small regular file: a desktop file is a few kB.
std::string readFile(const fs::path& path) {
  // A file that cannot be read becomes empty text, which has no [Desktop Entry] group and so
  // parses to nothing.
  auto text = readStoredFile(path.string(), 1024 * 1024);
  return text ? std::move(text).value() : std::string();
}

// Every .desktop file below <dir>/applications with its file id, earlier folders
// first, only the first file of an id; stops when `each` answers true.
void forEachDesktopFile(const std::vector<std::string>& dataDirs,
                        const std::function<bool(const std::string& id, const fs::path& path)>& each) {
  std::set<std::string> seen;
  for (const auto& dir : dataDirs) {
    fs::path base = fs::path(dir) / "applications";
    std::error_code ec;
    if (!fs::is_directory(base, ec)) continue;
    for (auto it = fs::recursive_directory_iterator(base, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      if (!it->is_regular_file(ec) || it->path().extension() != ".desktop") continue;
      // applications/kde/foo.desktop gets the id kde-foo.
      std::string id = fs::relative(it->path(), base, ec).replace_extension().string();
      std::replace(id.begin(), id.end(), '/', '-');
      // The id is claimed before the file is parsed, so a hidden or malformed entry in the user's
      // folder still masks the system's one.
      if (!seen.insert(id).second) continue;
      if (each(id, it->path())) return;
    }
  }
}

}  // namespace

std::vector<DesktopEntry> loadDesktopEntries(const std::vector<std::string>& dataDirs) {
  std::vector<DesktopEntry> out;
  forEachDesktopFile(dataDirs, [&](const std::string& id, const fs::path& path) {
    if (auto entry = parseDesktopEntry(readFile(path), id)) out.push_back(std::move(*entry));
    return false;
  });
  return out;
}

std::optional<std::string> desktopEntryPath(const std::string& appId, const std::vector<std::string>& dataDirs) {
  std::optional<std::string> found;
  forEachDesktopFile(dataDirs, [&](const std::string& id, const fs::path& path) {
    if (id != appId) return false;
    if (parseDesktopEntry(readFile(path), id)) found = path.string();
    // Stops at the first file of the id even when it does not parse, since the loader would leave
    // that id out as well.
    return true;
  });
  return found;
}

AppIdentity identifyApp(const WindowIdentity& w, const std::vector<DesktopEntry>& entries) {
  auto from = [&](const std::string& id, const DesktopEntry* e) {
    AppIdentity a;
    a.appId = id;
    a.name = e != nullptr && !e->name.empty() ? e->name : w.wmClass;
    if (e != nullptr) a.entry = *e;
    return a;
  };
  // The application's own declarations come first, and they set the id even when no entry is
  // installed under it.
  if (!w.gtkApplicationId.empty()) return from(w.gtkApplicationId, findEntry(entries, w.gtkApplicationId));
  if (!w.kdeDesktopFile.empty()) {
    std::string id = fs::path(w.kdeDesktopFile).filename().string();
    // org.kde.dolphin.desktop becomes org.kde.dolphin; the suffix has 8 characters, and a name
    // that is nothing else stays whole.
    if (id.size() > 8 && id.compare(id.size() - 8, 8, ".desktop") == 0) id.resize(id.size() - 8);
    return from(id, findEntry(entries, id));
  }
  auto matches = [](const std::string& a, const std::string& b) {
    // Without the empty checks, an entry with no StartupWMClass would match a window with no
    // class.
    return !a.empty() && !b.empty() && quire::text::equalsIgnoringCase(a, b);
  };
  // All entries are tried by StartupWMClass before any is tried by id, so an explicit declaration
  // beats a mere likeness of names.
  for (const auto& e : entries) {
    if (matches(e.startupWmClass, w.wmClass) || matches(e.startupWmClass, w.wmInstance)) return from(e.id, &e);
  }
  for (const auto& e : entries) {
    if (matches(e.id, w.wmClass) || matches(e.id, w.wmInstance)) return from(e.id, &e);
  }
  return from(quire::text::caseFoldKey(w.wmClass), nullptr);
}

std::optional<std::string> iconFile(const DesktopEntry& entry, const std::vector<std::string>& dataDirs) {
  if (entry.icon.empty()) return std::nullopt;
  std::error_code ec;
  if (entry.icon.front() == '/') {
    return fs::is_regular_file(entry.icon, ec) ? std::optional<std::string>(entry.icon) : std::nullopt;
  }
  for (const auto& dir : dataDirs) {
    // Scalable first, then falling sizes; one data folder is searched through, pixmaps included,
    // before the next.
    for (const char* size : {"scalable", "256x256", "128x128", "64x64", "48x48", "32x32"}) {
      for (const char* ext : {".svg", ".png"}) {
        // The extension is appended, not swapped, so org.gnome.Maps yields org.gnome.Maps.svg.
        fs::path p = fs::path(dir) / "icons/hicolor" / size / "apps" / (entry.icon + ext);
        if (fs::is_regular_file(p, ec)) return p.string();
      }
    }
    for (const char* ext : {".png", ".svg", ".xpm"}) {
      fs::path p = fs::path(dir) / "pixmaps" / (entry.icon + ext);
      if (fs::is_regular_file(p, ec)) return p.string();
    }
  }
  return std::nullopt;
}

}  // namespace tilewick
