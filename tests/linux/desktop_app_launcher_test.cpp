/*
 * Checks that an application id leads to the right desktop entry file and that opening this file
 * runs its command or reports why it could not. The fixture lays out a home and a system data
 * folder under the temporary folder; location() searches them, and its result is passed to open(),
 * whose completion arrives on another thread. Launched commands leave marker files, since the
 * launch tool may finish before the command does. The tests that launch need gio on the machine.
 */
#include "platform/linux/desktop_app_launcher.hpp"
#include "file_text.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>

namespace tilewick {
namespace {

namespace fs = std::filesystem;

TEST(DesktopAppLauncher, OnlyWellFormedAppIdsAreLookedUp) {
  for (const char* id : {"org.gnome.Nautilus", "firefox-esr", "a_b+c", "7zip", "-leading-dash"}) {
    EXPECT_TRUE(isWellFormedAppId(id)) << id;
  }
  // These would change the meaning of a path or a command line, or fall outside the plain ASCII
  // set: separators, spaces, shell characters, a newline, and the two UTF-8 bytes of an accented
  // letter.
  for (const char* id : {"", "a b", "../etc/passwd", "app;rm -rf ~", "$(id)", "app\n", "caf\xC3\xA9", "a/b"}) {
    EXPECT_FALSE(isWellFormedAppId(id)) << id;
  }
}

class LauncherFiles : public ::testing::Test {
 protected:
  LauncherFiles() {
    // The process id keeps test programs running at the same time apart; the removal below clears
    // what an earlier process with the same id may have left.
    root = fs::temp_directory_path() / ("tilewick-launcher-" + std::to_string(::getpid()));
    fs::remove_all(root);
    write(root / "home/applications/org.example.Editor.desktop", "[Desktop Entry]\nName=Editor\nExec=true\n");
    write(root / "system/applications/org.example.Editor.desktop", "[Desktop Entry]\nName=Old\nExec=true\n");
    write(root / "system/applications/vendor/tool.desktop", "[Desktop Entry]\nName=Tool\nExec=true\n");
    write(root / "system/applications/gone.desktop", "[Desktop Entry]\nName=Gone\nHidden=true\n");
    // The command's one effect is the file "ran" in the root, which shows that the entry was
    // really executed.
    write(root / "home/applications/marker.desktop",
          "[Desktop Entry]\nType=Application\nName=Marker\nExec=touch " + (root / "ran").string() + "\n");
  }
  ~LauncherFiles() override { fs::remove_all(root); }

  static void write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    // The stream is a temporary, so the file is flushed and closed when this statement ends and
    // can be read at once.
    std::ofstream(path) << text;
  }
  DesktopAppLauncher launcher(std::string program = "gio") {
    // The home folder comes first in the list, which is what lets its Editor entry hide the system
    // one.
    return DesktopAppLauncher({(root / "home").string(), (root / "system").string()}, std::move(program));
  }
  // Waits for the completion, which comes from another thread.
  static std::optional<std::string> openAndWait(DesktopAppLauncher& l, const std::string& location) {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    std::optional<std::string> error;
    // The callback refers to locals of this function, which must not return before it is done.
    // Notifying under the lock ensures this: the waiter needs the same lock to leave wait().
    l.open(location, [&](std::optional<std::string> e) {
      std::lock_guard lock(m);
      error = std::move(e);
      done = true;
      cv.notify_all();
    });
    std::unique_lock lock(m);
    // The predicate also covers a completion that came before the wait began.
    cv.wait(lock, [&] { return done; });
    return error;
  }

  fs::path root;
};

TEST_F(LauncherFiles, LocationIsTheDesktopEntryOfTheId) {
  auto l = launcher();
  struct Case {
    const char* id;
    std::optional<fs::path> path;
  };
  // A dash in an id can stand for a subfolder, so vendor-tool finds vendor/tool.desktop, while an
  // id with a slash is refused even where such a file exists.
  const std::vector<Case> cases = {
      {"org.example.Editor", root / "home/applications/org.example.Editor.desktop"},  // earlier folder wins
      {"vendor-tool", root / "system/applications/vendor/tool.desktop"},
      {"gone", std::nullopt},
      {"unknown", std::nullopt},
      {"../applications/gone", std::nullopt},
      {"vendor/tool", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    auto found = l.location(c.id);
    if (c.path) {
      ASSERT_TRUE(found);
      EXPECT_EQ(fs::path(*found), *c.path);
    } else {
      EXPECT_FALSE(found);
    }
  }
}

TEST_F(LauncherFiles, OpenRunsTheEntryAndReportsFailures) {
  auto l = launcher();
  auto location = l.location("marker");
  ASSERT_TRUE(location);
  EXPECT_EQ(openAndWait(l, *location), std::nullopt);
  // gio runs the entry's command after it has exited: wait for the marker.
  for (int i = 0; i < 500 && !fs::exists(root / "ran"); ++i) usleep(10'000);
  // The loop above gives the command up to 500 x 10 ms, about 5 s, before this counts as a
  // failure.
  EXPECT_TRUE(fs::exists(root / "ran"));

  auto missing = openAndWait(l, (root / "nothing.desktop").string());
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->rfind("gio launch exited with status ", 0), 0u) << *missing;

  auto noTool = launcher("tilewick-no-such-program");
  auto notRun = openAndWait(noTool, *location);
  ASSERT_TRUE(notRun);
  EXPECT_EQ(*notRun, "couldn't run tilewick-no-such-program: No such file or directory");
}

// The program's own output is its log: what a launched app writes goes to
// the journal under its own name, or, as here without a journal, nowhere.
TEST_F(LauncherFiles, ALaunchedAppWritesNothingIntoTheProgramsOutput) {
  // The command writes to both streams before it touches its marker, so once the marker exists the
  // output has already gone wherever it goes.
  write(root / "home/applications/noisy.desktop",
        "[Desktop Entry]\nType=Application\nName=Noisy\nExec=sh -c \"echo noisy-out; echo noisy-err >&2; touch " +
            (root / "noisy-ran").string() + "\"\n");
  auto l = launcher();
  auto location = l.location("noisy");
  ASSERT_TRUE(location);
  const fs::path captured = root / "captured";
  // Text still buffered would otherwise be written after the switch and end up in the captured
  // file.
  std::fflush(stdout);
  std::fflush(stderr);
  const int savedOut = ::dup(STDOUT_FILENO), savedErr = ::dup(STDERR_FILENO);
  // Close-on-exec applies to this descriptor alone. The copies dup2 makes on 1 and 2 don't carry
  // the flag, so a child could inherit them, which is the case under test.
  const int file = ::open(captured.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(file, 0);
  ::dup2(file, STDOUT_FILENO);
  ::dup2(file, STDERR_FILENO);
  ::close(file);
  // The result is kept and checked after the streams are restored, so that a failure message
  // reaches the real output and not the captured file.
  const auto error = openAndWait(l, *location);
  for (int i = 0; i < 500 && !fs::exists(root / "noisy-ran"); ++i) usleep(10'000);
  ::dup2(savedOut, STDOUT_FILENO);
  ::dup2(savedErr, STDERR_FILENO);
  ::close(savedOut);
  ::close(savedErr);
  EXPECT_EQ(error, std::nullopt);
  ASSERT_TRUE(fs::exists(root / "noisy-ran"));
  const std::string output = tilewick::testing::fileText(captured);
  EXPECT_EQ(output.find("noisy-"), std::string::npos) << output;
}

}  // namespace
}  // namespace tilewick
