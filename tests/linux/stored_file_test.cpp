// config.json and state.json through the real adapters: nothing at the path can
// block or exhaust a read, and a write that fails leaves the old file whole.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <functional>

#include "platform/linux/qt_file_system.hpp"
#include "platform/linux/xdg_state_file.hpp"
#include "tests/linux/file_faults.hpp"
#include "tests/file_text.hpp"

namespace tilewick {
namespace {

namespace fs = std::filesystem;

std::string contents(const fs::path& path) {
  return testing::fileText(path);
}

// Both adapters read the same way.
using Reader = std::function<quire::Result<std::string, FileError>(const std::string&)>;

// The static object lives on after the call, so the lambda can use it without a capture; the state
// file adapter is made anew for each read.
std::vector<std::pair<const char*, Reader>> readers() {
  static QtFileSystem files;
  return {{"QtFileSystem", [](const std::string& path) { return files.read(path); }},
          {"XdgStateFile", [](const std::string& path) { return XdgStateFile(path).read(); }}};
}

// Puts one awkward thing at config.json per case and expects both adapters to refuse it with the
// same flags and reason.
TEST(StoredFileTest, ReadsRefuseWhatIsNotABoundedRegularFile) {
  QTemporaryDir dir;
  const fs::path root = dir.path().toStdString();
  struct Case {
    const char* name;
    std::function<fs::path(const fs::path& folder)> make;  // the path to read
    const char* reason;                                    // nullptr: missing
  };
  const Case cases[] = {
      {"missing", [](const fs::path& f) { return f / "config.json"; }, nullptr},
      {"a FIFO",
       [](const fs::path& f) {
         EXPECT_EQ(::mkfifo((f / "config.json").c_str(), 0600), 0);
         return f / "config.json";
       },
       "is not a regular file"},
      {"a link to /dev/zero",
       [](const fs::path& f) {
         // Opening the link reaches a device that never runs out of bytes, so the check must look
         // at what the link points to.
         fs::create_symlink("/dev/zero", f / "config.json");
         return f / "config.json";
       },
       "is not a regular file"},
      {"a folder",
       [](const fs::path& f) {
         fs::create_directory(f / "config.json");
         return f / "config.json";
       },
       "is not a regular file"},
      {"over 4 MB",
       [](const fs::path& f) {
         std::ofstream(f / "config.json") << "{";
         // One byte over the limit: 4 * 1024 * 1024 + 1 is 4,194,305. Resizing gets there without
         // writing 4 MB of text.
         fs::resize_file(f / "config.json", 4 * 1024 * 1024 + 1);
         return f / "config.json";
       },
       "is larger than 4 MB"},
      {"no read permission",
       [](const fs::path& f) {
         std::ofstream(f / "config.json") << "{}";
         fs::permissions(f / "config.json", fs::perms::none);
         return f / "config.json";
       },
       "Permission denied"},
      {"in a folder that cannot be searched",
       [](const fs::path& f) {
         std::ofstream(f / "config.json") << "{}";
         // The file's own permissions are left alone; looking it up inside the folder is what
         // fails. That must come back as unreachable and not as missing.
         fs::permissions(f, fs::perms::none);
         return f / "config.json";
       },
       "Permission denied"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A folder of its own, numbered from 0, keeps one case's config.json from clashing with the
    // next.
    const fs::path folder = root / std::to_string(n++);
    fs::create_directory(folder);
    const fs::path path = c.make(folder);
    {
      // The case is set up before this guard starts; it covers the reads, since root would pass
      // the permission checks.
      faults::WithoutPermissionOverride asAUser;
      for (const auto& [adapter, read] : readers()) {
        SCOPED_TRACE(adapter);
        const auto bytes = read(path.string());
        ASSERT_FALSE(bytes);
        // A null reason marks the one case where the file is absent, so missing must be true there
        // and false in the other six.
        EXPECT_EQ(bytes.error().missing, c.reason == nullptr);
        // Only a refusal by the system may be a good file out of reach for now.
        EXPECT_EQ(bytes.error().unreachable, c.reason && std::string(c.reason) == "Permission denied");
        if (c.reason) {
          EXPECT_NE(bytes.error().description.find(c.reason), std::string::npos) << bytes.error().description;
        }
      }
    }
    fs::permissions(folder, fs::perms::owner_all);  // so that the folder can be removed
  }
}

TEST(StoredFileTest, AFullDiskFailsTheWriteAndKeepsTheOldFileWhole) {
  QTemporaryDir dir;
  faults::SmallFileSystem disk(fs::path(dir.path().toStdString()) / "disk");
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
  const fs::path config = disk.folder() / "config.json";
  const fs::path state = disk.folder() / "state.json";
  QtFileSystem files;
  XdgStateFile stateFile(state.string());
  // writeAtomically gives back an error or nothing, while write gives a result that is true on
  // success, hence the opposite assertions.
  ASSERT_FALSE(files.writeAtomically(config.string(), "the user's layouts"));
  ASSERT_TRUE(stateFile.write("the display memory"));
  disk.fill();

  // As small as a real config: a buffered write only fails when it is flushed.
  const std::string larger(3000, 'x');
  const auto failed = files.writeAtomically(config.string(), larger);
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->description, "No space left on device");
  const auto stateFailed = stateFile.write(larger);
  ASSERT_FALSE(stateFailed);
  EXPECT_EQ(stateFailed.error(), "No space left on device");
  // Both old texts must still be whole: a write that emptied the file first would have lost them.
  EXPECT_EQ(contents(config), "the user's layouts");
  EXPECT_EQ(contents(state), "the display memory");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(disk.folder())) names.push_back(entry.path().filename());
  // Directory order is unspecified, so the names are sorted before comparing.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"config.json", "filler", "state.json"})) << "no temporary file left";

