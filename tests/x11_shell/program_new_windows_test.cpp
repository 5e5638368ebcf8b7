// The real program and applications started after it: app rules place their
// new windows, and a workspace restore places the window of the application it
// launched. X11 learns of a process from its first window, and its WM_CLASS
// may come after the window maps.
#include <X11/Xatom.h>

#include <csignal>
#include <regex>
#include <stdexcept>

#include "core/app_config.hpp"
#include "x11_shell/program_fixture.hpp"

namespace tilewick::x11test {
namespace {

using namespace std::chrono_literals;
using quire::AppRule;

// Windows of this app go to the left half on every new window: once one of
// them is placed, the windows that appeared before it have been handled.
constexpr const char* kMarker = "probe-marker";

class ProgramNewWindowsTest : public ProgramTest {
 protected:
  void TearDown() override {
    clients.clear();
    for (pid_t pid : launched) ::kill(pid, SIGTERM);
    ProgramTest::TearDown();
  }

  // Writes config.json with the built-in layouts (Halves first) before the start.
  void writeConfig(const std::vector<AppRule>& rules, const std::vector<quire::Workspace>& workspaces = {}) {
    quire::AppConfig config = quire::AppConfig::defaultConfig();
    config.rules = rules;
    config.rules.push_back(rule(kMarker, {0}, AppRule::Trigger::everyWindow));
    config.workspaces = workspaces;
    std::filesystem::create_directories(home / "config" / "Tilewick");
    std::ofstream(home / "config" / "Tilewick" / "config.json") << config.encoded().value();
  }
  static AppRule rule(const std::string& appId, std::vector<int64_t> zones, AppRule::Trigger trigger) {
    return AppRule{quire::Uuid::random(), appId, appId, "display-main", "Built-in", std::move(zones), trigger};
  }

  TestClient& start(ClientOptions o) {
    o.geometry = quire::Rect{{60, 80}, {640, 480}};
    clients.push_back(launch(o));
    if (!clients.back()) throw std::runtime_error("the test client did not come up");
    return *clients.back();
  }
  // A window of the marker app, started now, reaches the left half: every
  // window that came before it has been looked at.
  void awaitHandled() {
    ClientOptions o;
    o.wmClass = kMarker;
    TestClient& marker = start(o);
    ASSERT_TRUE(session->waitUntil([&] { return inLeftHalf(marker.window()); }, 20000ms));
  }
  bool inLeftHalf(Window w) {
    auto frame = session->visibleFrame(w);
    const double half = DisplayWidth(session->display(), DefaultScreen(session->display())) / 2.0;
    return frame && frame->minX() <= 20 && frame->width() >= half - 40 && frame->width() <= half;
  }
  std::optional<pid_t> ownerPid(Window w) {
    Display* d = session->display();
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::optional<pid_t> pid;
    if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL, &type, &format,
                           &count, &after, &data) == Success &&
        data) {
      if (count == 1 && format == 32) pid = static_cast<pid_t>(*reinterpret_cast<long*>(data));
      XFree(data);
    }
    return pid;
  }
  // Still the size the client asked for (640 wide): no zone took it.
  bool leftAlone(Window w) {
    auto frame = session->visibleFrame(w);
    return frame && frame->width() < 700;
  }

  std::vector<std::unique_ptr<TestClient>> clients;
  std::vector<pid_t> launched;  // started by the program, not by the test
};

class ProgramRuleTriggerTest : public ProgramNewWindowsTest,
                               public ::testing::WithParamInterface<AppRule::Trigger> {};

TEST_P(ProgramRuleTriggerTest, TheFirstWindowOfAnAppStartedLaterTakesItsZoneAndTheNextFollowsTheTrigger) {
  writeConfig({rule("probe-ruled", {1}, GetParam())});
  ASSERT_NO_FATAL_FAILURE(startProgram());
  ClientOptions o;
  o.wmClass = "probe-ruled";
  TestClient& client = start(o);
  EXPECT_TRUE(session->waitUntil([&] { return inRightHalf(client.window()); }, 20000ms));
  auto next = client.openAnother();
  ASSERT_TRUE(next);
  if (GetParam() == AppRule::Trigger::everyWindow) {
    EXPECT_TRUE(session->waitUntil([&] { return inRightHalf(*next); }, 20000ms));
  } else {
    ASSERT_NO_FATAL_FAILURE(awaitHandled());
    EXPECT_TRUE(leftAlone(*next));
  }
}

INSTANTIATE_TEST_SUITE_P(Triggers, ProgramRuleTriggerTest,
                         ::testing::Values(AppRule::Trigger::firstWindow, AppRule::Trigger::everyWindow),
                         [](const ::testing::TestParamInfo<AppRule::Trigger>& trigger) {
                           return trigger.param == AppRule::Trigger::firstWindow ? "firstWindow" : "everyWindow";
                         });

