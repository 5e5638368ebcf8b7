#pragma once
// The live configuration and its file, config.json: where it lives (this
// computer's config folder or the synced folder shared between computers),
// loading with a fallback to the templates, keeping an unreadable file aside,
// watching for hand edits and writing every change at once. Problems become the
// one text `problem()` and log lines; nothing fails towards the caller.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/app_config.hpp"
#include "platform/execution.hpp"
#include "platform/file_system.hpp"
#include "platform/logger.hpp"
#include "platform/user_defaults.hpp"
#include "platform/user_folders.hpp"

namespace tilewick {

class ConfigStore {
 public:
  struct Ports {
    FileSystem& files;
    UserDefaults& defaults;
    Scheduler& scheduler;  // the main thread's timers
    Clock& clock;
    Logger& logger;
  };

  static constexpr const char* folderName = "Tilewick";
  static constexpr const char* fileName = "config.json";
  // The last configuration that was read or written whole, beside config.json:
  // what a start falls back to when config.json is broken.
  static constexpr const char* lastGoodName = "config.last-good.json";
  static constexpr const char* inSyncedFolderKey = "configInSyncedFolder";
  static constexpr const char* syncedFolderKey = "syncedFolder";
  static constexpr double checkDelay = 0.3;  // seconds of quiet after the last file event

  // Chooses the folder (the given one; else the synced folder when the user
  // asked for it and it exists; else the local one), creates it, loads and
  // starts watching.
  ConfigStore(Ports ports, UserFolders folders, std::optional<std::string> folder = std::nullopt);
  ~ConfigStore();
  ConfigStore(const ConfigStore&) = delete;
  ConfigStore& operator=(const ConfigStore&) = delete;

  const std::string& url() const { return url_; }
  const quire::AppConfig& config() const { return config_; }
  // Replaces the configuration in use without writing it; `save` writes it.
  void setConfig(quire::AppConfig config) { config_ = std::move(config); }
  const std::optional<std::string>& problem() const { return problem_; }
  // Called after a change on disk was taken over.
  std::function<void(const quire::AppConfig&)> onExternalChange;

  // Applies the change to the configuration as it is on disk now and writes it.
  void update(const std::function<void(quire::AppConfig&)>& change);
  // Writes the configuration now.
  void save();
  // Updates between these are written once, by the last release (a burst of
  // commands from outside).
  void holdSaves() { ++saveHolds_; }
  void releaseSaves();
  // Reads the file again; true only when the configuration in use changed.
  bool reloadFromDisk();
  // Cancels both watches and the pending check.
  void stopWatching();

  // The program's folder in the synced folder: the folder named by the user's
  // `syncedFolder` default, else the first existing of ~/Nextcloud, ~/Sync and
  // ~/Dropbox. Nothing when that folder does not exist.
  static std::optional<std::string> syncedFolder(FileSystem& files, UserDefaults& defaults, const UserFolders& folders);
  static std::string localFolder(const UserFolders& folders);
  bool isInSyncedFolder() const;

 private:
  void load();
  quire::Result<std::string, FileError> keepBrokenFile();
  // Before a change is saved: config.json when it is no longer what the
  // program last wrote or read becomes the configuration the change goes on
  // (a file that fails to load is marked to be kept aside instead); true when
  // the configuration in use changed.
  bool takeOverFile();
  void startWatching(const std::string& folder);
  void watchFile();
  void scheduleCheck();
  void checkFile();
  void setProblemAndLog(std::string text);
  void keepLastGood(const std::string& bytes);
  // The configuration of the last-good file; none when there is none to read.
  std::optional<quire::AppConfig> lastGood();

  Ports ports_;
  UserFolders folders_;
  std::string folder_;
  std::string url_;
  quire::AppConfig config_;
  std::optional<std::string> problem_;
  std::optional<std::string> lastWritten_;
  bool fileHasError_ = false;
  // config.json exists but could neither be read nor kept aside at start.
  bool fileUnreadable_ = false;
  int saveHolds_ = 0;
  bool heldSave_ = false;
  std::optional<WatchId> folderWatcher_;
  std::optional<WatchId> fileWatcher_;
  std::optional<TimerId> pendingCheck_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tilewick
