/*
 * Exercises ConfigStore against a simulated file system, simulated user defaults and a fake clock,
 * so folder choice, loading, saving and watching run without real files or waiting. A test
 * prepares files, builds a store, whose constructor loads or writes the configuration at once, and
 * then edits by hand, updates or advances time. Hand edits travel from a file event through a
 * delayed check to onExternalChange, which the fixture collects; failures end up in problem() and
 * the log. Stores built within one test share the same files, defaults and clock, so what an
 * earlier store left behind is the next one's starting point.
 */
#include "app/services/config_store.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>

#include "platform/fake_time.hpp"
#include "platform/sim/sim_file_system.hpp"
#include "platform/sim/sim_user_defaults.hpp"
#include "snapping/recording_logger.hpp"

namespace tilewick {
namespace {

using quire::AppConfig;

// The second path is the parent of kLocal below, so the two have to change together.
const UserFolders kFolders{"/home/u", "/home/u/.config", "/home/u/.local/state"};
const std::string kLocal = "/home/u/.config/Tilewick";
const std::string kFile = kLocal + "/config.json";

// The encoding result is dereferenced unchecked, so pass only configurations that can be encoded.
std::string bytesOf(const AppConfig& config) { return *config.encoded(); }

// The templates get new ids each time: keep the result where it is compared.
AppConfig withSpan(double span) {
  AppConfig config = AppConfig::defaultConfig();
  config.settings.spanDistance = span;
  return config;
}

// The fakes belong to the fixture and the stores to the test bodies, so a store is gone before the
// objects its ports lead to.
class ConfigStoreTest : public ::testing::Test {
 protected:
  ConfigStoreTest() {
    using namespace std::chrono;
    // Uptime starts at 1 s: the wall clock then reads 2026-03-05 14:03:09 UTC.
    clock.setWallEpoch(sys_days{year{2026} / 3 / 5} + hours{14} + minutes{3} + seconds{8});
    // Just the home folder exists at first. The folders below it are left to the store, which has
    // to create them before it can write the templates.
    files.createFolder("/home/u");
  }

  std::unique_ptr<ConfigStore> makeStore(std::optional<std::string> folder = std::nullopt) {
    // Loading happens inside this constructor. The callback is attached afterwards, so external
    // holds nothing about the start-up load, and a start-up failure has to be looked for in
    // problem() and the log.
    auto store = std::make_unique<ConfigStore>(ConfigStore::Ports{files, defaults, scheduler, clock, logger}, kFolders,
                                               std::move(folder));
    store->onExternalChange = [this](const AppConfig& config) { external.push_back(config); };
    return store;
  }

  // Equality covers the flag as well as the full text. The flag is true for problems and false for
  // ordinary progress messages, so a right text logged at the wrong level doesn't match.
  bool logged(const LogLine& line) const {
    return std::find(logger.lines.begin(), logger.lines.end(), line) != logger.lines.end();
  }

