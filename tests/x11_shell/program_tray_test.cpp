// The real program's tray menu as a StatusNotifierItem host reads it: over
// com.canonical.dbusmenu on a private session bus.
// Qt's headers go before Xlib's macros.
#include "x11_shell/status_notifier_host.hpp"

#include <X11/keysym.h>

#include <algorithm>
#include <cstdlib>
#include <regex>

#include "linux/file_faults.hpp"
#include "x11_shell/program_fixture.hpp"

namespace tilewick::x11test {
namespace {

using namespace std::chrono_literals;

class ProgramTrayTest : public ProgramTest {
 protected:
  // A property of the program's item, as gdbus prints it.
  std::optional<std::string> itemProperty(const std::string& name) {
    return toolOutput({"gdbus", "call", "--session", "--dest", trayService, "--object-path", itemPath, "--method",
                       "org.freedesktop.DBus.Properties.Get", "org.kde.StatusNotifierItem", name});
  }

  // Waits for the program's item and finds its menu.
  void findMenu(StatusNotifierHost& host) {
    ASSERT_TRUE(session->waitUntil([&] { return !host.items().empty(); }, 15000ms));
    itemPath = host.items().front().second;
    ASSERT_NO_FATAL_FAILURE(findMenuOf(host.items().front().first, itemPath));
  }

