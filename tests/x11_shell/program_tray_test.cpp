// The real program's tray menu as a StatusNotifierItem host reads it: over
// com.canonical.dbusmenu on a private session bus.
// Qt's headers go before Xlib's macros.
#include "x11_shell/status_notifier_host.hpp"

#include <algorithm>
#include <regex>

#include "x11_shell/program_fixture.hpp"

namespace tilewick::x11test {
namespace {

using namespace std::chrono_literals;

class ProgramTrayTest : public ProgramTest {
 protected:
  std::optional<std::string> menuCall(const std::vector<std::string>& call) {
    std::vector<std::string> args = {"gdbus", "call", "--session", "--dest", service, "--object-path", menuPath,
                                     "--method"};
    args.push_back(call.front());
    // "-1" and the like are arguments, not options.
    args.push_back("--");
    args.insert(args.end(), call.begin() + 1, call.end());
    return toolOutput(args);
  }
  // The menu as the host reads it when it opens.
  std::string openMenu() {
    menuCall({"com.canonical.dbusmenu.AboutToShow", "0"});
    return menuCall({"com.canonical.dbusmenu.GetLayout", "0", "-1", "[]"}).value_or("");
  }
  static std::optional<std::string> idOf(const std::string& layout, const std::string& label) {
    std::smatch match;
    const std::regex item("\\((\\d+), \\{[^{}]*'label': <'" + label + "'>");
    if (!std::regex_search(layout, match, item)) return std::nullopt;
    return match[1].str();
  }
  bool click(const std::string& label) {
    const auto id = idOf(openMenu(), label);
    return id && menuCall({"com.canonical.dbusmenu.Event", *id, "clicked", "<0>", "0"});
  }

  // A property of the program's item, as gdbus prints it.
  std::optional<std::string> itemProperty(const std::string& name) {
    return toolOutput({"gdbus", "call", "--session", "--dest", service, "--object-path", itemPath, "--method",
                       "org.freedesktop.DBus.Properties.Get", "org.kde.StatusNotifierItem", name});
  }

  // Waits for the program's item and finds its menu.
  void findMenu(StatusNotifierHost& host) {
    ASSERT_TRUE(session->waitUntil([&] { return !host.items().empty(); }, 15000ms));
    std::tie(service, itemPath) = host.items().front();
    const auto menu = itemProperty("Menu");
    ASSERT_TRUE(menu);
    std::smatch path;
    ASSERT_TRUE(std::regex_search(*menu, path, std::regex("objectpath '([^']+)'"))) << *menu;
    menuPath = path[1].str();
  }

  std::string service, itemPath, menuPath;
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
    EXPECT_TRUE(idOf(layout, label)) << label << "\n" << layout;
  // Services run: no problem is shown.
  EXPECT_FALSE(idOf(layout, "Window access is off"));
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

  ASSERT_TRUE(click("Settings\u2026"));
  EXPECT_TRUE(session->waitUntil([&] { return windowTitled("Tilewick Settings"); }, 15000ms));
  ASSERT_TRUE(click("Quit Tilewick"));
  EXPECT_EQ(program->waitExit(15000ms), 0);
}

class ProgramTrayWithoutManagerTest : public ProgramTrayTest {
 protected:
  SessionOptions options() const override { return {"none"}; }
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
    EXPECT_TRUE(idOf(layout, label)) << label << "\n" << layout;
  // Nothing that needs the services.
  EXPECT_FALSE(idOf(layout, "Show Zones on All Displays"));
  ASSERT_TRUE(click("Window access is off"));
  EXPECT_TRUE(session->waitUntil([&] { return windowTitled("Tilewick"); }, 15000ms));
}

}  // namespace
}  // namespace tilewick::x11test
