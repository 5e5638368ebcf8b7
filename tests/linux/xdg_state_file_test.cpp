/*
 * Runs XdgStateFile against real temporary folders: where its default path lies, how it writes and
 * reads, and how it moves a file aside. A failed read says whether the file was simply missing,
 * while write and moveAside report their failures to the caller. The path test changes
 * XDG_STATE_HOME for the whole process and restores it at the end.
 */
#include "platform/linux/xdg_state_file.hpp"
#include "tests/file_text.hpp"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cstdlib>
#include <fstream>

namespace tilewick {
namespace {

TEST(XdgStateFileTest, PathFollowsXdgStateHome) {
  struct Case {
    const char* value;  // nullptr: unset
    std::string expected;
  };
  const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
  // A relative value counts as unset, so both of the last two cases end up under the home folder.
  const Case cases[] = {
      {"/tmp/state", "/tmp/state/Tilewick/state.json"},
      {nullptr, home + "/.local/state/Tilewick/state.json"},
      {"relative/state", home + "/.local/state/Tilewick/state.json"},
  };
  const char* saved = std::getenv("XDG_STATE_HOME");
  // Copied before the loop changes the variable, since the pointer may not outlive that.
  const std::string keep = saved ? saved : "";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "unset");
    if (c.value) {
      setenv("XDG_STATE_HOME", c.value, 1);
    } else {
      unsetenv("XDG_STATE_HOME");
    }
    EXPECT_EQ(XdgStateFile::defaultPath(), c.expected);
  }
  if (saved) {
    setenv("XDG_STATE_HOME", keep.c_str(), 1);
  } else {
    unsetenv("XDG_STATE_HOME");
  }
}

TEST(XdgStateFileTest, WritesMakeTheFolderAndReplaceTheFile) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  XdgStateFile file(dir.path().toStdString() + "/Tilewick/state.json");
  ASSERT_FALSE(file.read());
  // The missing flag tells a file that isn't there from one that can't be read.
  EXPECT_TRUE(file.read().error().missing);
  ASSERT_TRUE(file.write(R"({"arrangements":{}})"));
  EXPECT_EQ(file.read().value(), R"({"arrangements":{}})");
  // The second text is shorter, so leftovers of the first would show up in the next read.
  ASSERT_TRUE(file.write("{}"));
  EXPECT_EQ(file.read().value(), "{}");
}

TEST(XdgStateFileTest, AFolderThatCannotBeMadeIsAnErrorAndKeepsNothingHalfWritten) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string blocker = dir.path().toStdString() + "/Tilewick";
  // A regular file takes the folder's name, so the folder can't be created.
  std::ofstream(blocker) << "a file where the folder belongs";
  XdgStateFile file(blocker + "/state.json");
  auto written = file.write("{}");
  ASSERT_FALSE(written);
  EXPECT_FALSE(written.error().empty());
  EXPECT_FALSE(file.read());
}

TEST(XdgStateFileTest, KeepingAsideRenamesBesideItAndNeverReplaces) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string folder = dir.path().toStdString();
  XdgStateFile file(folder + "/state.json");
  ASSERT_TRUE(file.write("{ broken"));
  std::ofstream(folder + "/taken.json") << "earlier";
  EXPECT_TRUE(file.hasSibling("taken.json"));
  EXPECT_FALSE(file.hasSibling("kept.json"));

  // moveAside returns an error if there is one, so true means it refused: the name is taken, and
  // both files must stay as they were.
  EXPECT_TRUE(file.moveAside("taken.json"));
  EXPECT_EQ(file.read().value(), "{ broken");
  // No error this time: the file now has the new name and the old path reads as missing.
  ASSERT_FALSE(file.moveAside("kept.json"));
  EXPECT_TRUE(file.read().error().missing);
  EXPECT_EQ(testing::fileText(folder + "/kept.json"), "{ broken");
  EXPECT_EQ(testing::fileText(folder + "/taken.json"), "earlier");
}

}  // namespace
}  // namespace tilewick
