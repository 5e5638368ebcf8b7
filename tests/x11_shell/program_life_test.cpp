// The real program's life on a private X server: termination signals, a crash
// while starting, and config files that would block or exhaust a careless start.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/app_config.hpp"
#include "linux/cpu_hog.hpp"
#include "x11_shell/program_fixture.hpp"

namespace tilewick::x11test {
namespace {

using namespace std::chrono_literals;

class ProgramLifeTest : public ProgramTest {
 protected:
  std::filesystem::path diagnostics() const { return home / "state" / "Tilewick" / "Diagnostics"; }
  std::filesystem::path configFile() const { return home / "config" / "Tilewick" / "config.json"; }

  // The files of the Diagnostics folder whose names start so: ".crash-" for the
  // hidden per-process crash files, "crash-" for the saved crash reports…
  std::vector<std::filesystem::path> diagnosticsFiles(const std::string& prefix) const {
    std::vector<std::filesystem::path> out;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(diagnostics(), ec)) {
      if (entry.path().filename().string().starts_with(prefix)) out.push_back(entry.path());
    }
    return out;
  }
  // The hang report written while a hang lasts; empty when none is.
  std::string pendingHang() const {
    for (const auto& file : diagnosticsFiles(".hang-")) {
      if (std::string text = contents(file); !text.empty()) return text;
    }
    return {};
  }
  // Holds the X server and asks for the settings window over D-Bus: the main
  // thread waits in an X request until the server is let go. The hang report
  // written meanwhile; empty when none came.
  std::string hangInAnXRequest() {
    XGrabServer(session->display());
    XSync(session->display(), False);
    return askForSettings() ? waitForPendingHang() : std::string();
  }
  // Asks for the settings window over D-Bus without waiting for the answer.
  bool askForSettings() {
    asking = runTool({"gdbus", "call", "--session", "--dest", "io.tilewick.Tilewick", "--object-path",
                      "/io/tilewick/Tilewick", "--method", "org.freedesktop.Application.Open",
                      "['tilewick://settings']", "{}"});
    return asking.has_value();
  }
  std::string waitForPendingHang() {
    std::string whileHung;
    session->waitUntil([&] { return !(whileHung = pendingHang()).empty(); }, 60000ms);
    return whileHung;
  }
  void letTheServerGo() {
    XUngrabServer(session->display());
    XSync(session->display(), False);
  }
  void TearDown() override {
    asking.reset();
    ProgramTest::TearDown();
  }
  std::optional<ChildProcess> asking;

  static std::string contents(const std::filesystem::path& path) {
    return testing::fileText(path);
  }
  bool started() {
    return session->waitUntil([&] { return readLog().find("Services started") != std::string::npos; }, 15000ms);
  }
  bool logged(const std::string& text) {
    return session->waitUntil([&] { return readLog().find(text) != std::string::npos; }, 15000ms);
  }
  static std::vector<std::string> names(const std::filesystem::path& folder) {
    std::vector<std::string> out;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) out.push_back(entry.path().filename());
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST_F(ProgramLifeTest, AStartWithABrokenConfigRunsWithTheLastLayoutsThatLoaded) {
  const auto runUntilStarted = [&] {
    auto child = run({}, "first.log");
    ASSERT_TRUE(child);
    program = std::make_unique<ChildProcess>(std::move(*child));
    ASSERT_TRUE(started());
  };
  const auto stop = [&] {
    ::kill(program->pid(), SIGTERM);
    EXPECT_EQ(program->waitExit(15000ms), 0);
    program.reset();
    std::filesystem::remove(home / "first.log");
  };
  // The templates, then the user's own layout name, which loads.
  ASSERT_NO_FATAL_FAILURE(runUntilStarted());
  stop();
  std::string text = contents(configFile());
  const auto at = text.find("\"Thirds\"");
  ASSERT_NE(at, std::string::npos);
  text.replace(at, 8, "\"Three Columns\"");
  std::ofstream(configFile(), std::ios::trunc) << text;
  ASSERT_NO_FATAL_FAILURE(runUntilStarted());
  stop();

  std::ofstream(configFile(), std::ios::trunc) << "{ \"layouts\": [";
  ASSERT_NO_FATAL_FAILURE(runUntilStarted());
  EXPECT_NE(contents(configFile()).find("\"Three Columns\""), std::string::npos) << contents(configFile());
  const std::string log = readLog();
  EXPECT_NE(log.find("and the app started from the last configuration that loaded, config.last-good.json."),
            std::string::npos)
      << log;
  bool keptAside = false;
  for (const auto& entry : std::filesystem::directory_iterator(configFile().parent_path())) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("config.broken-") && contents(entry.path()) == "{ \"layouts\": [") {
      keptAside = true;
      EXPECT_NE(log.find("It was kept as " + name), std::string::npos) << log;
    }
  }
  EXPECT_TRUE(keptAside);
}

