/*
 * Runs the Linux file, watch, settings and folder-path code against real files and checks what is
 * left afterwards. Each fixture test gets its own temporary folder and file system object. Watch
 * callbacks arrive through Qt's event loop, so those checks have to pump it first. The settings
 * tests put an unusable file or a full disk in the way, let QtUserDefaults report a problem, and
 * then check both the values it gives back and the file. The folder-path test touches no disk, as
 * it feeds in its own environment.
 */
#include "platform/linux/qt_file_system.hpp"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <sys/stat.h>
#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/linux/linux_user_folders.hpp"
#include "platform/linux/qt_user_defaults.hpp"
#include "snapping/recording_logger.hpp"
#include "tests/file_text.hpp"
#include "tests/linux/file_faults.hpp"
#include "visuals/qt_app.hpp"

namespace tilewick {
namespace {

// The one application object of the test program; file watching needs no more.
QCoreApplication& app() { return testing::qtApp(); }

// Runs the event loop until the flag is set or a generous limit passes.
bool waitFor(const bool& flag) {
  // The flag is taken by reference because a callback run inside processEvents changes it while
  // this loop is going. Returning the flag itself makes a timeout come back as false.
  QDeadlineTimer deadline(5000);
  while (!flag && !deadline.hasExpired()) app().processEvents(QEventLoop::AllEvents, 50);
  return flag;
}

class QtFileSystemTest : public ::testing::Test {
 protected:
  QtFileSystemTest() { app(); }
  std::string path(const std::string& name) const { return dir.path().toStdString() + "/" + name; }