TEST_F(ProgramNewWindowsTest, OfThreeWindowsMappedInARowTheFirstIsPlaced) {
  writeConfig({rule("probe-ruled", {1}, AppRule::Trigger::firstWindow)});
  ASSERT_NO_FATAL_FAILURE(startProgram());
  ClientOptions o;
  o.wmClass = "probe-ruled";
  o.windows = 3;
  TestClient& client = start(o);
  ASSERT_EQ(client.windows().size(), 3u);
  EXPECT_TRUE(session->waitUntil([&] { return inRightHalf(client.windows()[0]); }, 20000ms));
  ASSERT_NO_FATAL_FAILURE(awaitHandled());
  EXPECT_TRUE(leftAlone(client.windows()[1]));
  EXPECT_TRUE(leftAlone(client.windows()[2]));
}

// LibreOffice's Options and Tip of the Day say NORMAL and belong to the main
// window through WM_TRANSIENT_FOR.
TEST_F(ProgramNewWindowsTest, AnEveryWindowRuleLeavesAWindowThatBelongsToAnotherAlone) {
  writeConfig({rule("probe-owner", {1}, AppRule::Trigger::everyWindow)});
  ASSERT_NO_FATAL_FAILURE(startProgram());
  ClientOptions o;
  o.wmClass = "probe-owner";
  o.transient = true;  // the windows after the first belong to it
  TestClient& client = start(o);
  ASSERT_TRUE(session->waitUntil([&] { return inRightHalf(client.window()); }, 20000ms));
  auto owned = client.openAnother();
  ASSERT_TRUE(owned);
  ASSERT_NO_FATAL_FAILURE(awaitHandled());
  EXPECT_TRUE(leftAlone(*owned));
}

TEST_F(ProgramNewWindowsTest, AWindowWithoutAPidPropertyIsMatchedByItsClass) {
  writeConfig({rule("probe-nopid", {1}, AppRule::Trigger::firstWindow)});
  ASSERT_NO_FATAL_FAILURE(startProgram());
  ClientOptions o;
  o.wmClass = "probe-nopid";
  o.noPid = true;
  TestClient& client = start(o);
  EXPECT_TRUE(session->waitUntil([&] { return inRightHalf(client.window()); }, 20000ms));
}

TEST_F(ProgramNewWindowsTest, AClassSetAfterTheWindowMapsIsMatchedByItsRule) {
  writeConfig({rule("probe-late", {1}, AppRule::Trigger::firstWindow)});
  ASSERT_NO_FATAL_FAILURE(startProgram());
  ClientOptions o;
  o.noClass = true;
  TestClient& client = start(o);
  ASSERT_NO_FATAL_FAILURE(awaitHandled());  // the program has seen the window without a class
  EXPECT_TRUE(leftAlone(client.window()));
  ASSERT_TRUE(client.setClass(client.window(), "probe-late"));
  EXPECT_TRUE(session->waitUntil([&] { return inRightHalf(client.window()); }, 20000ms));
  EXPECT_FALSE(std::regex_search(readLog(), std::regex("pid [0-9]+ via"))) << "placed under a name that is no name";
}

// LibreOffice Calc maps as "libreoffice" and names itself "libreoffice-calc"
// later. Each round's window is seen under its first name before it changes,
// and no round may be spoilt by the changes of the rounds before it.
TEST_F(ProgramNewWindowsTest, AClassThatChangesAfterTheMapIsMatchedByTheRuleOfItsNewName) {
  writeConfig({rule("probe-renamed", {1}, AppRule::Trigger::firstWindow)});
  ASSERT_NO_FATAL_FAILURE(startProgram());
  struct Round {
    const char* first;  // empty: no class at the map
    std::vector<const char*> changes;
  };
  const std::vector<Round> rounds = {
      {"probe-first", {"probe-renamed"}},
      {"", {"probe-renamed"}},
      {"probe-first", {"probe-other", "probe-renamed"}},
      {"probe-first", {"probe-renamed"}},
      {"", {"probe-first", "probe-renamed"}},
      {"probe-first", {"probe-renamed"}},
      {"", {"probe-renamed"}},
      {"probe-other", {"probe-renamed"}},
      {"probe-first", {"probe-other", "probe-renamed"}},
      {"probe-first", {"probe-renamed"}},
  };
  int placed = 0;
  std::vector<Window> renamed;
  for (size_t i = 0; i < rounds.size(); ++i) {
    ClientOptions o;
    o.noClass = std::string(rounds[i].first).empty();
    if (!o.noClass) o.wmClass = rounds[i].first;
    TestClient& client = start(o);
    renamed.push_back(client.window());
    ASSERT_NO_FATAL_FAILURE(awaitHandled());  // the program has seen the window under its first name
    for (const char* name : rounds[i].changes) ASSERT_TRUE(client.setClass(client.window(), name));
    const bool ok = session->waitUntil([&] { return inRightHalf(client.window()); }, 20000ms);
    EXPECT_TRUE(ok) << "round " << i;
    placed += ok ? 1 : 0;
    // Placed once: a name that comes back later places nothing again.
    XMoveResizeWindow(session->display(), client.window(), 40, 60, 500, 400);
    XFlush(session->display());
    ASSERT_TRUE(session->waitUntil([&] { return leftAlone(client.window()); }, 20000ms));
    ASSERT_TRUE(client.setClass(client.window(), "probe-first"));
    ASSERT_TRUE(client.setClass(client.window(), "probe-renamed"));
  }
  EXPECT_EQ(placed, static_cast<int>(rounds.size()));
  ASSERT_NO_FATAL_FAILURE(awaitHandled());
  for (Window w : renamed) EXPECT_TRUE(leftAlone(w));
}

