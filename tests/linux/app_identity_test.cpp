/*
 * Checks three kinds of lookup on literal input, so no running desktop is needed: naming the
 * application behind a window, reading edge tiling settings, and naming and identifying a display.
 * Desktop entries parsed from text have the same type as the list identifyApp() searches, so the
 * ids, names and window classes checked first are what the window cases then match on. The display
 * test builds one EDID block by hand and reuses it for the name and the identifier.
 */
#include "platform/linux/app_identity.hpp"

#include <gtest/gtest.h>

#include "platform/linux/edge_tiling.hpp"
#include "platform/linux/x11_displays.hpp"

namespace tilewick {
namespace {

TEST(AppIdentity, DesktopEntriesKeepTheirMainGroupOnly) {
  auto e = parseDesktopEntry(
      "# comment\n[Desktop Entry]\nName=Files\nName[de]=Dateien\nIcon=folder\nStartupWMClass=Nautilus\n"
      "[Desktop Action new]\nName=New Window\n",
      "org.gnome.Nautilus");
  ASSERT_TRUE(e);
  EXPECT_EQ(e->id, "org.gnome.Nautilus");
  EXPECT_EQ(e->name, "Files");
  EXPECT_EQ(e->icon, "folder");
  EXPECT_EQ(e->startupWmClass, "Nautilus");
  // An entry with Hidden=true counts as deleted, so a name alone is not enough to get a result.
  EXPECT_FALSE(parseDesktopEntry("[Desktop Entry]\nName=Gone\nHidden=true\n", "gone"));
  EXPECT_FALSE(parseDesktopEntry("Name=No group\n", "x"));
}

TEST(AppIdentity, AppIdComesFromTheFirstSourceThatNamesOne) {
  std::vector<DesktopEntry> entries = {
      {"org.gnome.Nautilus", "Files", "Nautilus", "folder"},
      {"firefox-esr", "Firefox ESR", "", "firefox-esr"},
      {"org.kde.konsole", "Konsole", "", "konsole"},
  };
  struct Case {
    const char* name;
    WindowIdentity window;
    std::string appId, appName;
  } cases[] = {
      {"GTK application id", {"org.gnome.Nautilus", "", "nautilus", "Nautilus"}, "org.gnome.Nautilus", "Files"},
      {"KDE desktop file path", {"", "/usr/share/applications/org.kde.konsole.desktop", "konsole", "konsole"},
       "org.kde.konsole", "Konsole"},
      {"StartupWMClass, any case", {"", "", "nautilus", "NAUTILUS"}, "org.gnome.Nautilus", "Files"},
      {"file name matching the class", {"", "", "Navigator", "firefox-esr"}, "firefox-esr", "Firefox ESR"},
      {"nothing found: class in lower case", {"", "", "xterm", "XTerm"}, "xterm", "XTerm"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases go from the strongest source to the weakest. With ids and file path empty, class
    // NAUTILUS still finds the entry whose StartupWMClass is Nautilus, while XTerm matches no
    // entry and becomes the id xterm with its name unchanged.
    auto id = identifyApp(c.window, entries);
    EXPECT_EQ(id.appId, c.appId);
    EXPECT_EQ(id.name, c.appName);
  }
}

TEST(EdgeTiling, KwinrcAndToolOutputs) {
  EXPECT_TRUE(kwinEdgeTiling(""));
  EXPECT_TRUE(kwinEdgeTiling("[Windows]\nBorderSnapZone=10\n"));
  // The same key stands in two groups with opposite values; the one under [Windows] decides.
  EXPECT_FALSE(kwinEdgeTiling("[Compositing]\nElectricBorderMaximize=true\n[Windows]\nElectricBorderMaximize=false\n"));
  EXPECT_TRUE(kwinEdgeTiling("[Other]\nElectricBorderMaximize=false\n"));
  EXPECT_EQ(parseBooleanOutput("true\n"), true);
  EXPECT_EQ(parseBooleanOutput(" false "), false);
  EXPECT_EQ(parseBooleanOutput("No such key"), std::nullopt);
}

TEST(DisplayIdentity, EdidNameAndUuid) {
  std::string edid(128, '\0');
  const unsigned char header[] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
  std::copy(std::begin(header), std::end(header), edid.begin());
  // Second descriptor: the monitor name.
  std::string name = "DELL U2720Q\n ";
  // Descriptors are 18 bytes long and start at byte 54, so the second is at 72. Its byte 3 holds
  // the type, and the 13 bytes of text start at byte 5.
  edid[72 + 3] = static_cast<char>(0xFC);
  std::copy(name.begin(), name.end(), edid.begin() + 72 + 5);
  EXPECT_EQ(edidMonitorName(edid), "DELL U2720Q");
  EXPECT_FALSE(edidMonitorName(std::string(128, '\0')));
  EXPECT_FALSE(edidMonitorName("short"));

  std::string uuid = displayUuidFromEdid(edid);
  EXPECT_EQ(uuid.size(), 36u);
  EXPECT_EQ(uuid, displayUuidFromEdid(edid));  // stable
  // In the 8-4-4-4-12 layout the third group starts at 8+1+4+1 = 14, and its first digit is the
  // version.
  EXPECT_EQ(uuid[14], '5');                    // name-based (SHA-1)
  EXPECT_EQ(uuid.find_first_of("abcdef"), std::string::npos);
  edid[20] = 1;
  EXPECT_NE(displayUuidFromEdid(edid), uuid);
  EXPECT_NE(displayNumberForName("DP-1"), displayNumberForName("DP-2"));
}

}  // namespace
}  // namespace tilewick
