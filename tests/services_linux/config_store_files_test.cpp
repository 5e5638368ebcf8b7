// The config store on the real file adapter: whatever is wrong with the disk
// or the path, the user's config.json keeps every byte and nothing hangs.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>

#include "app/services/config_store.hpp"
#include "core/text.hpp"
#include "linux/file_faults.hpp"
#include "linux/qt_pump.hpp"
#include "platform/fake_time.hpp"
#include "platform/linux/qt_file_system.hpp"
#include "platform/sim/sim_user_defaults.hpp"
#include "snapping/recording_logger.hpp"
#include "tests/file_text.hpp"

namespace tilewick {
namespace {

namespace fs = std::filesystem;
using quire::AppConfig;

std::string contents(const fs::path& path) {
  return testing::fileText(path);
}

// The user's own configuration: the templates with one setting changed (the
// templates get new ids each time, so it is made once).
const std::string& usersConfig() {
  static const std::string bytes = [] {
    AppConfig config = AppConfig::defaultConfig();
    // Marks the user's configuration. It has to differ from the default, because a test tells the
    // templates from the user's file by this value.
    config.settings.spanDistance = 77;
    return *config.encoded();
  }();
  return bytes;
}

// Returns full paths in no particular order. The folder must be readable, since directory_iterator
// throws otherwise.
std::vector<std::string> keptFiles(const fs::path& folder) {
  std::vector<std::string> out;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().filename().string().starts_with("config.broken-")) out.push_back(entry.path());
  return out;
}

class ConfigStoreFilesTest : public ::testing::Test {
 protected:
  ConfigStoreFilesTest() {
    static int argc = 1;
    static char name[] = "services_linux_tests";
    static char* argv[] = {name, nullptr};
    // Qt allows one application object per process, so all tests share this one and it is never
    // deleted. It keeps references to argc and argv, which is why those are static too.
    static auto* app = new QCoreApplication(argc, argv);
    (void)app;
    home = dir.path().toStdString();
    folder = home / ".config" / "Tilewick";
    fs::create_directories(folder);
    file = folder / "config.json";
  }

  std::unique_ptr<ConfigStore> makeStore() {
    // The store reads the file while it is constructed, so a test prepares the disk first. All
    // folders lie inside the temporary directory, away from the real configuration of whoever runs
    // the tests.
    return std::make_unique<ConfigStore>(ConfigStore::Ports{files, defaults, scheduler, clock, logger},
                                         UserFolders{home.string(), (home / ".config").string(),
                                                     (home / ".local/state").string()});
  }

