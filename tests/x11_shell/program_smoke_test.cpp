// The real program on a private X server with openbox: a `tilewick://` URL moves
// the focused test window, given on the command line or handed over by a second
// copy of the program over D-Bus.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>

#include "x11/harness/session_fixture.hpp"

namespace tilewick::x11test {
namespace {

using namespace std::chrono_literals;

class ProgramSmokeTest : public SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    home = std::filesystem::temp_directory_path() / ("tilewick-home-" + std::to_string(::getpid()) + "-" +
                                                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home);
  }
  void TearDown() override {
    for (auto* p : {&second, &program, &bus}) {
      if (*p) p->reset();
    }
    if (HasFailure()) std::cerr << "program log:\n" << readLog();
    std::filesystem::remove_all(home);
    SessionTest::TearDown();
  }

  std::vector<std::pair<std::string, std::string>> environment() const {
    std::vector<std::pair<std::string, std::string>> env = {
        {"DISPLAY", session->displayName()},
        {"HOME", home.string()},
        {"XDG_CONFIG_HOME", (home / "config").string()},
        {"XDG_STATE_HOME", (home / "state").string()},
        {"QT_QPA_PLATFORM", "xcb"},
        {"DBUS_SESSION_BUS_ADDRESS", busAddress.empty() ? "unix:path=/nonexistent" : busAddress}};
    return env;
  }

  std::optional<ChildProcess> run(std::vector<std::string> args, const std::string& logName) {
    args.insert(args.begin(), TILEWICK_PROGRAM);
    return ChildProcess::spawn({args, environment(), false, false, (home / logName).string(), -1});
  }

  void startBus() {
    auto daemon = ChildProcess::spawn(
        {{"dbus-daemon", "--session", "--nofork", "--print-address"}, {}, false, true, {}, -1});
    ASSERT_TRUE(daemon);
    bus = std::make_unique<ChildProcess>(std::move(*daemon));
    auto line = bus->readLine(5000ms);
    ASSERT_TRUE(line);
    busAddress = *line;
  }

  std::string readLog() const {
    std::string out;
    for (const char* name : {"first.log", "second.log"}) {
      std::ifstream in(home / name);
      out += std::string(std::istreambuf_iterator<char>(in), {});
    }
    return out;
  }

  // The window's frame fills the right half of the screen, less the layout's gaps.
  bool inRightHalf(Window w) {
    auto frame = session->visibleFrame(w);
    const double half = DisplayWidth(session->display(), DefaultScreen(session->display())) / 2.0;
    return frame && frame->minX() >= half && frame->minX() <= half + 20 && frame->width() >= half - 40 &&
           frame->width() <= half;
  }

  std::filesystem::path home;
  std::string busAddress;
  std::unique_ptr<ChildProcess> bus, program, second;
};

TEST_F(ProgramSmokeTest, AUrlOnTheCommandLineSnapsTheFocusedWindow) {
  auto client = launch();
  ASSERT_TRUE(client);
  ASSERT_FALSE(inRightHalf(client->window()));
  auto started = run({"tilewick://snap/2"}, "first.log");
  ASSERT_TRUE(started);
  program = std::make_unique<ChildProcess>(std::move(*started));
  EXPECT_TRUE(session->waitUntil([&] { return inRightHalf(client->window()); }, 15000ms));
}

TEST_F(ProgramSmokeTest, ASecondCopyHandsItsUrlToTheRunningOneAndExits) {
  startBus();
  auto client = launch();
  ASSERT_TRUE(client);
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

}  // namespace
}  // namespace tilewick::x11test
