/*
 * Checks the text of an autostart entry and the class that keeps it on disk. The plain entry tests
 * pass program paths through autostartEntry, which builds the text, and autostartProgram, which
 * reads the program back out of it. The folder tests point an XdgAutostartLoginItem at a scratch
 * folder and compare status() with the file that setEnabled() or the test itself left there. The
 * tests of forThisProgram() depend on the environment and on the name of the running test binary,
 * so the variable they change is put back afterwards.
 */
#include "platform/linux/xdg_autostart_login_item.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace tilewick {
namespace {

namespace fs = std::filesystem;
using Status = LoginItem::Status;

// Gives each test a scratch folder of its own, removed again when the test ends.
class AutostartFolder : public ::testing::Test {
 protected:
  // The process id keeps parallel runs apart and the test's name keeps tests of one run apart. The
  // folder is emptied first because process ids are reused and a run that was cut short may have
  // left files behind.
  AutostartFolder()
      : root(fs::temp_directory_path() /
             ("tilewick-autostart-" + std::to_string(::getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
    fs::remove_all(root);
    fs::create_directories(root);
  }
  ~AutostartFolder() override {
    // The error_code overloads don't throw, so a failed cleanup can't end the process from inside
    // a destructor. Owner access to root is given back first, since removing its contents needs
    // write permission.
    std::error_code ec;
    fs::permissions(root, fs::perms::owner_all, ec);
    fs::remove_all(root, ec);
  }
  void write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    // The unnamed stream is closed at the end of the statement, so the text is in the file before
    // the caller goes on.
    std::ofstream(path) << text;
  }
  // A file that can't be opened reads as an empty string.
  static std::string read(const fs::path& path) {
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
  }
  fs::path root;
};

TEST(AutostartEntry, OpensTheProgramItWasWrittenFor) {
  // Exec gives spaces, quotes, dollar signs, backticks, backslashes and percent signs a meaning of
  // their own. Each path must survive being escaped on writing and unescaped on reading.
  const char* paths[] = {
      "/opt/tilewick/bin/tilewick",
      "/home/me/My Apps/tilewick",
      "/home/me/odd \"quoted\" $HOME `x` back\\slash/tilewick",
      "/home/me/100%/tilewick",
      "/home/me/Ünïcödé/tilewick",
  };
  for (const char* path : paths) {
    const auto entry = autostartEntry(path);
    ASSERT_TRUE(entry) << path;
    // With position 0, rfind can match only at the very start, so this is a starts-with check.
    EXPECT_EQ(entry->rfind("[Desktop Entry]\n", 0), 0u);
    EXPECT_EQ(autostartProgram(*entry), path);
  }
  // The whole text is compared, so the order of the keys and the final line break count too.
  EXPECT_EQ(*autostartEntry("/opt/t"),
            "[Desktop Entry]\nType=Application\nName=Tilewick\nExec=\"/opt/t\"\nTerminal=false\n"
            "X-GNOME-Autostart-enabled=true\n");
  // A line break would end the Exec line and start a key of the path's choosing.
  EXPECT_FALSE(autostartEntry("/tmp/x\nHidden=true"));
  EXPECT_FALSE(autostartEntry("/tmp/tab\there"));
  EXPECT_FALSE(autostartEntry(""));
}

TEST(AutostartEntry, ReadsTheProgramOfEntriesWrittenByOthers) {
  struct Case {
    const char* entry;
    std::optional<std::string> program;
  };
  // Only the first word of Exec is the program: --open-settings and %u are left out. An empty
  // result covers entries that are hidden or disabled, have no Exec in the right group, or leave a
  // quote open.
  const Case cases[] = {
      {"[Desktop Entry]\nExec=/usr/bin/tilewick --open-settings\n", "/usr/bin/tilewick"},
      {"[Desktop Entry]\nExec = \"/a b/tilewick\" %u\n", "/a b/tilewick"},
      {"[Desktop Entry]\nExec=\"/a\\sb\"\n", "/a b"},  // \s is a space, inside quotes
      {"[Desktop Entry]\nExec=/usr/bin/tilewick\nHidden=true\n", std::nullopt},
      {"[Desktop Entry]\nExec=/usr/bin/tilewick\nX-GNOME-Autostart-enabled=false\n", std::nullopt},
      {"[Desktop Entry]\nName=Tilewick\n", std::nullopt},
      {"[Other Group]\nExec=/usr/bin/tilewick\n", std::nullopt},
      {"[Desktop Entry]\nExec=\"/unterminated\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(autostartProgram(c.entry), c.program) << c.entry;
}

TEST_F(AutostartFolder, RegisteringWritesTheEntryAndUnregisteringRemovesIt) {
  XdgAutostartLoginItem item(root / "config" / "autostart", "/opt/tilewick/bin/tilewick");
  // Neither the folder nor its parent exists yet, and asking for the status must cope with that.
  EXPECT_EQ(item.status(), Status::notRegistered);
  EXPECT_EQ(item.programPath(), "/opt/tilewick/bin/tilewick");

  EXPECT_EQ(item.setEnabled(true), std::nullopt);  // the folder is made
  EXPECT_EQ(item.entryPath(), root / "config" / "autostart" / "tilewick.desktop");
  EXPECT_EQ(read(item.entryPath()), *autostartEntry("/opt/tilewick/bin/tilewick"));
  EXPECT_EQ(item.status(), Status::enabled);
  // Exactly one file in the folder: no temporary file may stay beside the entry.
  EXPECT_EQ(std::distance(fs::directory_iterator(root / "config" / "autostart"), fs::directory_iterator()), 1);

  EXPECT_EQ(item.setEnabled(false), std::nullopt);
  EXPECT_FALSE(fs::exists(item.entryPath()));
  EXPECT_EQ(item.status(), Status::notRegistered);
  EXPECT_EQ(item.setEnabled(false), std::nullopt);  // nothing there: still fine
}

TEST_F(AutostartFolder, AnEntryForAnotherCopyOrSwitchedOffIsNotThisProgramsAndIsReplaced) {
  XdgAutostartLoginItem item(root, "/opt/tilewick/bin/tilewick");
  for (const char* text : {"[Desktop Entry]\nExec=/usr/bin/tilewick\n",
                           "[Desktop Entry]\nExec=/opt/tilewick/bin/tilewick\nHidden=true\n"}) {
    // The first text names another program. The second names this one but hides it, so comparing
    // paths alone would wrongly report it as enabled.
    write(item.entryPath(), text);
    EXPECT_EQ(item.status(), Status::notRegistered) << text;
  }
  // The hidden entry from the last round is still on disk and has to be overwritten.
  EXPECT_EQ(item.setEnabled(true), std::nullopt);
  EXPECT_EQ(item.status(), Status::enabled);
}

// A pipe would block the reader for ever, a huge file would hold it up.
TEST_F(AutostartFolder, OnlyASmallRegularFileIsReadAsTheEntry) {
  XdgAutostartLoginItem item(root, "/opt/tilewick/bin/tilewick");
  ASSERT_EQ(::mkfifo(item.entryPath().c_str(), 0600), 0);
  EXPECT_EQ(item.status(), Status::notRegistered);
  // The pipe must go before the next write, because opening it for writing would wait for a
  // reader.
  fs::remove(item.entryPath());
  // The entry itself is valid and the padding is a comment line, so only the size, just over 64
  // KiB, can be the reason to turn it down.
  write(item.entryPath(), *autostartEntry("/opt/tilewick/bin/tilewick") + "#" + std::string(64 * 1024, 'x') + "\n");
  EXPECT_EQ(item.status(), Status::notRegistered);
  EXPECT_EQ(item.setEnabled(true), std::nullopt);
  EXPECT_EQ(item.status(), Status::enabled);
}

TEST_F(AutostartFolder, FailuresComeBackAsTheSystemsDescription) {
  // A file where the folder should be.
  write(root / "config", "not a folder");
  XdgAutostartLoginItem blocked(root / "config" / "autostart", "/opt/tilewick/bin/tilewick");
  const auto failure = blocked.setEnabled(true);
  ASSERT_TRUE(failure);
  // Only some text is required here; which error the system reports is left open.
  EXPECT_FALSE(failure->empty());
  EXPECT_EQ(blocked.status(), Status::notRegistered);

  XdgAutostartLoginItem badPath(root, "/tmp/x\nHidden=true");
  EXPECT_EQ(badPath.setEnabled(true), "The program's path can't be written into an autostart entry.");
  // The path is refused before anything reaches the disk.
  EXPECT_FALSE(fs::exists(badPath.entryPath()));

  if (::geteuid() != 0) {  // root writes anywhere
    XdgAutostartLoginItem readOnly(root / "ro", "/opt/tilewick/bin/tilewick");
    fs::create_directories(root / "ro");
    // Without write permission the folder can be listed and entered, but no file can be created in
    // it.
    fs::permissions(root / "ro", fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_EQ(readOnly.setEnabled(true), "Permission denied");
    fs::permissions(root / "ro", fs::perms::owner_all);
  }
}

TEST(AutostartLocation, FollowsXdgConfigHomeElseHome) {
  const char* savedXdg = std::getenv("XDG_CONFIG_HOME");
  // Copied, because the pointer from getenv may no longer be valid once setenv has changed the
  // variable.
  const std::string saved = savedXdg ? savedXdg : "";
  ::setenv("XDG_CONFIG_HOME", "/custom/config", 1);
  EXPECT_EQ(XdgAutostartLoginItem::forThisProgram()->entryPath(), "/custom/config/autostart/tilewick.desktop");
  ::setenv("XDG_CONFIG_HOME", "relative/ignored", 1);
  // A relative value must be ignored, which leaves .config under the home folder. Without a usable
  // HOME there is nothing to compare with.
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] != '\0') {
    EXPECT_EQ(XdgAutostartLoginItem::forThisProgram()->entryPath(),
              fs::path(home) / ".config" / "autostart" / "tilewick.desktop");
  }
  // Without an argument the program is the running executable, here the test binary. Renaming that
  // build target breaks this check and those in the next test.
  EXPECT_EQ(fs::path(XdgAutostartLoginItem::forThisProgram()->programPath()).filename(), "linux_tests");
  // Unset and empty are different states, so a variable that wasn't set is removed rather than set
  // to an empty string.
  if (savedXdg) {
    ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  } else {
    ::unsetenv("XDG_CONFIG_HOME");
  }
}

TEST_F(AutostartFolder, TheInstalledProgramIsPreferredWhenItIsThere) {
  const fs::path installed = root / "bin" / "tilewick";
  const fs::path notExecutable = root / "bin" / "plain";
  write(installed, "#!/bin/sh\n");
  // A file made through a stream has no execute permission, so it is granted here.
  fs::permissions(installed, fs::perms::owner_all);
  // Exists and is a regular file, so only its missing execute permission can rule it out.
  write(notExecutable, "");
  fs::permissions(notExecutable, fs::perms::owner_read);
  struct Case {
    fs::path installed;
    bool chosen;
  };
  // The given path wins only if it is absolute and names an executable regular file. A folder
  // needs its own case because folders carry execute bits as well.
  const Case cases[] = {
      {installed, true},
      {root / "bin" / "missing", false},
      {root / "bin", false},  // a folder
      {"bin/tilewick", false},
      {{}, false},
  };
  for (const auto& c : cases) {
    const std::string program = XdgAutostartLoginItem::forThisProgram(c.installed)->programPath();
    if (c.chosen) {
      EXPECT_EQ(program, c.installed.string());
    } else {
      EXPECT_EQ(fs::path(program).filename(), "linux_tests") << c.installed;
    }
  }
  if (::geteuid() != 0) {  // root may run anything
    EXPECT_EQ(fs::path(XdgAutostartLoginItem::forThisProgram(notExecutable)->programPath()).filename(), "linux_tests");
  }
}

}  // namespace
}  // namespace tilewick