TEST_F(ProgramLifeTest, TerminationSignalsQuitNormallyAndLeaveNoCrashBehind) {
  for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(sig);
    auto started = run({}, "first.log");
    ASSERT_TRUE(started);
    program = std::make_unique<ChildProcess>(std::move(*started));
    ASSERT_TRUE(this->started());
    ::kill(program->pid(), sig);
    EXPECT_EQ(program->waitExit(15000ms), 0);
    EXPECT_TRUE(diagnosticsFiles(".crash-").empty());
    program.reset();
    std::filesystem::remove(home / "first.log");
  }
}

TEST_F(ProgramLifeTest, ACrashWhileStartingIsReportedByTheNextStart) {
  auto started = run({}, "first.log");
  ASSERT_TRUE(started);
  program = std::make_unique<ChildProcess>(std::move(*started));
  // The crash handler is in place before the program has done anything else.
  ASSERT_TRUE(session->waitUntil([&] { return !diagnosticsFiles(".crash-").empty(); }, 15000ms));
  ::kill(program->pid(), SIGSEGV);
  EXPECT_EQ(program->waitExit(15000ms), 128 + SIGSEGV);
  const auto pending = diagnosticsFiles(".crash-");
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_NE(contents(pending[0]).find("\"signalName\":\"SIGSEGV\""), std::string::npos);
  // Sent by this test, not a fault: the sender is named, no address is made up.
  EXPECT_NE(contents(pending[0]).find("\"senderPid\":" + std::to_string(::getpid()) + ","), std::string::npos)
      << contents(pending[0]);
  EXPECT_EQ(contents(pending[0]).find("faultAddress"), std::string::npos);
  program.reset();

  started = run({}, "second.log");
  ASSERT_TRUE(started);
  program = std::make_unique<ChildProcess>(std::move(*started));
  // A hang of a loaded machine's start may be saved too.
  ASSERT_TRUE(session->waitUntil([&] { return !diagnosticsFiles("crash-").empty(); }, 15000ms));
  const auto reports = diagnosticsFiles("crash-");
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(contents(reports[0]).find("\"signalName\":\"SIGSEGV\""), std::string::npos);
  EXPECT_EQ(diagnosticsFiles(".crash-").size(), 1u) << "only the running program's own";
}