  sim::SimFileSystem files;
  sim::SimUserDefaults defaults;
  FakeClock clock;
  // Built from clock, so clock must stay declared above it: members are initialised in declaration
  // order.
  FakeScheduler scheduler{clock};
  RecordingLogger logger;
  // Configurations handed to onExternalChange, oldest first. A change made through update() is not
  // expected here, only what the store took over from disk.
  std::vector<AppConfig> external;
};

// --- Where the file lives

TEST_F(ConfigStoreTest, ChoosesTheFolderFromTheDefaultsAndWhatExists) {
  struct Case {
    const char* name;
    // Empty leaves the key unset, which is a different start from storing false; both must end in
    // the local folder.
    std::optional<bool> inSynced;
    std::optional<std::string> syncedDefault;
    std::vector<std::string> existing;
    std::optional<std::string> given;
    std::string url;
    bool inSyncedFolder;
  };
  // Three rules meet here. With the synced default on, Nextcloud wins over Sync and Sync over
  // Dropbox. A folder named in the defaults replaces that search, so when it is missing the local
  // folder is used even though Dropbox exists. A folder given to the constructor beats both and
  // doesn't count as synced, even when it lies inside /home/u/Sync.
  const std::vector<Case> cases = {
      {"nothing asked", std::nullopt, std::nullopt, {"/home/u/Nextcloud"}, std::nullopt, kFile, false},
      {"synced, Nextcloud", true, std::nullopt, {"/home/u/Nextcloud", "/home/u/Sync"}, std::nullopt,
       "/home/u/Nextcloud/Tilewick/config.json", true},
      {"synced, the first that exists", true, std::nullopt, {"/home/u/Sync", "/home/u/Dropbox"}, std::nullopt,
       "/home/u/Sync/Tilewick/config.json", true},
      {"synced but no synced folder", true, std::nullopt, {}, std::nullopt, kFile, false},
      {"the user's own folder", true, "/data/share", {"/data/share", "/home/u/Dropbox"}, std::nullopt,
       "/data/share/Tilewick/config.json", true},
      {"the user's folder is missing", true, "/data/share", {"/home/u/Dropbox"}, std::nullopt, kFile, false},
      {"synced switched off", false, std::nullopt, {"/home/u/Dropbox"}, std::nullopt, kFile, false},
      {"given folder", std::nullopt, std::nullopt, {}, "/elsewhere/Tilewick", "/elsewhere/Tilewick/config.json",
       false},
      {"given folder beside the synced one", true, std::nullopt, {"/home/u/Sync"}, "/home/u/Sync/Tilewick2",
       "/home/u/Sync/Tilewick2/config.json", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The fakes are emptied in place because the ports are bound to these very objects. The store
    // of the previous round is already destroyed, and the home folder made by the fixture is wiped
    // too, so it is created again below.
    files = {};
    defaults = {};
    files.createFolder("/home/u");
    for (const auto& f : c.existing) files.createFolder(f);
    if (c.inSynced) defaults.setBool(ConfigStore::inSyncedFolderKey, *c.inSynced);
    if (c.syncedDefault) defaults.setString(ConfigStore::syncedFolderKey, *c.syncedDefault);
    auto store = makeStore(c.given);
    EXPECT_EQ(store->url(), c.url);
    // Checking the path in url() alone would not show that the folder was made and the write went
    // there.
    EXPECT_TRUE(files.files.count(c.url)) << "the templates are written into the created folder";
    EXPECT_EQ(store->isInSyncedFolder(), c.inSyncedFolder);
  }
}

// --- Loading at start-up

TEST_F(ConfigStoreTest, WithoutAFileWritesTheTemplates) {
  auto store = makeStore();
  // The ids are compared through the written file, since a fresh default configuration would carry
  // other ids. Against the defaults, just the number of layouts can be compared.
  EXPECT_EQ(store->config(), AppConfig::decoded(files.files.at(kFile)).value());
  EXPECT_EQ(store->config().layouts.size(), AppConfig::defaultConfig().layouts.size());
  EXPECT_FALSE(store->problem());
  EXPECT_TRUE(logged({false, "No config yet; wrote the template layouts to " + kFile}));
}

TEST_F(ConfigStoreTest, LoadsAGoodFileWithoutWritingIt) {
  AppConfig config = withSpan(40);
  // Needs at least two template layouts. This single entry is also the 1 in the expected log line.
  config.assignments["display-1"] = config.layouts[1].id;
  files.createFolder(kLocal);
  files.files[kFile] = bytesOf(config);
  auto store = makeStore();
  EXPECT_EQ(store->config(), config);
  // Putting bytes straight into files.files bypasses the write counter, so 0 means the store
  // itself wrote nothing to config.json.
  EXPECT_EQ(files.writesTo[kFile], 0);
  EXPECT_TRUE(logged({false, "Loaded config: " + std::to_string(config.layouts.size()) +
                                 " layouts, 1 display assignment(s)"}));
}

TEST_F(ConfigStoreTest, UpgradesAVersionOneFileOnceAtStartUp) {
  AppConfig old = AppConfig::defaultConfig();
  old.layouts.pop_back();  // version 1 had no ultrawide layout
  old.ultrawideLayoutID.reset();
  old.version = 1;
  files.createFolder(kLocal);
  files.files[kFile] = bytesOf(old);
  auto store = makeStore();
  EXPECT_EQ(store->config().version, 2);
  // The upgraded document is saved right away, once, so the next start finds version 2 and has
  // nothing to upgrade.
  EXPECT_EQ(files.writesTo[kFile], 1);
  EXPECT_EQ(AppConfig::decoded(files.files.at(kFile)).value(), store->config());
  // The upgrade adds the layout popped above. If the templates hold n layouts, the old file has n
  // - 1 and the message must say n again.
  EXPECT_TRUE(logged({false, "Config upgraded to version 2: " + std::to_string(old.layouts.size() + 1) + " layouts"}));
}

TEST_F(ConfigStoreTest, KeepsAnUnreadableFileAsideAndStartsFromTheTemplates) {
  struct Case {
    const char* name;
    std::vector<std::string> keptBefore;  // names already in the folder
    std::string keptAs;
    std::string reason;
  };
  // The wall time with its colons turned into dashes. No case advances the clock, so both cases
  // get the same stamp.
  const std::string stamp = "2026-03-05T14-03-09Z";
  // The second case puts a file under the stamped name first. The store must then move on to the
  // suffix -2 instead of replacing the older copy.
  const std::vector<Case> cases = {
      {"broken JSON", {}, "config.broken-" + stamp + ".json", "Not valid JSON"},
      {"same second as an earlier one", {"config.broken-" + stamp + ".json"}, "config.broken-" + stamp + "-2.json",
       "Not valid JSON"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    files = {};
    logger.lines.clear();
    files.createFolder(kLocal);
    for (const auto& k : c.keptBefore) files.files[kLocal + "/" + k] = "older";
    files.files[kFile] = "{ not json";
    auto store = makeStore();
    EXPECT_EQ(files.files.at(kLocal + "/" + c.keptAs), "{ not json");
    EXPECT_EQ(AppConfig::decoded(files.files.at(kFile)).value(), store->config());
    // An assertion that stops the test, because the lines below dereference the problem.
    ASSERT_TRUE(store->problem());
    // A search with rfind that may match only at position 0 is a prefix test. Prefix and tail are
    // checked apart because the parser's own detail, which follows the reason, is not fixed here.
    EXPECT_EQ(store->problem()->rfind("The config file couldn't be read (" + c.reason, 0), 0u) << *store->problem();
    const std::string tail = "). It was kept as " + c.keptAs + " and the app started from the templates.";
    EXPECT_EQ(store->problem()->substr(store->problem()->size() - tail.size()), tail);
    EXPECT_TRUE(logged({true, *store->problem()}));
    // The copy kept earlier still has its old content, so the name clash cost no data.
    for (const auto& k : c.keptBefore) EXPECT_EQ(files.files.at(kLocal + "/" + k), "older");
  }
}

TEST_F(ConfigStoreTest, ABrokenFileAtStartGivesWayToTheLastConfigurationThatLoaded) {
  const std::string lastGood = kLocal + "/config.last-good.json";
  struct Case {
    const char* name;
    // Runs on an emptied file system and must leave a last good copy, or a ruined one, for the
    // store built afterwards.
    std::function<void()> before;  // what happened before config.json broke
    std::optional<double> span;     // the span it starts with; none: the templates
  };
  const Case cases[] = {
      {"a good file loaded",
       [&] {
         // The store is a temporary that dies at the end of the next statement. What counts is the
         // copy its successful load left in config.last-good.json.
         files.files[kFile] = bytesOf(withSpan(41));
         makeStore();
       },
       41},
      {"a change saved after the load",
       [&] { makeStore()->update([](AppConfig& c) { c.settings.spanDistance = 42; }); }, 42},
      {"a hand edit taken over",
       [&] {
         // Kept in a variable because it has to stay alive and watching while the edits arrive.
         // Each advance of 1 s is longer than the wait before a check, so both edits are looked at
         // separately.
         auto store = makeStore();
         files.editByHand(kFile, bytesOf(withSpan(43)));
         scheduler.advance(1);
         // A later broken edit is never the last good one.
         files.editByHand(kFile, "{ broken");
         scheduler.advance(1);
       },
       43},
      {"the last good file is broken too",
       [&] {
         // This store writes the templates and a last good copy. With that copy ruined as well,
         // neither file can be decoded and the templates are the last resort.
         makeStore();
         files.files[lastGood] = "[";
       },
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    files = {};
    files.createFolder("/home/u");
    files.createFolder(kLocal);
    logger.lines.clear();
    c.before();
    files.files[kFile] = "{ not json";
    auto store = makeStore();
    std::string keptAs;
    // The kept name is searched for rather than spelled out, since the case with the hand edits
    // moves the clock on by 2 s and so changes the stamp. Comparing the bytes makes sure it is the
    // copy of this very break.
    for (const auto& [path, bytes] : files.files)
      if (path.rfind(kLocal + "/config.broken-", 0) == 0 && bytes == "{ not json") keptAs = path.substr(kLocal.size() + 1);
    ASSERT_FALSE(keptAs.empty());
    EXPECT_EQ(AppConfig::decoded(files.files.at(kFile)).value(), store->config());
    ASSERT_TRUE(store->problem());
    if (c.span) {
      EXPECT_EQ(store->config().settings.spanDistance, *c.span);
      // After the recovery both files hold the same bytes, so another break right after this start
      // would lead back to the same configuration.
      EXPECT_EQ(files.files.at(lastGood), files.files.at(kFile));
      const std::string tail = "). It was kept as " + keptAs +
                               " and the app started from the last configuration that loaded, config.last-good.json.";
      EXPECT_EQ(store->problem()->substr(store->problem()->size() - tail.size()), tail) << *store->problem();
    } else {
      EXPECT_EQ(store->config().layouts.size(), AppConfig::defaultConfig().layouts.size());
      EXPECT_NE(store->problem()->find("started from the templates."), std::string::npos) << *store->problem();
    }
  }
}

TEST_F(ConfigStoreTest, AFileOutOfReachStaysWhereItIsUntilItCanBeRead) {
  files.createFolder(kLocal);
  AppConfig users = AppConfig::defaultConfig();
  users.settings.spanDistance = 77;
  files.files[kFile] = bytesOf(users);
  // A failed read differs from broken content: the bytes may be perfectly good, so the store has
  // no ground for moving or replacing them.
  files.failingReads[kFile] = "Permission denied";
  auto store = makeStore();
  EXPECT_EQ(files.files.size(), 1u) << "neither moved nor joined by a kept copy";
  // Counts writes to any path, so this also rules out a last good copy made from the templates.
  EXPECT_EQ(files.atomicWrites, 0);
  EXPECT_EQ(store->config().layouts.size(), AppConfig::defaultConfig().layouts.size());
  ASSERT_TRUE(store->problem());
  EXPECT_EQ(*store->problem(),
            "The config file couldn't be read (Permission denied). It was left as it is and the app started from the "
            "templates; no change is saved until it can be read.");
  EXPECT_TRUE(logged({true, *store->problem()}));

  // Saving now would put the templates plus one change over settings the store has never seen. The
  // change must therefore stay off the disk, and the problem stays up.
  store->update([](AppConfig& c) { c.settings.swapOnDrop = false; });
  EXPECT_EQ(files.files.size(), 1u);
  EXPECT_EQ(files.atomicWrites, 0);
  EXPECT_TRUE(store->problem());

  // Readable again: the next file event brings the user's configuration back.
  files.failingReads.clear();
  int changes = 0;
  // Replaces the callback set by makeStore, so from here on external is no longer filled.
  store->onExternalChange = [&](const AppConfig&) { ++changes; };
  // Clearing the failure raises no event by itself. This edit, with the same content as before, is
  // what makes the store look again.
  files.editByHand(kFile, bytesOf(users));
  scheduler.advance(ConfigStore::checkDelay);
  EXPECT_EQ(changes, 1);
  // The whole configuration is compared, so the values in the file win over what the store held in
  // memory meanwhile.
  EXPECT_EQ(store->config(), users);
  EXPECT_FALSE(store->problem());
}

TEST_F(ConfigStoreTest, AFileThatCannotBeKeptAsideIsNotOverwritten) {
  files.createFolder(kLocal);
  files.files[kFile] = "{ broken";
  // Keeping a broken file aside is a move, so failing the move leaves the only copy of the user's
  // text in config.json.
  files.failingMoves[kFile] = "Operation not permitted";
  auto store = makeStore();
  EXPECT_EQ(files.files.at(kFile), "{ broken");
  // The decoder's message begins with the 16 characters "Not valid JSON (", which the literal
  // already spells out. Cutting them off with substr(16) leaves the parser's detail, so the
  // wording stays exact without fixing that detail here.
  EXPECT_EQ(*store->problem(),
            "The config file couldn't be read (Not valid JSON (" +
                AppConfig::loadErrorMessage(AppConfig::decoded("{ broken").error()).substr(16) +
                "). It was kept as a backup and the app started from the templates.");

  // A change waits in memory while the file still cannot be kept.
  store->update([](AppConfig& c) { c.settings.spanDistance = 60; });
  EXPECT_EQ(files.files.at(kFile), "{ broken");
  EXPECT_EQ(*store->problem(), "Couldn't save the config: Operation not permitted");
  EXPECT_EQ(store->config().settings.spanDistance, 60);

  files.failingMoves.clear();
  // Changes another setting on purpose: the file must end up with this change and with the span of
  // 60 that could not be saved before.
  store->update([](AppConfig& c) { c.settings.swapOnDrop = false; });
  // The move comes before the write, so the broken text survives. The clock has not moved, hence
  // the stamp of the start.
  EXPECT_EQ(files.files.at(kLocal + "/config.broken-2026-03-05T14-03-09Z.json"), "{ broken");
  const AppConfig written = AppConfig::decoded(files.files.at(kFile)).value();
  EXPECT_EQ(written.settings.spanDistance, 60);
  EXPECT_FALSE(written.settings.swapOnDrop);
  EXPECT_FALSE(store->problem());
}

// --- Saving

TEST_F(ConfigStoreTest, EveryUpdateWritesAtOnceAndAFailedWriteBecomesTheProblem) {
  auto store = makeStore();
  // Writing the templates has already counted, so the updates are measured from this baseline.
  const int writes = files.writesTo[kFile];
  store->update([](AppConfig& c) { c.settings.spanDistance = 10; });
  store->update([](AppConfig& c) { c.settings.spanDistance = 12; });
  // Two updates give two writes; they are not gathered into one.
  EXPECT_EQ(files.writesTo[kFile], writes + 2);
  EXPECT_EQ(AppConfig::decoded(files.files.at(kFile))->settings.spanDistance, 12);

  files.failingWrites[kFile] = "No space left on device";
  store->update([](AppConfig& c) { c.settings.spanDistance = 14; });
  EXPECT_EQ(*store->problem(), "Couldn't save the config: No space left on device");
  EXPECT_TRUE(logged({true, "Couldn't save the config: No space left on device"}));
  // The failed write leaves the earlier content whole. The file still says 12 while the store
  // already holds 14.
  EXPECT_EQ(AppConfig::decoded(files.files.at(kFile))->settings.spanDistance, 12);

  files.failingWrites.clear();
  // Saves what is in memory, so the 14 reaches the disk without the change being made again.
  store->save();
  EXPECT_FALSE(store->problem());
  EXPECT_EQ(AppConfig::decoded(files.files.at(kFile))->settings.spanDistance, 14);
}

TEST_F(ConfigStoreTest, AConfigurationPutIntoANewStoreIsWrittenBySave) {
  auto store = makeStore();
  // Both stores share the scheduler and the files. The first one is silenced before the second
  // starts working.
  store->stopWatching();
  files.createFolder("/home/u/Sync");
  auto moved = makeStore("/home/u/Sync/Tilewick");
  const AppConfig config = withSpan(77);
  // The new store has already written the templates into its folder. Comparing with config below
  // shows that they were replaced, ids included.
  moved->setConfig(config);
  moved->save();
  EXPECT_EQ(AppConfig::decoded(files.files.at("/home/u/Sync/Tilewick/config.json")).value(), config);
}

// --- Watching hand edits

TEST_F(ConfigStoreTest, OwnSavesAreRecognisedAndCostNoReload) {
  auto store = makeStore();
  store->update([](AppConfig& c) { c.settings.spanDistance = 30; });
  EXPECT_EQ(files.watchedFiles(), std::vector<std::string>{kFile}) << "watched again after the atomic write";
  // The store's own write leads to a check as well. That check has to recognise the content,
  // otherwise each save would come back as an external change.
  EXPECT_EQ(scheduler.pending(), 1u);
  scheduler.advance(1);
  EXPECT_TRUE(external.empty());
  EXPECT_FALSE(logged({false, "Config reloaded from disk: " + std::to_string(store->config().layouts.size()) +
                                  " layouts"}));
}

TEST_F(ConfigStoreTest, AHandEditIsTakenOverOnceAfterAQuietPeriod) {
  auto store = makeStore();
  files.editByHand(kFile, bytesOf(withSpan(50)));
  scheduler.advance(0.2);
  const AppConfig edited = withSpan(55);
  files.editByHand(kFile, bytesOf(edited));
  // The second edit came at 0.2 s, so this stops at 0.49 s, just 0.29 s after it. The next step
  // reaches 0.31 s after it, and the check has run by then. Had the wait counted from the first
  // edit, it would have fired already.
  scheduler.advance(0.29);
  EXPECT_TRUE(external.empty()) << "each event restarts the wait";
  scheduler.advance(0.02);
  // One report for two edits: the span of 50 was never looked at.
  ASSERT_EQ(external.size(), 1u);
  EXPECT_EQ(external[0].settings.spanDistance, 55);
  EXPECT_EQ(store->config().settings.spanDistance, 55);
  EXPECT_EQ(files.writesTo[kFile], 1) << "a reload writes nothing";
  EXPECT_TRUE(logged({false, "Config reloaded from disk: " + std::to_string(store->config().layouts.size()) +
                                 " layouts"}));

  // Only reformatted: read, but nothing to take over.
  files.editByHand(kFile, bytesOf(edited) + "\n\n");
  scheduler.advance(1);
  EXPECT_EQ(external.size(), 1u);
}

TEST_F(ConfigStoreTest, ABrokenHandEditKeepsThePreviousConfigurationUntilFixed) {
  auto store = makeStore();
  const AppConfig inUse = store->config();
  // Well-formed JSON with a wrong type, so it is the decoding that fails and not the parsing.
  files.editByHand(kFile, "{\"layouts\": 3}");
  scheduler.advance(1);
  EXPECT_EQ(store->config(), inUse);
  EXPECT_TRUE(external.empty());
  ASSERT_TRUE(store->problem());
  const std::string prefix = "config.json has an error, so the previous settings are still in use: ";
  EXPECT_EQ(*store->problem(),
            prefix + AppConfig::loadErrorMessage(AppConfig::decoded("{\"layouts\": 3}").error()));
  EXPECT_TRUE(logged({true, *store->problem()}));

  // Fixed to the very document in use: the problem clears and the owner hears of it.
  files.editByHand(kFile, bytesOf(inUse) + " ");
  scheduler.advance(1);
  EXPECT_FALSE(store->problem());
  ASSERT_EQ(external.size(), 1u);
  EXPECT_EQ(external[0], inUse);
}

TEST_F(ConfigStoreTest, AnUpdateWhileTheFileIsBrokenKeepsTheBrokenFileAsideFirst) {
  auto store = makeStore();
  files.editByHand(kFile, "[broken");
  scheduler.advance(1);
  store->update([](AppConfig& c) { c.settings.linkedEdges = false; });
  // The stamp is one second later than at the start because of the advance above: 14:03:09 becomes
  // 14:03:10.
  const std::string kept = "config.broken-2026-03-05T14-03-10Z.json";
  EXPECT_EQ(files.files.at(kLocal + "/" + kept), "[broken");
  // Logged as an ordinary message and not as a problem, since nothing was lost and the save went
  // through.
  EXPECT_TRUE(logged({false, "Kept the hand-edited config with errors as " + kept}));
  EXPECT_EQ(AppConfig::decoded(files.files.at(kFile)).value(), store->config());
  EXPECT_FALSE(store->config().settings.linkedEdges);
  EXPECT_FALSE(store->problem());

  // Not broken any more: the next update only writes.
  store->update([](AppConfig& c) { c.settings.linkedEdges = true; });
  // A fourth file would mean that the store still took config.json for broken and moved its own
  // good file aside.
  EXPECT_EQ(files.files.size(), 3u) << "config.json, the kept file and the last good one";
}

// A change saved before the watch has looked at a hand edit goes on top of the
// edit; an edit that fails to load is kept aside, and one put back to what was
// written is neither kept aside nor a problem any more.
TEST_F(ConfigStoreTest, AChangeSavedRightAfterAHandEditGoesOnTopOfIt) {
  struct Case {
    const char* name;
    // Gets the bytes the store wrote last, so a case can put them back exactly.
    std::function<std::string(const std::string& written)> edit;
    double span;  // in the configuration written by the change
    bool keptAside;
    bool heard;  // the owner hears of a new configuration
  };
  // The change itself never touches the span, so the span tells which base it was applied to: 44
  // comes from the edit on disk, 20 from the configuration in memory.
  const std::vector<Case> cases = {
      {"a good edit", [](const std::string&) { return bytesOf(withSpan(44)); }, 44, false, true},
      {"a broken edit", [](const std::string&) { return std::string("{\"layouts\": 3}"); }, 20, true, false},
      {"a broken edit put back", [](const std::string& written) { return written; }, 20, false, false},
  };
  // The index gives each case its own folder, because the files of earlier cases stay in the
  // shared file system. It also picks out the last case below.
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    const std::string folder = "/home/u/case" + std::to_string(i);
    const std::string file = folder + "/config.json";
    external.clear();
    auto store = makeStore(folder);
    store->update([](AppConfig& config) { config.settings.spanDistance = 20; });
    // A copy, since the entry in the map is overwritten by the edits that follow.
    const std::string written = files.files.at(file);
    // Only this case needs a break the watch has already noticed; the edit that follows then
    // undoes it.
    if (i == 2) {
      files.editByHand(file, "[broken");
      scheduler.advance(1);
      ASSERT_TRUE(store->problem());
    }
    files.editByHand(file, c.edit(written));
    // No time passes between the edit and this call, so the scheduled check has not run. The
    // update has to look at the file itself before writing, or the edit would be lost.
    store->update([](AppConfig& config) { config.settings.swapOnDrop = false; });
    const AppConfig saved = AppConfig::decoded(files.files.at(file)).value();
    EXPECT_EQ(saved.settings.spanDistance, c.span);
    EXPECT_FALSE(saved.settings.swapOnDrop);
    EXPECT_EQ(store->config(), saved);
    EXPECT_FALSE(store->problem());
    const bool kept = std::any_of(files.files.begin(), files.files.end(), [&](const auto& f) {
      return f.first.starts_with(folder + "/config.broken-");
    });
    EXPECT_EQ(kept, c.keptAside);
    EXPECT_EQ(external.size(), c.heard ? 1u : 0u);
    // Lets the checks left over from the edit and the save run. They must find the store's own
    // bytes and report nothing twice.
    scheduler.advance(1);
    EXPECT_EQ(external.size(), c.heard ? 1u : 0u) << "the watch finds nothing more to take";
  }
}

TEST_F(ConfigStoreTest, ABrokenEditPutBackAsItWasClearsTheProblem) {
  auto store = makeStore();
  const std::string written = files.files.at(kFile);
  files.editByHand(kFile, "[broken");
  scheduler.advance(1);
  ASSERT_TRUE(store->problem());
  files.editByHand(kFile, written);
  scheduler.advance(1);
  EXPECT_FALSE(store->problem());
  // The configuration equals the one in use, yet it is reported once because the watch cleared a
  // problem with it.
  EXPECT_EQ(external.size(), 1u);
  store->update([](AppConfig& c) { c.settings.linkedEdges = false; });
  EXPECT_EQ(files.files.size(), 2u) << "config.json and the last good one: nothing kept aside";
}

TEST_F(ConfigStoreTest, AReloadTakesAVersionOneEditAsItIs) {
  auto store = makeStore();
  AppConfig old = withSpan(33);
  old.version = 1;
  files.editByHand(kFile, bytesOf(old));
  scheduler.advance(1);
  ASSERT_EQ(external.size(), 1u);
  // The upgrade belongs to start-up. A reload keeps version 1 in memory, and the comparison below
  // shows that no layout was added either.
  EXPECT_EQ(store->config().version, 1);
  EXPECT_EQ(store->config(), old);
}

TEST_F(ConfigStoreTest, AMissingFileIsReportedOnlyByAReloadAndComesBackThroughTheFolder) {
  auto store = makeStore();
  files.removeByHand(kFile);
  scheduler.advance(1);
  EXPECT_FALSE(store->problem()) << "the check reports nothing";
  // With the file gone there is nothing left to watch but the folder, which is how a new file is
  // noticed later.
  EXPECT_TRUE(files.watchedFiles().empty());
  // An explicit reload was asked for, so it answers false and states the problem that the silent
  // check kept to itself.
  EXPECT_FALSE(store->reloadFromDisk());
  EXPECT_EQ(*store->problem(),
            "The config file is missing; it will be written again the next time a setting changes.");

  // Another computer's copy arrives in the folder.
  files.editByHand(kFile, bytesOf(withSpan(70)));
  scheduler.advance(1);
  ASSERT_EQ(external.size(), 1u);
  EXPECT_EQ(store->config().settings.spanDistance, 70);
  EXPECT_FALSE(store->problem());
  // Finding the file again also restores the watch on it, so later edits are not left to the
  // folder alone.
  EXPECT_EQ(files.watchedFiles(), std::vector<std::string>{kFile});
}

TEST_F(ConfigStoreTest, AnUnwatchableFolderIsLogged) {
  files.createFolder(kLocal);
  // Set before the store is built, because watching begins in its constructor.
  files.unwatchableFolders.insert(kLocal);
  auto store = makeStore();
  EXPECT_TRUE(logged({true, "Couldn't watch the config folder; use Reload Config File after hand edits"}));
  files.editByHand(kFile, bytesOf(withSpan(20)));
  scheduler.advance(1);
  EXPECT_EQ(external.size(), 1u) << "the file itself is still watched";
}

TEST_F(ConfigStoreTest, AStoppedOrDroppedStoreNoLongerActs) {
  auto store = makeStore();
  files.editByHand(kFile, bytesOf(withSpan(20)));
  store->stopWatching();
  // The edit above had a check waiting. Stopping must cancel it besides dropping both watches.
  EXPECT_EQ(scheduler.pending(), 0u);
  EXPECT_TRUE(files.watchedFiles().empty());
  EXPECT_TRUE(files.watchedFolders().empty());
  scheduler.advance(1);
  EXPECT_TRUE(external.empty());

  auto second = makeStore();
  files.editByHand(kFile, bytesOf(withSpan(25)));
  // Destroyed with a check still waiting, and followed by another edit. Neither the timer nor a
  // file event may reach the dead store, and the first store stays stopped.
  second.reset();
  files.editByHand(kFile, bytesOf(withSpan(26)));
  scheduler.advance(1);
  EXPECT_TRUE(external.empty());
}

}  // namespace
}  // namespace tilewick