  std::string itemPath;
};

TEST_F(ProgramTrayTest, TheMenuReadOverDBusMenuListsItsItemsAndTheyWork) {
  startBus();
  auto host = StatusNotifierHost::start(busAddress);
  ASSERT_TRUE(host);
  startProgram();
  ASSERT_NO_FATAL_FAILURE(findMenu(*host));

  const std::string layout = openMenu();
  for (const char* label : {"Show Zones on All Displays", "Tidy This Display", "Apply App Rules Now",
                            "Command Palette\u2026", "Settings\u2026", "Debug Panel\u2026",
                            "Send Diagnostics\u2026", "Quit Tilewick"})
    EXPECT_TRUE(menuItemId(layout, label)) << label << "\n" << layout;
  // Services run: no problem is shown.
  EXPECT_FALSE(menuItemId(layout, "Window access is off"));
  // The palette's keys reach the host as a sequence, Super among them.
  EXPECT_TRUE(std::regex_search(
      layout, std::regex("'label': <'Command Palette\u2026'>[^{}]*'shortcut': <\\[\\['Super', 'Alt', 'K'\\]\\]>")))
      << layout;

  // The host draws the icon on a panel the program can't see: its first
  // pixmap holds opaque dark and light pixels, so that it reads on either.
  const auto pixmaps = itemProperty("IconPixmap");
  ASSERT_TRUE(pixmaps);
  std::smatch bytes;
  ASSERT_TRUE(std::regex_search(*pixmaps, bytes, std::regex("\\[byte ([^\\]]*)\\]"))) << *pixmaps;
  std::vector<int> argb;
  const std::string list = bytes[1].str();
  const std::regex byte("0x([0-9a-f]{2})");
  for (std::sregex_iterator it(list.begin(), list.end(), byte), end; it != end; ++it)
    argb.push_back(std::stoi((*it)[1].str(), nullptr, 16));
  int dark = 0, light = 0;
  for (size_t i = 0; i + 3 < argb.size(); i += 4) {
    if (argb[i] < 0xc0) continue;  // network order: alpha, red, green, blue
    const int most = std::max({argb[i + 1], argb[i + 2], argb[i + 3]});
    dark += most < 0x40 ? 1 : 0;
    light += std::min({argb[i + 1], argb[i + 2], argb[i + 3]}) > 0xc0 ? 1 : 0;
  }
  EXPECT_GT(dark, 0);
  EXPECT_GT(light, 0);
  // The current layout is drawn, not the named symbol a host would prefer.
  EXPECT_EQ(itemProperty("IconName"), "(<''>,)\n");

  ASSERT_TRUE(clickMenuItem("Settings\u2026"));
  EXPECT_TRUE(session->waitUntil([&] { return windowTitled("Tilewick Settings"); }, 15000ms));
  ASSERT_TRUE(clickMenuItem("Quit Tilewick"));
  EXPECT_EQ(program->waitExit(15000ms), 0);
  EXPECT_EQ(readLog().find("No system tray is running"), std::string::npos);
}

TEST_F(ProgramTrayTest, AWindowStateSaveOnAFullDiskIsShownInTheMenu) {
  faults::SmallFileSystem disk(home / "state");
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
  std::filesystem::create_directories(home / "state" / "Tilewick");
  disk.fill();
  startBus();
  auto host = StatusNotifierHost::start(busAddress);
  ASSERT_TRUE(host);
  auto client = launch();
  ASSERT_TRUE(client);
  startProgram();
  ASSERT_NO_FATAL_FAILURE(findMenu(*host));
  // The arrangement captured after the start cannot be written. (gdbus quotes a
  // label holding an apostrophe with double quotes.)
  EXPECT_TRUE(session->waitUntil(
      [&] { return openMenu().find("'label': <\"Window state couldn't be saved\">") != std::string::npos; }, 15000ms))
      << readLog() << openMenu();
  EXPECT_NE(readLog().find("Couldn't save display memory: No space left on device"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(home / "state" / "Tilewick" / "state.json"));
  program.reset();
}

TEST_F(ProgramTrayTest, AHotkeyPressedAsSoonAsTheIconShowsIsAnswered) {
  startBus();
  auto host = StatusNotifierHost::start(busAddress);
  ASSERT_TRUE(host);
  auto client = launch();
  ASSERT_TRUE(client && session->ensureActive(client->window()));
  ASSERT_NO_FATAL_FAILURE(spawnProgram());
  ASSERT_TRUE(session->waitUntil([&] { return !host->items().empty(); }, 30000ms));
  for (KeySym key : {XK_Super_L, XK_Alt_L, XK_1}) session->key(key, true);
  for (KeySym key : {XK_1, XK_Alt_L, XK_Super_L}) session->key(key, false);
  EXPECT_TRUE(session->waitUntil([&] { return readLog().find("via hotkey") != std::string::npos; }, 15000ms));
}

TEST_F(ProgramTrayTest, AWatcherThatRestartsGetsTheItemAgain) {
  startBus();
  auto host = StatusNotifierHost::start(busAddress);
  ASSERT_TRUE(host);
  startProgram();
  ASSERT_TRUE(session->waitUntil([&] { return !host->items().empty(); }, 15000ms));
  host.reset();
  host = StatusNotifierHost::start(busAddress);
  ASSERT_TRUE(host);
  ASSERT_TRUE(session->waitUntil([&] { return !host->items().empty(); }, 15000ms)) << readLog();
  ASSERT_NO_FATAL_FAILURE(findMenu(*host));
  EXPECT_TRUE(menuItemId(openMenu(), "Quit Tilewick"));
}

class ProgramTrayWithoutManagerTest : public ProgramTrayTest {
 protected:
  SessionOptions options() const override { return withoutWindowManager(); }
};

TEST_F(ProgramTrayWithoutManagerTest, WithoutAWindowManagerTheMenuSaysWhyAndWhatToDo) {
  startBus();
  auto host = StatusNotifierHost::start(busAddress);
  ASSERT_TRUE(host);
  auto started = run({}, "first.log");
  ASSERT_TRUE(started);
  program = std::make_unique<ChildProcess>(std::move(*started));
  ASSERT_NO_FATAL_FAILURE(findMenu(*host));
  const std::string layout = openMenu();
  for (const char* label : {"Window access is off", "Command Palette\u2026", "Settings\u2026", "Quit Tilewick"})
    EXPECT_TRUE(menuItemId(layout, label)) << label << "\n" << layout;
  // Nothing that needs the services.
  EXPECT_FALSE(menuItemId(layout, "Show Zones on All Displays"));
  // Greyed, by an installed icon a host finds by name, and in the pixmaps.
  EXPECT_EQ(itemProperty("IconName"), "(<'tilewick-status-disabled'>,)\n");
  const auto pixmaps = itemProperty("IconPixmap");
  ASSERT_TRUE(pixmaps);
  EXPECT_NE(pixmaps->find("[byte "), std::string::npos) << *pixmaps;
  ASSERT_TRUE(clickMenuItem("Window access is off"));
  EXPECT_TRUE(session->waitUntil([&] { return windowTitled("Tilewick"); }, 15000ms));
}

// The icon embedded in a panel's tray (trayer), clicked as a person does.
class ProgramTrayIconTest : public ProgramWithTrayTest {
 protected:

  // The program's mapped windows below `w` whose class names it: its menus, or
  // else the small embedded icon.
  void collect(Window w, bool popups, std::vector<Window>& found) {
    Display* d = session->display();
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(d, w, &attributes) || attributes.map_state != IsViewable) return;
    XClassHint hint{};
    if (XGetClassHint(d, w, &hint)) {
      const bool ours = hint.res_class && std::string(hint.res_class).find("ilewick") != std::string::npos;
      XFree(hint.res_name);
      XFree(hint.res_class);
      const bool small = attributes.width <= 64 && attributes.height <= 64;
      // A menu bypasses the manager and is far smaller than the zones, which do too.
      const bool menu = attributes.override_redirect && !small && attributes.width < 640;
      if (ours && (popups ? menu : small))
        found.push_back(w);
    }
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d, w, &root, &parent, &children, &count)) return;
    for (unsigned i = 0; i < count; ++i) collect(children[i], popups, found);
    if (children) XFree(children);
  }
  std::vector<Window> find(bool popups) {
    std::vector<Window> found;
    collect(DefaultRootWindow(session->display()), popups, found);
    return found;
  }
};