// Blocked in a call: the settings window, asked for over D-Bus, waits for an X
// server that another client holds.
TEST_F(ProgramLifeTest, AMainThreadBlockedInACallLeavesAHangReportWithItsStackAsSoonAsItHangs) {
  startBus();
  startProgram();
  // A loaded machine's start may have hung: once that is over, only new reports count.
  ASSERT_TRUE(session->waitUntil([&] { return pendingHang().empty(); }, 60000ms));
  const auto hangsBefore = diagnosticsFiles("hang-");
  const std::string whileHung = hangInAnXRequest();
  letTheServerGo();
  ASSERT_FALSE(whileHung.empty()) << "a report while the hang lasts";
  EXPECT_TRUE(whileHung.starts_with("{\"type\":\"hang\",\"state\":\"blocked\",")) << whileHung;
  EXPECT_NE(whileHung.find("\"procState\":\"S\""), std::string::npos) << whileHung;
  EXPECT_TRUE(whileHung.ends_with(",\"ended\":false}\n"));
  // A frame of the stack lies in libxcb, which waits for the server's answer.
  const auto xcb = whileHung.find("/libxcb.so");
  ASSERT_NE(xcb, std::string::npos);
  const auto base = std::stoull(whileHung.substr(whileHung.find("\"base\":\"", xcb) + 8), nullptr, 16);
  const auto end = std::stoull(whileHung.substr(whileHung.find("\"end\":\"", xcb) + 7), nullptr, 16);
  bool inXcb = false;
  const auto stack = whileHung.find("\"stack\":[");
  for (auto at = whileHung.find("\"0x", stack); at < whileHung.find(']', stack); at = whileHung.find("\"0x", at + 1)) {
    const auto address = std::stoull(whileHung.substr(at + 1), nullptr, 16);
    inXcb = inXcb || (address >= base && address < end);
  }
  EXPECT_TRUE(inXcb) << whileHung;

  // Once the server answers, the report is kept with the hang's length.
  ASSERT_TRUE(session->waitUntil([&] { return diagnosticsFiles("hang-").size() > hangsBefore.size(); }, 30000ms));
  std::string kept;
  for (const auto& file : diagnosticsFiles("hang-")) {
    if (std::find(hangsBefore.begin(), hangsBefore.end(), file) == hangsBefore.end()) kept = contents(file);
  }
  EXPECT_TRUE(kept.starts_with("{\"type\":\"hang\",\"state\":\"blocked\",")) << kept;
  EXPECT_NE(kept.find(",\"ended\":true,\"unresponsiveSeconds\":"), std::string::npos) << kept;
  EXPECT_TRUE(pendingHang().empty());
}

TEST_F(ProgramLifeTest, AProgramKilledDuringAHangLeavesItsReportToTheNextStart) {
  startBus();
  startProgram();
  ASSERT_TRUE(session->waitUntil([&] { return pendingHang().empty(); }, 60000ms));
  const size_t hangsBefore = diagnosticsFiles("hang-").size();
  const bool hung = !hangInAnXRequest().empty();
  ::kill(program->pid(), SIGKILL);
  program->waitExit(15000ms);
  program.reset();
  letTheServerGo();
  ASSERT_TRUE(hung);

  auto started = run({}, "second.log");
  ASSERT_TRUE(started);
  program = std::make_unique<ChildProcess>(std::move(*started));
  ASSERT_TRUE(session->waitUntil([&] { return diagnosticsFiles("hang-").size() > hangsBefore; }, 30000ms));
  bool leftByTheKilled = false;
  for (const auto& file : diagnosticsFiles("hang-")) {
    const std::string text = contents(file);
    leftByTheKilled = leftByTheKilled || (text.starts_with("{\"type\":\"hang\",\"state\":\"blocked\",") &&
                                          text.ends_with(",\"ended\":false}\n"));
  }
  EXPECT_TRUE(leftByTheKilled);
}

// A start held up before its loop first runs (here: the X server held while
// it connects) is a hang like any other: reported while it lasts, kept after.
TEST_F(ProgramLifeTest, AStartHeldUpPastTheThresholdLeavesAHangReport) {
  startBus();
  XGrabServer(session->display());
  XSync(session->display(), False);
  ASSERT_NO_FATAL_FAILURE(spawnProgram());
  const std::string whileHung = waitForPendingHang();
  letTheServerGo();
  ASSERT_FALSE(whileHung.empty()) << "a report while the start is held up";
  EXPECT_TRUE(whileHung.starts_with("{\"type\":\"hang\",")) << whileHung;
  EXPECT_TRUE(whileHung.ends_with(",\"ended\":false}\n"));
  ASSERT_TRUE(session->waitUntil([&] { return readLog().find("Services started") != std::string::npos; }, 30000ms));
  EXPECT_TRUE(session->waitUntil([&] { return !diagnosticsFiles("hang-").empty(); }, 30000ms));
  EXPECT_TRUE(pendingHang().empty());
}

