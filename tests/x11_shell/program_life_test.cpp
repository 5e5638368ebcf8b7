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
    return testing::fileText(path);
  }
  bool started() {
    return session->waitUntil([&] { return readLog().find("Services started") != std::string::npos; }, 15000ms);
  }
};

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