TEST_F(ProgramNewWindowsTest, AWindowWiderThanItsZoneStaysOnTheScreen) {
  writeConfig({rule("probe-wide", {1}, AppRule::Trigger::firstWindow)});
  ASSERT_NO_FATAL_FAILURE(startProgram());
  ClientOptions o;
  o.wmClass = "probe-wide";
  o.minSize = quire::Size{1400, 300};
  TestClient& client = start(o);
  const double width = DisplayWidth(session->display(), DefaultScreen(session->display()));
  ASSERT_TRUE(session->waitUntil(
      [&] {
        return readLog().find("kept on the display against its right edge (app enforces a minimum size)") !=
               std::string::npos;
      },
      20000ms));
  auto frame = session->visibleFrame(client.window());
  ASSERT_TRUE(frame);
  EXPECT_LE(frame->maxX(), width);
  EXPECT_GT(frame->minX(), 100);  // it went right, as far as it fits
}

// The app is installed in the private home's data folder only, before the
// program starts or while it runs; its window names itself by a class that
// only the entry's StartupWMClass ties to the entry.
class ProgramRestoreLaunchTest : public ProgramNewWindowsTest, public ::testing::WithParamInterface<bool> {
 protected:
  void install() {
    const auto applications = home / ".local" / "share" / "applications";
    std::filesystem::create_directories(applications);
    std::ofstream(applications / "probe-launched.desktop")
        << "[Desktop Entry]\nType=Application\nName=Probe Launched\nStartupWMClass=Probe-Launched-Window\n"
        << "Exec=sh -c \"echo probe-launched-noise >&2; exec " << TILEWICK_TEST_CLIENT
        << " --class Probe-Launched-Window --title Launched --detached\"\n";
  }
};

TEST_P(ProgramRestoreLaunchTest, ARestoreLaunchesAMissingAppAndPlacesItsWindowAtTheSavedFrame) {
  const bool installedWhileRunning = GetParam();
  quire::Workspace workspace{quire::Uuid::random(),
                             "Desk",
                             {{"probe-launched", "Probe Launched", "Launched", "display-main",
                               quire::Rect{{0.5, 0}, {0.5, 1}}}},
                             true};
  writeConfig({}, {workspace});
  if (installedWhileRunning) {
    startBus();
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_NO_FATAL_FAILURE(awaitHandled());  // the installed applications have been read
    install();
    auto handing = run({"tilewick://workspace/Desk"}, "second.log");
    ASSERT_TRUE(handing);
    handing->waitExit(15000ms);  // it hands the URL over and ends
  } else {
    install();
    ASSERT_NO_FATAL_FAILURE(startProgram({"tilewick://workspace/Desk"}));
  }
  Window window = None;
  ASSERT_TRUE(session->waitUntil([&] { return (window = windowWithTitle("Launched")) != None; }, 20000ms));
  if (auto pid = ownerPid(window)) launched.push_back(*pid);
  EXPECT_TRUE(session->waitUntil([&] { return inRightHalf(window); }, 45000ms));
  const std::string log = readLog();
  EXPECT_NE(log.find("launching 1 app(s)"), std::string::npos);
  // What the app printed went elsewhere.
  EXPECT_EQ(log.find("probe-launched-noise"), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(Installed, ProgramRestoreLaunchTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& later) {
                           return later.param ? "whileRunning" : "beforeTheStart";
                         });

// An app installed while the program runs is named by its desktop id from
// then on, and by its class again once it is removed.
TEST_F(ProgramNewWindowsTest, AnAppInstalledOrRemovedWhileTheProgramRunsIsNamedByWhatIsInstalledNow) {
  writeConfig({rule("probe-installed", {1}, AppRule::Trigger::firstWindow)});
  ASSERT_NO_FATAL_FAILURE(startProgram());
  const auto applications = home / ".local" / "share" / "applications";
  std::filesystem::create_directories(applications);  // a folder that was not there at the start
  const auto entry = applications / "probe-installed.desktop";
  std::ofstream(entry) << "[Desktop Entry]\nType=Application\nName=Probe Installed\n"
                       << "StartupWMClass=Probe-Installed-Window\nExec=true\n";
  ClientOptions o;
  o.wmClass = "Probe-Installed-Window";
  TestClient& installed = start(o);
  EXPECT_TRUE(session->waitUntil([&] { return inRightHalf(installed.window()); }, 20000ms));

  std::filesystem::remove(entry);
  TestClient& removed = start(o);
  ASSERT_NO_FATAL_FAILURE(awaitHandled());
  EXPECT_TRUE(leftAlone(removed.window()));
}

}  // namespace
}  // namespace tilewick::x11test
