// The real program's answers to --help, --version, a wrong argument and a
// missing or unreachable display: what it prints, its exit status, and that none starts Qt.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>

#include "x11/harness/child_process.hpp"
#include "tests/file_text.hpp"

namespace tilewick::x11test {
namespace {

using namespace std::chrono_literals;

struct Outcome {
  int status = -1;
  std::string out, err;
  std::vector<std::string> keptFiles;  // what it left in its state folder
};

// Runs the program with no display reachable and no bus: whatever it does
// must come before it would need either.
Outcome runTilewick(const std::vector<std::string>& args, const std::string& display = ":9999") {
  const auto dir = std::filesystem::temp_directory_path() / ("tilewick-cli-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string errPath = (dir / "err").string();
  std::vector<std::string> argv = {TILEWICK_PROGRAM};
  argv.insert(argv.end(), args.begin(), args.end());
  auto child = ChildProcess::spawn({argv,
                                    {{"DISPLAY", display},
                                     {"HOME", dir.string()},
                                     {"XDG_CONFIG_HOME", (dir / "config").string()},
                                     {"XDG_STATE_HOME", (dir / "state").string()},
                                     {"WAYLAND_DISPLAY", ""},
                                     {"XDG_SESSION_TYPE", "x11"},
                                     {"QT_QPA_PLATFORM", "xcb"},
                                     {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent"}},
                                    false,
                                    true,
                                    errPath,
                                    -1});
  Outcome o;
  if (!child) return o;
  while (auto line = child->readLine(20000ms)) o.out += *line + "\n";
  o.status = child->waitExit(20000ms).value_or(-1);
  o.err = testing::fileText(errPath);
  // A crash report would wait here for the next start.
  if (std::filesystem::exists(dir / "state")) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir / "state"))
      if (entry.is_regular_file()) o.keptFiles.push_back(entry.path().filename().string());
  }
  std::filesystem::remove_all(dir);
  return o;
}

TEST(CommandLineProgramTest, HelpAndVersionPrintAndExitZero) {
  const Outcome help = runTilewick({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("Usage: tilewick"), std::string::npos);
  EXPECT_NE(help.out.find("--open-settings"), std::string::npos);
  EXPECT_NE(help.out.find("tilewick://snap/ZONE"), std::string::npos);

  const Outcome version = runTilewick({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("tilewick ", 0), 0u) << version.out;
  // The build it came from: a commit or a package version, never unknown.
  EXPECT_NE(version.out.find(" ("), std::string::npos) << version.out;
  EXPECT_EQ(version.out.find("(?)"), std::string::npos) << version.out;
  EXPECT_EQ(version.err, "");
}

// The build identifier the version carries: a packager's, else the sources'
// git commit, else (sources from a tarball) the project version.
TEST(CommandLineProgramTest, TheBuildIdentifierIsThePackagersElseTheCommitElseTheVersion) {
  const auto dir = std::filesystem::temp_directory_path() / ("tilewick-build-id-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir / "tarball");
  // Unpacked inside some other repository: that repository's commit is not the build's.
  std::filesystem::create_directories(dir / "repository" / "tarball");
  const std::string repository = (dir / "repository").string();
  for (const std::vector<std::string>& git :
       {std::vector<std::string>{"git", "init", "-q", repository},
        std::vector<std::string>{"git", "-C", repository, "-c", "user.name=t", "-c", "user.email=t@example.org",
                                 "commit", "-q", "--allow-empty", "-m", "other"}}) {
    auto run = ChildProcess::spawn({git, {}, false, false, (dir / "git.log").string(), -1});
    ASSERT_TRUE(run);
    ASSERT_EQ(run->waitExit(30000ms), 0);
  }
  const bool sourcesInGit = std::filesystem::exists(std::filesystem::path(TILEWICK_SOURCE_DIR) / ".git");
  struct Case {
    std::string fixed, sources, wanted;
  };
  const Case cases[] = {
      {"", (dir / "tarball").string(), "9.8.7"},
      {"", (dir / "repository" / "tarball").string(), "9.8.7"},
      {"42-1", TILEWICK_SOURCE_DIR, "42-1"},
      {"", TILEWICK_SOURCE_DIR, sourcesInGit ? "git " : "9.8.7"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sources + " " + c.fixed);
    const std::string header = (dir / "build_id.hpp").string();
    auto child = ChildProcess::spawn({{TILEWICK_CMAKE, "-DFIXED=" + c.fixed, "-DFALLBACK=9.8.7", "-DSOURCE_DIR=" + c.sources,
                                       "-DOUTPUT=" + header, "-P",
                                       std::string(TILEWICK_SOURCE_DIR) + "/cmake/build_id.cmake"},
                                      {},
                                      false,
                                      false,
                                      (dir / "cmake.log").string(),
                                      -1});
    ASSERT_TRUE(child);
    ASSERT_EQ(child->waitExit(30000ms), 0);
    const std::string text = testing::fileText(header);
    EXPECT_EQ(text.rfind("#define TILEWICK_BUILD_ID \"" + c.wanted, 0), 0u) << text;
    std::filesystem::remove(header);
  }
  std::filesystem::remove_all(dir);
}

TEST(CommandLineProgramTest, WrongArgumentsAndNoDisplayExitTwoWithOneLine) {
  struct Case {
    std::vector<std::string> args;
    std::string display;
    std::string message;
  };
  const Case cases[] = {
      {{"--bogus"}, ":9999", "tilewick: unknown option '--bogus' (see tilewick --help)\n"},
      {{"tilewick://snap/1", "snap"}, ":9999", "tilewick: 'snap' is neither an option nor a URL (see tilewick --help)\n"},
      {{"tilewick://snap/1"}, "", "tilewick: no X display: Tilewick runs in an X11 session; DISPLAY is not set\n"},
      // A display nobody serves is told like a missing one: no abort, no crash report.
      {{}, ":9998", "tilewick: no X display: nothing answers at DISPLAY=:9998; Tilewick runs in an X11 session\n"},
      {{"tilewick://snap/1"}, "/nonexistent/socket:0",
       "tilewick: no X display: nothing answers at DISPLAY=/nonexistent/socket:0; Tilewick runs in an X11 "
       "session\n"},
  };
  for (const auto& c : cases) {
    const Outcome o = runTilewick(c.args, c.display);
    EXPECT_EQ(o.status, 2) << c.message;
    EXPECT_EQ(o.err, c.message);
    EXPECT_EQ(o.out, "");
    EXPECT_TRUE(o.keptFiles.empty()) << ::testing::PrintToString(o.keptFiles);
  }
}

}  // namespace
}  // namespace tilewick::x11test