  disk.release();
  // The same 3,000 bytes fit once the space is free again, and the same adapter object must manage
  // it after its failure.
  ASSERT_FALSE(files.writeAtomically(config.string(), larger));
  EXPECT_EQ(contents(config), larger);
}

TEST(StoredFileTest, WhatInterruptedSavesLeftIsRemovedAndNothingElse) {
  QTemporaryDir dir;
  const fs::path folder = dir.path().toStdString();
  // One rule for every file the program replaces there.
  const std::vector<std::string> leftovers = {".config.json.a1B2c3", ".config.json.ZZZZZZ",
                                              ".config.last-good.json.Qx81Lm", ".state.json.a1B2c3"};
  // Near misses of the pattern, which is a dot, the name of a replaced file, a dot and six letters
  // or digits: abc12 has five, abc1234 has seven, ab-12x has a hyphen, config.json.a1B2c3 lacks
  // the first dot, and notes.txt is not a name the program replaces.
  const std::vector<std::string> others = {"config.json",         ".config.json.abc12", ".config.json.abc1234",
                                           ".config.json.ab-12x", "config.json.a1B2c3", ".notes.txt.a1B2c3"};
  for (const auto& name : leftovers) std::ofstream(folder / name) << "half";
  for (const auto& name : others) std::ofstream(folder / name) << "kept";
  // Both endings, folder and linkto, are six letters long, so the names fit the pattern and it is
  // the file type that must save them.
  fs::create_directory(folder / ".config.json.folder");
  fs::create_symlink(folder / "config.json", folder / ".config.json.linkto");

  QtFileSystem files;
  EXPECT_EQ(files.removeLeftoverTemporaries(folder.string()), 4);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  std::vector<std::string> expected = others;
  expected.insert(expected.end(), {".config.json.folder", ".config.json.linkto"});
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names, expected);

  // The state file adapter cleans its own folder by the same rule.
  std::ofstream(folder / ".state.json.b2C3d4") << "half";
  // Counts just the new file: the first pass took the other four, and the remaining entries are
  // not leftovers.
  EXPECT_EQ(XdgStateFile((folder / "state.json").string()).removeLeftoverTemporaries(), 1);
  EXPECT_FALSE(fs::exists(folder / ".state.json.b2C3d4"));
}

TEST(StoredFileTest, WritesArePrivateAndFollowALinkToTheRealFile) {
  QTemporaryDir dir;
  const fs::path root = dir.path().toStdString();
  QtFileSystem files;
  ASSERT_FALSE(files.writeAtomically((root / "config.json").string(), "{}"));
  // Compared for equality and not with a mask, so any extra bit for group or others fails the
  // test.
  EXPECT_EQ(fs::status(root / "config.json").permissions(), fs::perms::owner_read | fs::perms::owner_write);

  // A config kept elsewhere (a dotfiles folder) and linked into place stays linked.
  fs::create_directory(root / "dotfiles");
  std::ofstream(root / "dotfiles" / "state.json") << "old";
  fs::create_symlink(root / "dotfiles" / "state.json", root / "state.json");
  // Renaming over state.json itself would replace the link with a plain file and leave the
  // dotfiles copy old; the two checks below would catch that.
  ASSERT_TRUE(XdgStateFile((root / "state.json").string()).write("new"));
  EXPECT_TRUE(fs::is_symlink(root / "state.json"));
  EXPECT_EQ(contents(root / "dotfiles" / "state.json"), "new");
}

}  // namespace
}  // namespace tilewick