  // Declared before files, so it is destroyed after it and the folder outlives the object that may
  // be watching it.
  QTemporaryDir dir;
  QtFileSystem files;
};

// writeAtomically and moveAside hand back an error when they fail, so ASSERT_FALSE on them means
// success; createFolder is the other way round.
TEST_F(QtFileSystemTest, WritesReadsAndNeverMovesOverAnExistingFile) {
  const std::string file = path("a/b/config.json");
  EXPECT_FALSE(files.read(file).ok());
  EXPECT_TRUE(files.writeAtomically(file, "x").has_value()) << "no folder yet";
  ASSERT_TRUE(files.createFolder(path("a/b")));
  ASSERT_FALSE(files.writeAtomically(file, "first"));
  ASSERT_FALSE(files.writeAtomically(file, "second"));
  EXPECT_EQ(files.read(file).value(), "second");

  ASSERT_FALSE(files.writeAtomically(path("a/b/kept.json"), "older"));
  // The target name is taken, so the move must fail and leave both files with their own text.
  const auto refused = files.moveAside(file, path("a/b/kept.json"));
  ASSERT_TRUE(refused);
  EXPECT_FALSE(refused->description.empty());
  EXPECT_EQ(files.read(path("a/b/kept.json")).value(), "older");
  EXPECT_EQ(files.read(file).value(), "second");

  ASSERT_FALSE(files.moveAside(file, path("a/b/kept-2.json")));
  EXPECT_FALSE(files.exists(file));
  EXPECT_EQ(files.read(path("a/b/kept-2.json")).value(), "second");
}

TEST_F(QtFileSystemTest, WatchesAFileAndItsFolderSeparately) {
  const std::string file = path("config.json");
  EXPECT_FALSE(files.watchFile(file, [] {})) << "a missing file cannot be watched";
  EXPECT_FALSE(files.watchFolder(path("missing"), [] {}));
  bool folderEvent = false;
  // Set before config.json exists, so that its creation is the change the folder watch must
  // report.
  const auto folderWatch = files.watchFolder(dir.path().toStdString(), [&] { folderEvent = true; });
  ASSERT_TRUE(folderWatch);
  ASSERT_FALSE(files.writeAtomically(file, "one"));
  EXPECT_TRUE(waitFor(folderEvent));

  bool fileEvent = false;
  const auto fileWatch = files.watchFile(file, [&] { fileEvent = true; });
  ASSERT_TRUE(fileWatch);
  // Appending changes the file in place and adds no name to the folder, so this is the file
  // watch's event to catch.
  std::ofstream(file, std::ios::app) << " more";
  EXPECT_TRUE(waitFor(fileEvent));

  files.stopWatching(*fileWatch);
  files.stopWatching(*folderWatch);
  fileEvent = folderEvent = false;
  std::ofstream(file, std::ios::app) << " again";
  app().processEvents(QEventLoop::AllEvents, 200);
  EXPECT_FALSE(fileEvent);
  EXPECT_FALSE(folderEvent);
}

TEST_F(QtFileSystemTest, UserDefaultsKeepBoolsAndTexts) {
  const std::string ini = path("Tilewick.conf");
  {
    QtUserDefaults defaults(ini);
    EXPECT_FALSE(defaults.boolValue("configInSyncedFolder"));
    defaults.setBool("configInSyncedFolder", true);
    defaults.setString("syncedFolder", "/data/My Share");
  }
  // The first object is gone by now, so these values can only have come from the file.
  QtUserDefaults reread(ini);
  EXPECT_EQ(reread.boolValue("configInSyncedFolder"), true);
  EXPECT_EQ(reread.stringValue("syncedFolder"), "/data/My Share");
  EXPECT_FALSE(reread.boolValue("syncedFolder")) << "a path is not a bool";
}

// A pipe where the file should be would block the reader for ever.
TEST_F(QtFileSystemTest, UserDefaultsLeaveWhatIsNoFileAlone) {
  const std::string pipe = path("Tilewick.conf");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  QtUserDefaults defaults(pipe);
  ASSERT_TRUE(defaults.problem());
  EXPECT_NE(defaults.problem()->find("not a regular file"), std::string::npos);
  EXPECT_FALSE(defaults.boolValue("configInSyncedFolder"));
  defaults.setBool("configInSyncedFolder", true);
  defaults.setString("syncedFolder", "/data/My Share");
  EXPECT_EQ(defaults.boolValue("configInSyncedFolder"), true);
  EXPECT_EQ(defaults.stringValue("syncedFolder"), "/data/My Share");
  // A save that renamed a new file over this path would turn the pipe into a regular file, which
  // the type check would show.
  struct stat info {};
  ASSERT_EQ(::stat(pipe.c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode)) << "left as it was";
}

TEST_F(QtFileSystemTest, UserDefaultsLeaveAFileTheyCannotUseAsItIs) {
  struct Case {
    const char* name;
    std::function<void(const std::string& ini)> make;
    const char* reason;
  };
  // Each file is refused for a reason of its own: the brackets come to 200 << 10 = 204,800 bytes,
  // under the 1 MB limit, so they get as far as the format check.
  const Case cases[] = {
      {"50 MB",
       [](const std::string& ini) {
         std::ofstream(ini) << "[General]\nsyncedFolder=";
         // 50 << 20 is 52,428,800 bytes. The text before the padding is an ordinary setting, so
         // the size is what the refusal must name.
         std::filesystem::resize_file(ini, 50 << 20);
       },
       "is larger than 1 MB"},
      {"unreadable",
       [](const std::string& ini) {
         std::ofstream(ini) << "[General]\nsyncedFolder=/data\n";
         std::filesystem::permissions(ini, std::filesystem::perms::none);
       },
       "Permission denied"},
      {"200 KB of brackets", [](const std::string& ini) { std::ofstream(ini) << std::string(200 << 10, '['); },
       "not in the INI format"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string ini = path(std::string(c.name) + ".conf");
    c.make(ini);
    const std::string before = testing::fileText(ini);
    {
      // Root ignores permission bits, so the unreadable case needs this guard alive while the
      // defaults open the file.
      faults::WithoutPermissionOverride asAUser;
      QtUserDefaults defaults(ini);
      ASSERT_TRUE(defaults.problem());
      EXPECT_NE(defaults.problem()->find(c.reason), std::string::npos) << *defaults.problem();
      defaults.setString("syncedFolder", "/elsewhere");
      EXPECT_EQ(defaults.stringValue("syncedFolder"), "/elsewhere") << "kept in memory";
    }
    EXPECT_EQ(testing::fileText(ini), before) << "never written over";
  }
}

TEST_F(QtFileSystemTest, AFailedUserDefaultsSaveIsLoggedOnceAndEndsWithOneThatWorks) {
  faults::SmallFileSystem disk(path("disk"));
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
  const std::string ini = (disk.folder() / "Tilewick.conf").string();
  RecordingLogger logger;
  QtUserDefaults defaults(ini, &logger);
  defaults.setBool("configInSyncedFolder", true);
  ASSERT_FALSE(defaults.problem());
  disk.fill();
  defaults.setString("syncedFolder", std::string(8000, 'd'));
  ASSERT_TRUE(defaults.problem());
  EXPECT_NE(defaults.problem()->find("Tilewick.conf couldn't be saved"), std::string::npos);
  // A different value calls for another save, which fails too, yet the log must still hold one
  // line.
  defaults.setString("syncedFolder", std::string(9000, 'e'));
  EXPECT_EQ(logger.lines.size(), 1u);
  EXPECT_TRUE(logger.lines.at(0).error);

  disk.release();
  defaults.setString("syncedFolder", "/data");
  EXPECT_FALSE(defaults.problem());
  // A second object reads the file afresh, which shows that the value reached the disk and not
  // just memory.
  EXPECT_EQ(QtUserDefaults(ini).stringValue("syncedFolder"), "/data");
}

TEST(LinuxUserFolders, FollowTheXdgRules) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> env;
    UserFolders expected;
  };
  // An absolute XDG path is taken as it is; a relative one such as cfg falls back to .config under
  // the home folder, giving /home/u/.config.
  const std::vector<Case> cases = {
      {"defaults", {{"HOME", "/home/u"}}, {"/home/u", "/home/u/.config", "/home/u/.local/state"}},
      {"set", {{"HOME", "/home/u"}, {"XDG_CONFIG_HOME", "/cfg"}, {"XDG_STATE_HOME", "/st"}},
       {"/home/u", "/cfg", "/st"}},
      {"relative paths are ignored", {{"HOME", "/home/u"}, {"XDG_CONFIG_HOME", "cfg"}, {"XDG_STATE_HOME", ""}},
       {"/home/u", "/home/u/.config", "/home/u/.local/state"}},
      {"no HOME", {}, {"/var/u", "/var/u/.config", "/var/u/.local/state"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The lookup is passed in, so the test needs no change to the real environment; /var/u is the
    // home used when HOME is missing.
    const UserFolders f = userFoldersFrom(
        [&](const char* name) -> std::optional<std::string> {
          auto it = c.env.find(name);
          return it == c.env.end() ? std::nullopt : std::optional<std::string>(it->second);
        },
        "/var/u");
    EXPECT_EQ(f.home, c.expected.home);
    EXPECT_EQ(f.config, c.expected.config);
    EXPECT_EQ(f.state, c.expected.state);
  }
  EXPECT_EQ(userDefaultsPath({"/h", "/h/.config", "/h/s"}), "/h/.config/Tilewick.conf");
}

}  // namespace
}  // namespace tilewick