TEST_F(ProgramTrayIconTest, TheIconOpensItsMenuWhileAnAlertIsUp) {
  // Meeting mode without its workspace: an alert that waits for the user.
  startProgram({"tilewick://meeting/toggle"});
  ASSERT_TRUE(session->waitUntil([&] { return windowTitled("Tilewick"); }, 15000ms));
  ASSERT_TRUE(session->waitUntil([&] { return !find(false).empty(); }, 15000ms)) << "no icon in the tray";
  ASSERT_TRUE(find(true).empty());
  const Window icon = find(false).front();
  XWindowAttributes attributes;
  ASSERT_TRUE(XGetWindowAttributes(session->display(), icon, &attributes));
  const auto [x, y] = rootCorner(icon);
  click(x + attributes.width / 2, y + attributes.height / 2);
  EXPECT_TRUE(session->waitUntil([&] { return !find(true).empty(); }, 15000ms));
  EXPECT_TRUE(windowTitled("Tilewick"));
}

// --open-menu opens the menu at the icon the tray shows, wherever the pointer is.
TEST_F(ProgramTrayIconTest, OpenMenuOpensTheMenuAtTheTrayIcon) {
  startBus();
  startProgram();
  ASSERT_TRUE(session->waitUntil([&] { return !find(false).empty(); }, 15000ms)) << "no icon in the tray";
  const Window icon = find(false).front();
  XWindowAttributes attributes;
  ASSERT_TRUE(XGetWindowAttributes(session->display(), icon, &attributes));
  const auto [x, y] = rootCorner(icon);
  // The pointer as far from the icon as the screen allows.
  const int width = DisplayWidth(session->display(), DefaultScreen(session->display()));
  const int height = DisplayHeight(session->display(), DefaultScreen(session->display()));
  session->movePointer(x < width / 2 ? width - 5 : 5, y < height / 2 ? height - 5 : 5);
  auto handing = run({"--open-menu"}, "second.log");
  ASSERT_TRUE(handing);
  second = std::make_unique<ChildProcess>(std::move(*handing));
  EXPECT_EQ(second->waitExit(15000ms), 0);
  ASSERT_TRUE(session->waitUntil([&] { return !find(true).empty(); }, 15000ms));
  const Window menu = find(true).front();
  XWindowAttributes shown;
  ASSERT_TRUE(XGetWindowAttributes(session->display(), menu, &shown));
  const auto [menuX, menuY] = rootCorner(menu);
  // Beside the icon: its edge touches the icon's, and it spans the icon's column.
  EXPECT_TRUE(std::abs(menuY + shown.height - y) < 8 || std::abs(menuY - (y + attributes.height)) < 8)
      << menuX << "," << menuY << " " << shown.width << "x" << shown.height << " icon " << x << "," << y;
  EXPECT_LE(menuX, x + attributes.width);
  EXPECT_GE(menuX + shown.width, x);
}

// A panel whose StatusNotifierWatcher comes after the program: the icon moves
// from the XEmbed tray to the watcher, its menu opens where the host asks, and
// it goes back to the tray when the watcher goes.
TEST_F(ProgramTrayIconTest, AWatcherThatComesLaterGetsTheItemAndTheTrayGetsItBackWhenItGoes) {
  startBus();
  startProgram();
  ASSERT_TRUE(session->waitUntil([&] { return !find(false).empty(); }, 15000ms)) << "no icon in the tray";

  auto host = StatusNotifierHost::start(busAddress);
  ASSERT_TRUE(host);
  ASSERT_TRUE(session->waitUntil([&] { return !host->items().empty(); }, 15000ms)) << readLog();
  const auto [service, path] = host->items().front();
  EXPECT_TRUE(session->waitUntil([&] { return find(false).empty(); }, 15000ms)) << "still in the tray";
  auto property = [&](const std::string& name) {
    return toolOutput({"gdbus", "call", "--session", "--dest", service, "--object-path", path, "--method",
                       "org.freedesktop.DBus.Properties.Get", "org.kde.StatusNotifierItem", name})
        .value_or("");
  };
  EXPECT_NE(property("Title").find("'Tilewick'"), std::string::npos);
  // Pixmaps of several sizes, each as wide and high as its bytes say.
  const std::string pixmaps = property("IconPixmap");
  const std::regex pixmap(R"(\((\d+), (\d+), \[(?:byte )?([^\]]*)\]\))");
  int sizes = 0;
  for (std::sregex_iterator it(pixmaps.begin(), pixmaps.end(), pixmap), end; it != end; ++it, ++sizes) {
    const std::string bytes = (*it)[3].str();
    EXPECT_EQ(static_cast<long>(std::count(bytes.begin(), bytes.end(), 'x')),
              4L * std::stoi((*it)[1].str()) * std::stoi((*it)[2].str()));
  }
  EXPECT_GE(sizes, 2) << pixmaps;

  ASSERT_TRUE(toolOutput({"gdbus", "call", "--session", "--dest", service, "--object-path", path, "--method",
                          "org.kde.StatusNotifierItem.ContextMenu", "300", "200"}));
  EXPECT_TRUE(session->waitUntil([&] { return !find(true).empty(); }, 15000ms)) << "no menu";
  session->key(XK_Escape, true);
  session->key(XK_Escape, false);

  host.reset();
  EXPECT_TRUE(session->waitUntil([&] { return !find(false).empty(); }, 15000ms)) << "not back in the tray";
}

}  // namespace
}  // namespace tilewick::x11test