// Runnable but given no CPU: the main thread alone on a CPU that a busy
// thread holds, at the lowest priority there is, while it opens a window.
TEST_F(ProgramLifeTest, AMainThreadStarvedOfCpuIsReportedAsStarvedAndNotAsAProblem) {
  startBus();
  startProgram();
  // A loaded machine's start may have hung: once that is over, only new reports count.
  ASSERT_TRUE(session->waitUntil([&] { return pendingHang().empty(); }, 60000ms));
  const size_t hangsBefore = diagnosticsFiles("hang-").size();
  const size_t starvedBefore = diagnosticsFiles("starved-hang-").size();
  cpu_set_t allowed;
  ASSERT_EQ(sched_getaffinity(program->pid(), sizeof allowed, &allowed), 0);
  int cpu = 0;
  while (!CPU_ISSET(cpu, &allowed)) ++cpu;
  CpuHog hog(cpu);
  // The main thread's id is the process's.
  const bool starved = hog.starve(program->pid());
  const bool asked = starved && askForSettings();
  const std::string whileHung = asked ? waitForPendingHang() : std::string();
  hog.stop();
  ASSERT_TRUE(starved);
  ASSERT_TRUE(asked);
  ASSERT_FALSE(whileHung.empty()) << "a report while the hang lasts";
  EXPECT_TRUE(whileHung.starts_with("{\"type\":\"hang\",\"state\":\"starved\",")) << whileHung;

  // Kept apart from the hangs that count as problems.
  ASSERT_TRUE(session->waitUntil([&] { return diagnosticsFiles("starved-hang-").size() > starvedBefore; }, 60000ms));
  EXPECT_EQ(diagnosticsFiles("hang-").size(), hangsBefore);
}

TEST_F(ProgramLifeTest, AFifoAsTheConfigFileNeitherBlocksTheStartNorGetsLost) {
  std::filesystem::create_directories(configFile().parent_path());
  ASSERT_EQ(::mkfifo(configFile().c_str(), 0600), 0);
  auto started = run({}, "first.log");
  ASSERT_TRUE(started);
  program = std::make_unique<ChildProcess>(std::move(*started));
  ASSERT_TRUE(this->started());
  EXPECT_NE(readLog().find("is not a regular file"), std::string::npos);
  EXPECT_TRUE(std::filesystem::is_regular_file(configFile())) << "the templates are in place";
  bool kept = false;
  for (const auto& entry : std::filesystem::directory_iterator(configFile().parent_path()))
    kept |= entry.path().filename().string().starts_with("config.broken-") && entry.is_fifo();
  EXPECT_TRUE(kept);
}

TEST_F(ProgramLifeTest, AFiftyMegabyteBrokenConfigStillOpensTheSettingsWindow) {
  std::filesystem::create_directories(configFile().parent_path());
  std::ofstream(configFile()) << "{\"layouts\": \"";
  std::filesystem::resize_file(configFile(), 50 << 20);
  auto started = run({"--open-settings"}, "first.log");
  ASSERT_TRUE(started);
  program = std::make_unique<ChildProcess>(std::move(*started));
  auto settingsShown = [&] {
    for (const Window w : session->clientList()) {
      char* name = nullptr;
      const bool match = XFetchName(session->display(), w, &name) && name && std::string(name) == "Tilewick Settings";
      if (name) XFree(name);
      if (match) return true;
    }
    return false;
  };
  EXPECT_TRUE(session->waitUntil(settingsShown, 15000ms));
  EXPECT_TRUE(program->running());
  std::uintmax_t kept = 0;
  for (const auto& entry : std::filesystem::directory_iterator(configFile().parent_path()))
    if (entry.path().filename().string().starts_with("config.broken-")) kept = entry.file_size();
  EXPECT_EQ(kept, 50u << 20) << "every byte kept aside";
}

