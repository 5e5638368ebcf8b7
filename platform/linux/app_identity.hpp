#pragma once
// Which application a window belongs to: the app id (the .desktop file id when
// one is found, else the WM_CLASS class in lower case) and its name. One
// function computes it, for window capture and for launching alike.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tilewick {

struct DesktopEntry {
  std::string id;  // file id: the path below applications/, '/' as '-', no ".desktop"
  std::string name;
  std::string startupWmClass;
  std::string icon;
};

// The [Desktop Entry] group of a .desktop file; nothing for a hidden or
// malformed one.
std::optional<DesktopEntry> parseDesktopEntry(std::string_view text, std::string id);

// Every entry below <dir>/applications for each data folder, earlier folders
// first; the first entry of an id wins.
std::vector<DesktopEntry> loadDesktopEntries(const std::vector<std::string>& dataDirs);
// The file that loadDesktopEntries would read for the id; nothing when there is
// none or it is hidden or malformed.
std::optional<std::string> desktopEntryPath(const std::string& appId, const std::vector<std::string>& dataDirs);
// $XDG_DATA_HOME, then $XDG_DATA_DIRS, with their defaults.
std::vector<std::string> xdgDataDirs();

struct WindowIdentity {
  std::string gtkApplicationId;  // _GTK_APPLICATION_ID
  std::string kdeDesktopFile;    // _KDE_NET_WM_DESKTOP_FILE
  std::string wmInstance, wmClass;
};

struct AppIdentity {
  std::string appId;
  std::string name;
  std::optional<DesktopEntry> entry;
};

AppIdentity identifyApp(const WindowIdentity&, const std::vector<DesktopEntry>&);

// The icon file of an entry's Icon key: an absolute path, else the hicolor
// theme and pixmaps below the data folders.
std::optional<std::string> iconFile(const DesktopEntry&, const std::vector<std::string>& dataDirs);

}  // namespace tilewick
