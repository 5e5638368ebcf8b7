// The real program's tray menu as a StatusNotifierItem host reads it: over
// com.canonical.dbusmenu on a private session bus.
// Qt's headers go before Xlib's macros.
#include "x11_shell/status_notifier_host.hpp"

#include <regex>

#include "x11_shell/program_fixture.hpp"

namespace tilewick::x11test {
namespace {

using namespace std::chrono_literals;

class ProgramTrayTest : public ProgramTest {
 protected:
  // Waits for the program's item and finds its menu.
  void findMenu(StatusNotifierHost& host) {
    ASSERT_TRUE(session->waitUntil([&] { return !host.items().empty(); }, 15000ms));
    ASSERT_NO_FATAL_FAILURE(findMenuOf(host.items().front().first, host.items().front().second));
  }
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

  ASSERT_TRUE(clickMenuItem("Settings\u2026"));
  EXPECT_TRUE(session->waitUntil([&] { return windowTitled("Tilewick Settings"); }, 15000ms));
  ASSERT_TRUE(clickMenuItem("Quit Tilewick"));
  EXPECT_EQ(program->waitExit(15000ms), 0);
  EXPECT_EQ(readLog().find("No system tray is running"), std::string::npos);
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
  ASSERT_TRUE(clickMenuItem("Window access is off"));
  EXPECT_TRUE(session->waitUntil([&] { return windowTitled("Tilewick"); }, 15000ms));
}

}  // namespace
}  // namespace tilewick::x11test
