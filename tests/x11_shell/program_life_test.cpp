// The real program's life on a private X server: termination signals, a crash
// while starting, and config files that would block or exhaust a careless start.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/app_config.hpp"
#include "x11_shell/program_fixture.hpp"

namespace tilewick::x11test {
namespace {

using namespace std::chrono_literals;

class ProgramLifeTest : public ProgramTest {
 protected:
  std::filesystem::path diagnostics() const { return home / "state" / "Tilewick" / "Diagnostics"; }
  std::filesystem::path configFile() const { return home / "config" / "Tilewick" / "config.json"; }

  // The hidden per-process crash files, and the saved reports, in the Diagnostics folder.
  std::vector<std::filesystem::path> diagnosticsFiles(bool pending) const {
    std::vector<std::filesystem::path> out;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(diagnostics(), ec)) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with(".crash-") == pending && (pending || name.ends_with(".json"))) out.push_back(entry.path());
    }
    return out;
  }
  static std::string contents(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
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
    EXPECT_TRUE(diagnosticsFiles(true).empty());
    program.reset();
    std::filesystem::remove(home / "first.log");
  }
}

TEST_F(ProgramLifeTest, ACrashWhileStartingIsReportedByTheNextStart) {
  auto started = run({}, "first.log");
  ASSERT_TRUE(started);
  program = std::make_unique<ChildProcess>(std::move(*started));
  // The crash handler is in place before the program has done anything else.
  ASSERT_TRUE(session->waitUntil([&] { return !diagnosticsFiles(true).empty(); }, 15000ms));
  ::kill(program->pid(), SIGSEGV);
  EXPECT_EQ(program->waitExit(15000ms), 128 + SIGSEGV);
  const auto pending = diagnosticsFiles(true);
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_NE(contents(pending[0]).find("\"signalName\":\"SIGSEGV\""), std::string::npos);
  program.reset();

  started = run({}, "second.log");
  ASSERT_TRUE(started);
  program = std::make_unique<ChildProcess>(std::move(*started));
  ASSERT_TRUE(session->waitUntil([&] { return readLog().find("Saved a crash or hang report") != std::string::npos; },
                                 15000ms));
  const auto reports = diagnosticsFiles(false);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(contents(reports[0]).find("\"signalName\":\"SIGSEGV\""), std::string::npos);
  EXPECT_EQ(diagnosticsFiles(true).size(), 1u) << "only the running program's own";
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
  EXPECT_EQ(names(configFile().parent_path()), (std::vector<std::string>{".config.json.lock", "config.json"}));
  EXPECT_NE(readLog().find("Removed 1 temporary file(s) of interrupted config saves"), std::string::npos);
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

}  // namespace
}  // namespace tilewick::x11test
