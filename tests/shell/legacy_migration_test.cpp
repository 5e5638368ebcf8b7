// Moving the previous product's storage at start-up.
#include "app/shell/legacy_migration.hpp"

#include <gtest/gtest.h>

#include "platform/sim/sim_desktop.hpp"
#include "platform/sim/sim_file_system.hpp"
#include "platform/sim/sim_user_defaults.hpp"

namespace tilewick {
namespace {

constexpr const char* key = "configInSyncedFolder";

// Each case gets its own desktop, file system and defaults, so files and log lines of one case
// can't reach the next. Only an old folder without a new one moves; when both exist, the old one
// stays where it is and nothing is logged.
TEST(LegacyMigrationTest, AFolderMovesOnlyWhenTheOldOneExistsAndTheNewOneDoesNot) {
  struct Case {
    bool oldExists, newExists, moved;
  };
  for (const Case c : {Case{true, false, true}, Case{true, true, false}, Case{false, false, false}}) {
    SCOPED_TRACE(std::to_string(c.oldExists) + std::to_string(c.newExists));
    sim::SimDesktop desktop;
    sim::SimFileSystem files;
    if (c.oldExists) {
      files.createFolder("/c/Quire");
      files.writeAtomically("/c/Quire/config.json", "{}");
    }
    if (c.newExists) files.createFolder("/c/Tilewick");
    sim::SimUserDefaults defaults;
    migrateLegacyStorage(files, defaults, desktop.logger(), {{{"/c/Quire", "/c/Tilewick"}}, {}}, key);
    // The old folder must survive exactly when it existed and wasn't moved. For {true, true,
    // false} that is true && !false, so it is still there.
    EXPECT_EQ(files.exists("/c/Quire"), c.oldExists && !c.moved);
    const auto lines = desktop.logLines();
    // This has to be a fatal check, because lines[0] is read below.
    ASSERT_EQ(lines.size(), c.moved ? 1u : 0u);
    if (c.moved) {
      EXPECT_EQ(lines[0].text, "Moved /c/Quire to Tilewick");
      EXPECT_EQ(files.files.at("/c/Tilewick/config.json"), "{}");
    }
  }
}

// The old suites are listed newest first, and the first block shows that the newer true beats the
// older false.
TEST(LegacyMigrationTest, TheStorageChoiceComesFromTheNewestOldSuiteUnlessAlreadySet) {
  sim::SimDesktop desktop;
  sim::SimFileSystem files;
  sim::SimUserDefaults newer, older;
  newer.setBool(key, true);
  older.setBool(key, false);
  {
    sim::SimUserDefaults defaults;
    migrateLegacyStorage(files, defaults, desktop.logger(), {{}, {&newer, &older}}, key);
    EXPECT_EQ(defaults.boolValue(key), true);
  }
  {
    sim::SimUserDefaults defaults;
    migrateLegacyStorage(files, defaults, desktop.logger(), {{}, {&older}}, key);
    EXPECT_EQ(defaults.boolValue(key), false);
  }
  {
    // A value already set in the new defaults wins: false stays although the old suite says true.
    sim::SimUserDefaults defaults;
    defaults.setBool(key, false);
    migrateLegacyStorage(files, defaults, desktop.logger(), {{}, {&newer}}, key);
    EXPECT_EQ(defaults.boolValue(key), false);
  }
  {
    sim::SimUserDefaults defaults, empty;
    migrateLegacyStorage(files, defaults, desktop.logger(), {{}, {&empty}}, key);
    EXPECT_FALSE(defaults.boolValue(key));
  }
}

}  // namespace
}  // namespace tilewick
