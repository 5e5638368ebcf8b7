// The real program on a private X server with openbox: a `tilewick://` URL moves
// the focused test window, given on the command line or handed over by a second
// copy of the program over D-Bus.
#include "x11_shell/program_fixture.hpp"
#include "tests/file_text.hpp"

namespace tilewick::x11test {
namespace {

using namespace std::chrono_literals;

using ProgramSmokeTest = ProgramTest;

TEST_F(ProgramSmokeTest, AUrlOnTheCommandLineSnapsTheFocusedWindow) {
  auto client = launch();
  ASSERT_TRUE(client);
  ASSERT_TRUE(session->ensureActive(client->window()));
  ASSERT_FALSE(inRightHalf(client->window()));
  auto started = run({"tilewick://snap/2"}, "first.log");
  ASSERT_TRUE(started);
  program = std::make_unique<ChildProcess>(std::move(*started));
  EXPECT_TRUE(session->waitUntil([&] { return inRightHalf(client->window()); }, 15000ms));
  // With no tray (openbox has none; fluxbox's and icewm's own come up in their
  // own time), the log says where the menu went. A tray that is there now may
  // have come after the program looked, so then nothing is asked of the log.
  if (XGetSelectionOwner(session->display(), session->atom("_NET_SYSTEM_TRAY_S0")) != None) return;
  EXPECT_TRUE(session->waitUntil(
      [&] { return readLog().find("No system tray is running, so the Tilewick menu cannot show") != std::string::npos; },
      15000ms));
}

TEST_F(ProgramSmokeTest, ASecondCopyHandsItsUrlToTheRunningOneAndExits) {
  startBus();
  auto client = launch();
  ASSERT_TRUE(client);
  ASSERT_TRUE(session->ensureActive(client->window()));
  auto started = run({}, "first.log");
  ASSERT_TRUE(started);
  program = std::make_unique<ChildProcess>(std::move(*started));
  ASSERT_TRUE(session->waitUntil([&] { return readLog().find("Services started") != std::string::npos; }, 15000ms));
  auto handing = run({"tilewick://snap/2"}, "second.log");
  ASSERT_TRUE(handing);
  second = std::make_unique<ChildProcess>(std::move(*handing));
  EXPECT_EQ(second->waitExit(15000ms), 0);
  EXPECT_TRUE(session->waitUntil([&] { return inRightHalf(client->window()); }, 15000ms));
  EXPECT_TRUE(program->running());
}

class NoWindowManagerTest : public ProgramTest {
 protected:
  SessionOptions options() const override { return withoutWindowManager(); }
};

TEST_F(NoWindowManagerTest, AUrlWaitsAndBothCopiesSaySo) {
  startBus();
  auto started = run({"tilewick://snap/2"}, "first.log");
  ASSERT_TRUE(started);
  program = std::make_unique<ChildProcess>(std::move(*started));
  ASSERT_TRUE(session->waitUntil(
      [&] { return readLog().find("Held URL tilewick://snap/2 until windows can be moved: No window manager") !=
                   std::string::npos; },
      15000ms));

  // A second start hands its URL over, and its exit status and words say
  // that nothing was moved yet.
  auto handing = run({"tilewick://snap/1"}, "second.log");
  ASSERT_TRUE(handing);
  second = std::make_unique<ChildProcess>(std::move(*handing));
  EXPECT_EQ(second->waitExit(15000ms), 1);
  const std::string said = testing::fileText(home / "second.log");
  EXPECT_NE(said.find("tilewick: the running copy holds the request until it can be done: No window manager"),
            std::string::npos)
      << said;
  EXPECT_TRUE(session->waitUntil([&] { return readLog().find("Held URL tilewick://snap/1 ") != std::string::npos; },
                                 15000ms));
  EXPECT_TRUE(program->running());
}

}  // namespace
}  // namespace tilewick::x11test
