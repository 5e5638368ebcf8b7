// The program installed into a temporary prefix, on a private X server with
// its own session bus: a tilewick:// URL opened through the desktop (gio open)
// reaches the installed entry's program, and a URL sent to the bus name starts
// the program through the installed D-Bus service file.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <signal.h>
#include <unistd.h>

#include "x11/harness/session_fixture.hpp"
#include "tests/file_text.hpp"

namespace tilewick::x11test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::string readFile(const fs::path& path) {
  return testing::fileText(path);
}

class InstalledProgramTest : public SessionTest {
 protected:
  static void SetUpTestSuite() {
    root = fs::temp_directory_path() / ("tilewick-install-" + std::to_string(::getpid()));
    fs::remove_all(root);
    installStatus = runProgram({TILEWICK_CMAKE, "--install", TILEWICK_BUILD_DIR, "--prefix", (root / "usr").string()},
                               120000ms);
  }
  // A failed test's home, kept, lies inside.
  static void TearDownTestSuite() {
    if (!::testing::UnitTest::GetInstance()->current_test_suite()->Failed()) fs::remove_all(root);
  }

  void SetUp() override {
    ASSERT_EQ(installStatus, 0) << "cmake --install failed";
    SessionTest::SetUp();
    home = root / ("home-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(home);
    fs::create_directories(home / "data");
    runtimeDir = makeRuntimeDir(home.string());
  }
  void TearDown() override {
    // The program was started by gio or the bus, not by the test: end it by the
    // process id its bus name reports.
    if (bus) {
      if (auto pid = programPid()) ::kill(*pid, SIGTERM);
      bus->stop();
    }
    if (HasFailure()) std::cerr << "bus and program log:\n" << readFile(home / "bus.log");
    SessionTest::TearDown();
    session.reset();
    removeUnlessFailed(home.string(), HasFailure());
  }

  std::vector<std::pair<std::string, std::string>> environment() const {
    return {{"DISPLAY", session->displayName()},
            {"HOME", home.string()},
            {"XDG_CONFIG_HOME", (home / "config").string()},
            {"XDG_STATE_HOME", (home / "state").string()},
            {"XDG_DATA_HOME", (home / "data").string()},
            {"XDG_RUNTIME_DIR", runtimeDir},
            // Only the installed entry, and the system's for the rest.
            {"XDG_DATA_DIRS", (root / "usr" / "share").string() + ":/usr/share"},
            {"QT_QPA_PLATFORM", "xcb"},
            {"DBUS_SESSION_BUS_ADDRESS", busAddress}};
  }

  // A session bus whose service folders include the prefix's (through
  // XDG_DATA_DIRS); what it starts inherits this environment and its log.
  void startBus() {
    auto env = environment();
    std::erase_if(env, [](const auto& kv) { return kv.first == "DBUS_SESSION_BUS_ADDRESS"; });
    auto daemon = ChildProcess::spawn({{"dbus-daemon", "--session", "--nofork", "--print-address"},
                                       env,
                                       false,
                                       true,
                                       (home / "bus.log").string(),
                                       -1});
    ASSERT_TRUE(daemon);
    bus = std::make_unique<ChildProcess>(std::move(*daemon));
    auto line = bus->readLine(5000ms);
    ASSERT_TRUE(line);
    busAddress = *line;
  }

  std::optional<pid_t> programPid() {
    auto call = ChildProcess::spawn({{"gdbus", "call", "--session", "--dest", "org.freedesktop.DBus",
                                      "--object-path", "/org/freedesktop/DBus", "--method",
                                      "org.freedesktop.DBus.GetConnectionUnixProcessID", "io.tilewick.Tilewick"},
                                     environment(),
                                     false,
                                     true,
                                     {},
                                     -1});
    if (!call) return std::nullopt;
    auto line = call->readLine(5000ms);
    call->waitExit(5000ms);
    // "(uint32 1234,)"
    if (!line || line->find("uint32 ") == std::string::npos) return std::nullopt;
    return static_cast<pid_t>(std::stol(line->substr(line->find("uint32 ") + 7)));
  }

  int run(std::vector<std::string> argv) {
    auto child = ChildProcess::spawn({std::move(argv), environment(), false, false, (home / "tool.log").string(), -1});
    if (!child) return -1;
    return child->waitExit(100000ms).value_or(-1);
  }

  bool inRightHalf(Window w) {
    auto frame = session->visibleFrame(w);
    const double half = DisplayWidth(session->display(), DefaultScreen(session->display())) / 2.0;
    return frame && frame->minX() >= half && frame->minX() <= half + 20 && frame->width() >= half - 40 &&
           frame->width() <= half;
  }

  static inline fs::path root;
  static inline std::optional<int> installStatus;
  fs::path home;
  std::string runtimeDir;
  std::string busAddress;
  std::unique_ptr<ChildProcess> bus;
};

TEST_F(InstalledProgramTest, TheEntryAndServiceNameTheInstalledProgram) {
  const fs::path share = root / "usr" / "share";
  const std::string program = (root / "usr" / "bin" / "tilewick").string();
  EXPECT_EQ(::access(program.c_str(), X_OK), 0);
  const std::string entry = readFile(share / "applications" / "tilewick.desktop");
  EXPECT_NE(entry.find("\nExec=" + program + " %u\n"), std::string::npos) << entry;
  EXPECT_EQ(entry.find("Exec=tilewick"), std::string::npos) << entry;
  EXPECT_NE(entry.find("\nMimeType=x-scheme-handler/tilewick;x-scheme-handler/quire;\n"), std::string::npos);
  EXPECT_NE(entry.find("\nIcon=tilewick\n"), std::string::npos);
  EXPECT_TRUE(fs::is_regular_file(share / "icons" / "hicolor" / "scalable" / "apps" / "tilewick.svg"));
  for (const char* status : {"tilewick-status.svg", "tilewick-status-disabled.svg"})
    EXPECT_TRUE(fs::is_regular_file(share / "icons" / "hicolor" / "scalable" / "status" / status)) << status;
  // The desktop's URL-handler cache (update-desktop-database is among the
  // packages the build installs).
  const std::string cache = readFile(share / "applications" / "mimeinfo.cache");
  EXPECT_NE(cache.find("x-scheme-handler/tilewick=tilewick.desktop;"), std::string::npos) << cache;
  EXPECT_NE(cache.find("x-scheme-handler/quire=tilewick.desktop;"), std::string::npos) << cache;
  EXPECT_EQ(readFile(share / "dbus-1" / "services" / "io.tilewick.Tilewick.service"),
            "[D-BUS Service]\nName=io.tilewick.Tilewick\nExec=" + program + "\n");
}

TEST_F(InstalledProgramTest, OpeningAUrlThroughTheDesktopStartsTheProgramWithIt) {
  startBus();
  auto client = launch();
  ASSERT_TRUE(client);
  ASSERT_TRUE(session->ensureActive(client->window()));
  ASSERT_FALSE(inRightHalf(client->window()));
  // In a session of its own: the program gio starts must outlive gio, whose
  // process group goes when the tool returns (the session stops it later).
  EXPECT_EQ(run({"setsid", "-w", "gio", "open", "tilewick://snap/2"}), 0) << readFile(home / "tool.log");
  EXPECT_TRUE(session->waitUntil([&] { return inRightHalf(client->window()); }, 20000ms))
      << readFile(home / "tool.log");
}

TEST_F(InstalledProgramTest, AUrlSentToTheBusNameStartsTheProgram) {
  startBus();
  auto client = launch();
  ASSERT_TRUE(client);
  ASSERT_TRUE(session->ensureActive(client->window()));
  ASSERT_FALSE(inRightHalf(client->window()));
  // Typed arguments: gdbus's look at the object may time out while a loaded
  // machine still starts the program, and untyped "{}" would be a string.
  EXPECT_EQ(run({"gdbus", "call", "--session", "--timeout", "90", "--dest", "io.tilewick.Tilewick", "--object-path",
                 "/io/tilewick/Tilewick", "--method", "org.freedesktop.Application.Open", "@as ['tilewick://snap/2']",
                 "@a{sv} {}"}),
            0)
      << readFile(home / "tool.log");
  EXPECT_TRUE(session->waitUntil([&] { return inRightHalf(client->window()); }, 20000ms));
}

}  // namespace
}  // namespace tilewick::x11test