  QTemporaryDir dir;
  fs::path home, folder, file;
  QtFileSystem files;
  sim::SimUserDefaults defaults;
  FakeClock clock;
  // Has to stay below clock: members are initialised in the order of their declaration, and this
  // one is built from it.
  FakeScheduler scheduler{clock};
  RecordingLogger logger;
};

TEST_F(ConfigStoreFilesTest, AnUnsearchableFolderAtStartIsNeverWrittenOver) {
  std::ofstream(file) << usersConfig();
  std::unique_ptr<ConfigStore> store;
  {
    // Root passes permission checks whatever the mode bits say, so the denial depends on this
    // object, which lives until the end of the block.
    faults::WithoutPermissionOverride asAUser;
    // Without search permission the file can't even be looked up. The store must not take that for
    // a missing file, or it would put the templates in its place.
    fs::permissions(folder, fs::perms::none);
    store = makeStore();
    ASSERT_TRUE(store->problem());
    EXPECT_NE(store->problem()->find("couldn't be read (Permission denied)"), std::string::npos) << *store->problem();
    store->update([](AppConfig& c) { c.settings.swapOnDrop = false; });
    EXPECT_TRUE(store->problem());
    // Given back before the checks below, which have to list the folder and read the file.
    fs::permissions(folder, fs::perms::owner_all);
  }
  EXPECT_EQ(contents(file), usersConfig());
  EXPECT_TRUE(keptFiles(folder).empty());

  // Access is back: the user's configuration comes back with the change on top.
  store->update([](AppConfig& c) { c.settings.swapOnDrop = false; });
  EXPECT_FALSE(store->problem()) << *store->problem();
  const auto written = AppConfig::decoded(contents(file));
  ASSERT_TRUE(written);
  // The 77 can only come from the file, so the store read it again before writing and did not save
  // the templates it had started with.
  EXPECT_EQ(written->settings.spanDistance, 77);
  EXPECT_FALSE(written->settings.swapOnDrop);
}

TEST_F(ConfigStoreFilesTest, AnUnreadableFileInAWritableFolderIsLeftAndComesBackWhenItCanBeRead) {
  std::ofstream(file) << usersConfig();
  // The folder stays writable, so renaming or replacing the file would succeed. Only the store's
  // own restraint keeps it in place.
  fs::permissions(file, fs::perms::none);
  std::unique_ptr<ConfigStore> store;
  int changes = 0;
  {
    faults::WithoutPermissionOverride asAUser;
    store = makeStore();
    store->onExternalChange = [&](const AppConfig&) { ++changes; };
    ASSERT_TRUE(store->problem());
    EXPECT_NE(store->problem()->find("(Permission denied). It was left as it is"), std::string::npos)
        << *store->problem();
    EXPECT_NE(store->config().settings.spanDistance, 77);
    store->update([](AppConfig& c) { c.settings.swapOnDrop = false; });
    EXPECT_TRUE(store->problem());
    EXPECT_TRUE(keptFiles(folder).empty());
    // The single entry is config.json itself: no temporary file and no copy is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);

    // Access comes back: the folder's watch sees it, without any change by the user.
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    // The watch reports through Qt's real event loop, which has to be pumped. The check it asks
    // for then waits in the fake scheduler until the time is advanced by checkDelay.
    ASSERT_TRUE(pumpUntil([&] { return scheduler.pending() > 0; }));
    scheduler.advance(ConfigStore::checkDelay);
  }
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(store->config().settings.spanDistance, 77);
  EXPECT_FALSE(store->problem());
  // Loading the file again doesn't write it, even though an update was made while it couldn't be
  // read.
  EXPECT_EQ(contents(file), usersConfig());
}

TEST_F(ConfigStoreFilesTest, WhatCannotBeLoadedIsKeptAsideWholeAndTheProblemStaysShort) {
  struct Case {
    const char* name;
    std::function<void()> make;
    std::string reason;
  };
  const Case cases[] = {
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }, "is not a regular file"},
      {"a link to /dev/zero", [&] { fs::create_symlink("/dev/zero", file); }, "is not a regular file"},
      {"a 50 MB broken file",
       [&] {
         std::ofstream(file) << "{\"layouts\": \"";
         // Extends the file with zero bytes up to 50 MB without writing them one by one.
         fs::resize_file(file, 50 * 1024 * 1024);
       },
       "is larger than 4 MB"},
      // A long bad token in invalid UTF-8: quoted in the problem, cut and repaired.
      {"a 1 MB bad token", [&] { std::ofstream(file) << "{\"layouts\": " << std::string(1 << 20, '\xff'); },
       "Not valid JSON"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& kept : keptFiles(folder)) fs::remove(kept);
    // Clears what the previous case left, by then the templates. For a link, remove() deletes the
    // link and not its target; if nothing is there, it returns false without an error.
    fs::remove(file);
    c.make();
    // symlink_status() doesn't follow links, so the check on the kept file demands that a link is
    // still a link.
    const auto before = fs::symlink_status(file);
    // Only a regular file has a size to compare. file_size() would throw for the FIFO and for the
    // link to /dev/zero.
    const auto size = fs::is_regular_file(before) ? fs::file_size(file) : 0;
    auto store = makeStore();
    ASSERT_TRUE(store->problem());
    EXPECT_NE(store->problem()->find(c.reason), std::string::npos) << store->problem()->substr(0, 300);
    // The bad token alone is 1,048,576 bytes long, so this holds only if the quotation is cut.
    EXPECT_LT(store->problem()->size(), 2000u);
    EXPECT_TRUE(quire::text::isValidUtf8(*store->problem()));
    // The thing at the path is kept as it was, and the templates are in place.
    const auto kept = keptFiles(folder);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(fs::symlink_status(kept[0]).type(), before.type());
    if (size) {
      EXPECT_EQ(fs::file_size(kept[0]), size);
    }
    EXPECT_TRUE(AppConfig::decoded(contents(file)));
  }
}

TEST_F(ConfigStoreFilesTest, AFullDiskKeepsTheFileAndTheNextChangeSavesIt) {
  // Mounted before the file is written, because a mount hides whatever the folder held before.
  faults::SmallFileSystem disk(home / ".config" / "Tilewick");
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
  std::ofstream(file) << usersConfig();
  // Opened while there is still room, so that the later save is the only step that fails.
  auto store = makeStore();
  ASSERT_FALSE(store->problem());
  disk.fill();
  store->update([](AppConfig& c) { c.settings.swapOnDrop = false; });
  EXPECT_EQ(store->problem(), "Couldn't save the config: No space left on device");
  // The old bytes survive only if a save never truncates the file before the new content is
  // complete.
  EXPECT_EQ(contents(file), usersConfig());

  disk.release();
  // This changes spanDistance alone, from 77 to 20. The earlier change has to come from the
  // configuration the store kept in memory.
  store->update([](AppConfig& c) { c.settings.spanDistance = 20; });
  EXPECT_FALSE(store->problem());
  const auto written = AppConfig::decoded(contents(file));
  ASSERT_TRUE(written);
  EXPECT_FALSE(written->settings.swapOnDrop) << "the change that failed to save is in the retry";
  EXPECT_EQ(written->settings.spanDistance, 20);
}

}  // namespace
}  // namespace tilewick
