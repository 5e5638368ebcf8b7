#pragma once
// Files on the local disk: checked atomic replacement, a rename that never
// replaces for moving aside, QFileSystemWatcher for watching (one per watch, so
// that a file and its folder are watched separately).
#include <map>
#include <memory>

#include "platform/file_system.hpp"

class QFileSystemWatcher;

namespace tilewick {

class QtFileSystem final : public FileSystem {
 public:
  QtFileSystem();
  ~QtFileSystem() override;

  bool exists(const std::string& path) override;
  quire::Result<std::string, FileError> read(const std::string& path) override;
  std::optional<FileError> writeAtomically(const std::string& path, std::string_view bytes) override;
  std::optional<FileError> moveAside(const std::string& from, const std::string& to) override;
  int removeLeftoverTemporaries(const std::string& folder) override;
  bool createFolder(const std::string& path) override;
  std::optional<WatchId> watchFile(const std::string& path, Job onEvent) override;
  std::optional<WatchId> watchFolder(const std::string& path, Job onEvent) override;
  void stopWatching(WatchId id) override;

 private:
  std::optional<WatchId> watch(const std::string& path, bool folder, Job onEvent);

  std::map<WatchId, QFileSystemWatcher*> watchers_;
  WatchId next_ = 1;
};

}  // namespace tilewick