// The tests run as root, which reads any file: the program runs without the
// capabilities that override permissions, as a user's program would.
TEST_F(ProgramLifeTest, AnUnreadableConfigIsLeftWhereItIsAndTakenBackWhenItCanBeRead) {
  std::filesystem::create_directories(configFile().parent_path());
  quire::AppConfig users = quire::AppConfig::defaultConfig();
  users.layouts.resize(2);
  const std::string bytes = *users.encoded();
  std::ofstream(configFile()) << bytes;
  std::filesystem::permissions(configFile(), std::filesystem::perms::none);
  auto started = ChildProcess::spawn({{"setpriv", "--bounding-set", "-dac_override,-dac_read_search", "--",
                                       TILEWICK_PROGRAM},
                                      environment(), false, false, (home / "first.log").string(), -1});
  ASSERT_TRUE(started);
  program = std::make_unique<ChildProcess>(std::move(*started));
  ASSERT_TRUE(this->started());
  EXPECT_NE(readLog().find("(Permission denied). It was left as it is"), std::string::npos) << readLog();
  EXPECT_EQ(names(configFile().parent_path()), std::vector<std::string>{"config.json"});
  EXPECT_EQ(contents(configFile()), bytes);

  std::filesystem::permissions(configFile(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_TRUE(logged("Config reloaded from disk: 2 layouts"));
  EXPECT_EQ(contents(configFile()), bytes);
}

TEST_F(ProgramLifeTest, AStartSetsAsideAStateFileItCannotLoadAndRemovesWhatInterruptedSavesLeft) {
  const auto stateFolder = home / "state" / "Tilewick";
  std::filesystem::create_directories(stateFolder);
  std::filesystem::create_directories(configFile().parent_path());
  const std::string broken = "{\"arrangements\": {\"\xff\xfe\": ";
  std::ofstream(stateFolder / "state.json") << broken;
  std::ofstream(stateFolder / ".state.json.k9Xq2Z") << "half a state";
  std::ofstream(configFile().parent_path() / ".config.json.Ab3dE6") << "half a config";
  std::ofstream(configFile().parent_path() / ".config.last-good.json.Qw3rT5") << "half a last good one";
  std::ofstream(configFile().parent_path() / ".config.json.lock") << "not one of ours";
  auto started = run({}, "first.log");
  ASSERT_TRUE(started);
  program = std::make_unique<ChildProcess>(std::move(*started));
  ASSERT_TRUE(this->started());

  EXPECT_TRUE(logged("Display memory couldn't be loaded (Not valid JSON"));
  std::vector<std::string> kept;
  for (const auto& name : names(stateFolder))
    if (name.starts_with("state.broken-")) kept.push_back(name);
  ASSERT_EQ(kept.size(), 1u) << readLog();
  EXPECT_EQ(contents(stateFolder / kept[0]), broken);
  EXPECT_NE(readLog().find("state.json was kept as " + kept[0]), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(stateFolder / ".state.json.k9Xq2Z"));
  EXPECT_EQ(names(configFile().parent_path()),
            (std::vector<std::string>{".config.json.lock", "config.json", "config.last-good.json"}));
  EXPECT_NE(readLog().find("Removed 2 temporary file(s) of interrupted config saves"), std::string::npos);
  EXPECT_NE(readLog().find("Removed 1 temporary file(s) of interrupted state saves"), std::string::npos);
}

TEST_F(ProgramLifeTest, AFiftyMegabytePreferencesFileIsLeftAloneAndTheProgramStarts) {
  const auto preferences = home / "config" / "Tilewick.conf";
  std::filesystem::create_directories(preferences.parent_path());
  std::ofstream(preferences) << "[General]\nconfigInSyncedFolder=";
  std::filesystem::resize_file(preferences, 50 << 20);
  auto started = run({}, "first.log");
  ASSERT_TRUE(started);
  program = std::make_unique<ChildProcess>(std::move(*started));
  ASSERT_TRUE(this->started());
  EXPECT_NE(readLog().find("Tilewick.conf can't be used (" + preferences.string() + " is larger than 1 MB)"),
            std::string::npos)
      << readLog().substr(0, 2000);
  EXPECT_EQ(std::filesystem::file_size(preferences), 50u << 20);
}

TEST_F(ProgramLifeTest, AStartWithoutARuntimeFolderPrintsNothingAboutIt) {
  runtimeDir.clear();  // an empty XDG_RUNTIME_DIR counts as unset
  auto started = run({"--open-settings"}, "first.log");
  ASSERT_TRUE(started);
  program = std::make_unique<ChildProcess>(std::move(*started));
  ASSERT_TRUE(this->started());
  ASSERT_TRUE(session->waitUntil([&] { return !windowsWithTitle("Tilewick Settings").empty(); }, 15000ms));
  EXPECT_EQ(readLog().find("XDG_RUNTIME_DIR"), std::string::npos) << readLog();
}

}  // namespace
}  // namespace tilewick::x11test
