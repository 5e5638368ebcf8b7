#pragma once
// The program's files through Qt: whole-file reads, QSaveFile replacements,
// renames that never replace, and QFileSystemWatcher watches. Main thread.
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
  bool createFolder(const std::string& path) override;
  std::optional<WatchId> watchFile(const std::string& path, Job onEvent) override;
  std::optional<WatchId> watchFolder(const std::string& path, Job onEvent) override;
  void stopWatching(WatchId id) override;

 private:
  std::optional<WatchId> watch(const std::string& path, bool folder, Job onEvent);

  WatchId next_ = 1;
  std::map<WatchId, std::unique_ptr<QFileSystemWatcher>> watchers_;
};

}  // namespace tilewick
