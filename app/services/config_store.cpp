/*
 * Keeps the configuration in memory in step with config.json, using the bytes last read or written
 * (lastWritten_) to tell the program's own writes from edits made elsewhere. A change goes through
 * update, which takes over a differing file first, then applies the change and saves; a file event
 * leads through a delayed check to reloadFromDisk. Two flags guard the file: fileHasError_ makes
 * update move the contents aside before it writes, and fileUnreadable_ makes save refuse.
 * Configurations that load or are saved are also copied to the last-good file, the fallback of a
 * later start.
 */
#include "app/services/config_store.hpp"

#include <filesystem>
#include <utility>

#include "app/services/kept_file.hpp"

namespace tilewick {

namespace {

std::string joined(const std::string& folder, const std::string& name) {
  return (std::filesystem::path(folder) / name).string();
}

std::string layoutCount(const quire::AppConfig& config) { return std::to_string(config.layouts.size()); }

}  // namespace

ConfigStore::ConfigStore(Ports ports, UserFolders folders, std::optional<std::string> folder)
    : ports_(ports), folders_(std::move(folders)), config_(quire::AppConfig::defaultConfig()) {
  if (folder) {
    folder_ = *folder;
  } else if (auto synced = syncedFolder(ports_.files, ports_.defaults, folders_);
             synced && ports_.defaults.boolValue(inSyncedFolderKey).value_or(false)) {
    folder_ = *synced;
  } else {
    folder_ = localFolder(folders_);
  }
  ports_.files.createFolder(folder_);  // a failure shows up as a failed save
  url_ = joined(folder_, fileName);
  // Runs before load, so no save of this instance is under way whose temporary file could be
  // removed.
  if (const int removed = ports_.files.removeLeftoverTemporaries(folder_))
    ports_.logger.notice("Removed " + std::to_string(removed) + " temporary file(s) of interrupted config saves");
  // Load may save and thereby set a file watch already; startWatching goes through watchFile,
  // which drops that watch before setting its own.
  load();
  startWatching(folder_);
}

ConfigStore::~ConfigStore() { stopWatching(); }

std::string ConfigStore::localFolder(const UserFolders& folders) { return joined(folders.config, folderName); }

std::optional<std::string> ConfigStore::syncedFolder(FileSystem& files, UserDefaults& defaults,
                                                     const UserFolders& folders) {
  std::optional<std::string> base = defaults.stringValue(syncedFolderKey);
  // An empty default counts as unset, so the search below still runs.
  if (base && base->empty()) base.reset();
  // Without a home folder the candidates would become paths relative to the working directory.
  if (!base && !folders.home.empty()) {
    // The first hit wins: with both ~/Sync and ~/Dropbox present, ~/Sync is used.
    for (const char* candidate : {"Nextcloud", "Sync", "Dropbox"}) {
      if (files.exists(joined(folders.home, candidate))) {
        base = joined(folders.home, candidate);
        break;
      }
    }
  }
  // A folder named in the defaults that does not exist ends here too; the candidates are not tried
  // in its place.
  if (!base || !files.exists(*base)) return std::nullopt;
  return joined(*base, folderName);
}

bool ConfigStore::isInSyncedFolder() const {
  const auto synced = syncedFolder(ports_.files, ports_.defaults, folders_);
  if (!synced) return false;
  // Whole path components: ".../Tilewick2/config.json" is not inside ".../Tilewick".
  const auto inside = std::filesystem::path(url_).lexically_relative(*synced);
  // Seen from ".../Tilewick", the file ".../Tilewick/config.json" gives "config.json" and counts
  // as inside, while ".../Tilewick2/config.json" gives "../Tilewick2/config.json" and fails on its
  // first component. The path is empty when no relative one exists, and begin() must not be
  // dereferenced then.
  return !inside.empty() && *inside.begin() != "..";
}

void ConfigStore::setProblemAndLog(std::string text) {
  problem_ = std::move(text);
  ports_.logger.error(*problem_);
}

void ConfigStore::load() {
  auto bytes = ports_.files.read(url_);
  if (!bytes && bytes.error().missing) {
    config_ = quire::AppConfig::defaultConfig();
    save();
    // lastWritten_ is set here only if the save succeeded, so a failed write does not log this
    // notice.
    if (lastWritten_) ports_.logger.notice("No config yet; wrote the template layouts to " + url_);
    return;
  }
  if (!bytes && bytes.error().unreachable) {
    // The bytes may be fine: nothing moves or replaces them, and they are taken
    // over once they can be read (a file event or the next change).
    config_ = quire::AppConfig::defaultConfig();
    fileUnreadable_ = true;
    setProblemAndLog("The config file couldn't be read (" + bytes.error().description +
                     "). It was left as it is and the app started from the templates; no change is saved until it "
                     "can be read.");
    return;
  }
  std::string reason;
  if (!bytes) {
    reason = bytes.error().description;
  } else if (auto decoded = quire::AppConfig::decoded(*bytes); !decoded) {
    reason = quire::AppConfig::loadErrorMessage(decoded.error());
  } else {
    config_ = std::move(decoded).value();
    lastWritten_ = *bytes;
    // Kept before the upgrade: if the upgraded configuration can't be saved, the bytes that loaded
    // are still in the last-good file.
    keepLastGood(*bytes);
    ports_.logger.notice("Loaded config: " + layoutCount(config_) + " layouts, " +
                         std::to_string(config_.assignments.size()) + " display assignment(s)");
    if (config_.upgradeToVersion2()) {
      save();
      ports_.logger.notice("Config upgraded to version " + std::to_string(quire::AppConfig::currentVersion) + ": " +
                           layoutCount(config_) + " layouts");
    }
    return;
  }
  // The broken file has to be moved away before the save below, which would otherwise replace it.
  auto kept = keepBrokenFile();
  const auto good = lastGood();
  config_ = good ? *good : quire::AppConfig::defaultConfig();
  if (kept) {
    save();
  } else {
    // The bytes are still in config.json (the file or its folder may be out of
    // reach for now): nothing is written over them until they are read or kept.
    fileUnreadable_ = true;
  }
  // Set after the save, because a successful save clears problem_ and the user would never see
  // this text.
  setProblemAndLog("The config file couldn't be read (" + reason + "). It was kept as " +
                   (kept ? kept.value() : std::string("a backup")) +
                   (good ? std::string(" and the app started from the last configuration that loaded, ") +
                               lastGoodName + "."
                         : std::string(" and the app started from the templates.")));
}

// A failure is only logged: config.json and problem_ stay as they are, and what suffers is the
// fallback of a later start.
void ConfigStore::keepLastGood(const std::string& bytes) {
  if (auto error = ports_.files.writeAtomically(joined(folder_, lastGoodName), bytes))
    ports_.logger.error(std::string("Couldn't keep ") + lastGoodName + ": " + error->description);
}

// A file that is missing, unreadable or not decodable gives nullopt alike, and load then goes on
// to the templates.
std::optional<quire::AppConfig> ConfigStore::lastGood() {
  auto bytes = ports_.files.read(joined(folder_, lastGoodName));
  if (!bytes) return std::nullopt;
  auto decoded = quire::AppConfig::decoded(*bytes);
  if (!decoded) return std::nullopt;
  return std::move(decoded).value();
}

// Moves the file instead of copying it, so after a success there is no config.json until the next
// save. On an error the bytes are still in place and callers must not write over them.
quire::Result<std::string, FileError> ConfigStore::keepBrokenFile() {
  return keepAside(
      "config", ports_.clock.now(),
      [this](const std::string& name) { return ports_.files.exists(joined(folder_, name)); },
      [this](const std::string& name) { return ports_.files.moveAside(url_, joined(folder_, name)); });
}

void ConfigStore::save() {
  // takeOverFile clears this flag once the file is no longer out of reach, reloadFromDisk once it
  // loads. Save does not look at the file again itself.
  if (fileUnreadable_) {
    setProblemAndLog("Couldn't save the config: " + url_ + " can't be read, so it is not written over");
    return;
  }
  const auto bytes = config_.encoded();
  if (!bytes) {
    setProblemAndLog("Couldn't save the config: a number in it cannot be written as JSON");
    return;
  }
  if (auto error = ports_.files.writeAtomically(url_, *bytes)) {
    setProblemAndLog("Couldn't save the config: " + error->description);
    return;
  }
  // Recorded only after a successful write, so the file event this write causes finds equal bytes
  // in checkFile and loads nothing.
  lastWritten_ = *bytes;
  keepLastGood(*bytes);
  problem_.reset();
  watchFile();  // the atomic write replaced the watched file
}

// The disk is read before the change is applied, so that the change lands on top of a hand edit
// instead of replacing it. Later updates of a held batch skip this step: the file lacks the
// batch's earlier changes, and taking it over would drop them.
void ConfigStore::update(const std::function<void(quire::AppConfig&)>& change) {
  // A change in a held batch goes on top of what the batch began with.
  const bool tookOver = !heldSave_ && takeOverFile();
  if (fileHasError_) {
    if (auto bytes = ports_.files.read(url_); !bytes && bytes.error().missing) {
      fileHasError_ = false;  // the broken file is gone already
    } else if (auto kept = keepBrokenFile()) {
      ports_.logger.notice("Kept the hand-edited config with errors as " + kept.value());
      fileHasError_ = false;
    } else {
      // Writing now would lose the hand edit; the change waits in memory.
      change(config_);
      setProblemAndLog("Couldn't save the config: " + kept.error().description);
      return;
    }
  }
  change(config_);
  if (saveHolds_ > 0) {
    heldSave_ = true;
    return;
  }
  save();
  // Called last, so the listener gets the configuration with both the hand edit and this change in
  // it.
  if (tookOver && onExternalChange) onExternalChange(config_);
}

void ConfigStore::releaseSaves() {
  // The order of the tests matters: a release without a hold is ignored, an inner release only
  // counts down, and the last one goes on only if an update was held. With two holds and one
  // update, the first release takes the count from 2 to 1 and returns; the second reaches 0,
  // clears heldSave_ and continues.
  if (saveHolds_ == 0 || --saveHolds_ > 0 || !std::exchange(heldSave_, false)) return;
  // The file changed on disk during the batch: the user's edit is kept and
  // the batch's changes give way to it.
  if (takeOverFile()) {
    ports_.logger.notice("config.json changed on disk during a batch of commands; their configuration changes "
                         "gave way to it");
    if (onExternalChange) onExternalChange(config_);
    return;
  }
  save();
}

bool ConfigStore::takeOverFile() {
  auto bytes = ports_.files.read(url_);
  if (!bytes && bytes.error().unreachable) {
    // Out of reach: nothing is written over it until it can be read.
    if (!fileUnreadable_) ports_.logger.error("config.json can't be read (" + bytes.error().description + ")");
    fileUnreadable_ = true;
    return false;
  }
  fileUnreadable_ = false;
  if (!bytes) {
    // Gone, or there but not loadable (too large, not a file): kept aside first.
    fileHasError_ = !bytes.error().missing;
    return false;
  }
  if (lastWritten_ && *bytes == *lastWritten_) {
    // Back to what was written last: whatever was wrong with it is over.
    if (std::exchange(fileHasError_, false)) problem_.reset();
    return false;
  }
  auto decoded = quire::AppConfig::decoded(*bytes);
  if (!decoded) {
    fileHasError_ = true;  // kept aside by the update that follows
    return false;
  }
  fileHasError_ = false;
  problem_.reset();
  // Recorded even if the configuration proves equal below, so an edit that only changes spacing
  // counts as seen and is not decoded again.
  lastWritten_ = std::move(bytes).value();
  keepLastGood(*lastWritten_);
  if (*decoded == config_) return false;
  config_ = std::move(decoded).value();
  ports_.logger.notice("Config reloaded from disk before a change: " + layoutCount(config_) + " layouts");
  return true;
}

bool ConfigStore::reloadFromDisk() {
  auto bytes = ports_.files.read(url_);
  if (!bytes && !bytes.error().missing) {
    setProblemAndLog("config.json couldn't be read, so the previous settings are still in use: " +
                     bytes.error().description);
    return false;
  }
  if (!bytes) {
    problem_ = "The config file is missing; it will be written again the next time a setting changes.";
    return false;
  }
  auto decoded = quire::AppConfig::decoded(*bytes);
  if (!decoded) {
    fileHasError_ = true;
    setProblemAndLog("config.json has an error, so the previous settings are still in use: " +
                     quire::AppConfig::loadErrorMessage(decoded.error()));
    return false;
  }
  lastWritten_ = std::move(bytes).value();
  keepLastGood(*lastWritten_);
  fileHasError_ = false;
  // The file has been read whole, so save may write over it again.
  fileUnreadable_ = false;
  problem_.reset();
  // Returns false even if a problem was just cleared, which is why checkFile compares problem_
  // itself.
  if (*decoded == config_) return false;
  config_ = std::move(decoded).value();
  ports_.logger.notice("Config reloaded from disk: " + layoutCount(config_) + " layouts");
  return true;
}

void ConfigStore::startWatching(const std::string& folder) {
  // The callbacks hold only a weak reference and test it before touching the store, so one that
  // arrives after destruction does nothing.
  const std::weak_ptr<bool> alive = alive_;
  folderWatcher_ = ports_.files.watchFolder(folder, [this, alive] {
    if (!alive.expired()) scheduleCheck();
  });
  if (!folderWatcher_) ports_.logger.error("Couldn't watch the config folder; use Reload Config File after hand edits");
  watchFile();
}

void ConfigStore::watchFile() {
  // Dropping the old watch first leaves one file watch however often this is called.
  if (fileWatcher_) ports_.files.stopWatching(*fileWatcher_);
  const std::weak_ptr<bool> alive = alive_;
  fileWatcher_ = ports_.files.watchFile(url_, [this, alive] {
    if (!alive.expired()) scheduleCheck();
  });
}

void ConfigStore::stopWatching() {
  if (folderWatcher_) ports_.files.stopWatching(*folderWatcher_);
  if (fileWatcher_) ports_.files.stopWatching(*fileWatcher_);
  if (pendingCheck_) ports_.scheduler.cancel(*pendingCheck_);
  // Cleared so that a second call, such as the destructor's after an explicit one, cancels nothing
  // twice.
  folderWatcher_.reset();
  fileWatcher_.reset();
  pendingCheck_.reset();
}

void ConfigStore::scheduleCheck() {
  // Each event restarts the wait, so a burst leads to one check: events at 0, 0.1 and 0.2 seconds
  // are answered at 0.5.
  if (pendingCheck_) ports_.scheduler.cancel(*pendingCheck_);
  const std::weak_ptr<bool> alive = alive_;
  pendingCheck_ = ports_.scheduler.after(checkDelay, [this, alive] {
    if (alive.expired()) return;
    // The timer has fired; forgetting its id keeps later calls from cancelling it.
    pendingCheck_.reset();
    checkFile();
  });
}

void ConfigStore::checkFile() {
  // An editor may save by replacing the file, so the watch is renewed on what is there now, before
  // the read, to notice a write that follows it.
  watchFile();
  auto bytes = ports_.files.read(url_);
  // A file that is briefly gone while being replaced raises no problem here.
  if (!bytes) return;
  if (lastWritten_ && *bytes == *lastWritten_) {
    // A broken edit put back as it was: nothing to load, nothing to keep aside.
    if (!std::exchange(fileHasError_, false)) return;
    problem_.reset();
    ports_.logger.notice("config.json is as it was written again");
    if (onExternalChange) onExternalChange(config_);
    return;
  }
  // Taken before the reload, which may clear problem_. Listeners are told of a repaired file even
  // when its settings equal those in use.
  const bool hadProblem = problem_.has_value();
  const bool changed = reloadFromDisk();
  if ((changed || (hadProblem && !problem_)) && onExternalChange) onExternalChange(config_);
}

}  // namespace tilewick
