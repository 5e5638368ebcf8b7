#pragma once
// Files and folders in memory. Watches fire at once, on the caller's thread, when
// something changes what they watch; a file watch ends when its file is replaced
// or removed, as it does on a real disk. Failures are scripted per path.
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/file_system.hpp"

namespace tilewick::sim {

class SimFileSystem final : public FileSystem {
 public:
  bool exists(const std::string& path) override;
  quire::Result<std::string, FileError> read(const std::string& path) override;
  std::optional<FileError> writeAtomically(const std::string& path, std::string_view bytes) override;
  std::optional<FileError> moveAside(const std::string& from, const std::string& to) override;
  // Nothing is ever left half-written in memory.
  int removeLeftoverTemporaries(const std::string&) override { return 0; }
  bool createFolder(const std::string& path) override;
  std::optional<WatchId> watchFile(const std::string& path, Job onEvent) override;
  std::optional<WatchId> watchFolder(const std::string& path, Job onEvent) override;
  void stopWatching(WatchId id) override;

  // What another program does: writes the file in place (an existing file's
  // watch stays), or removes it.
  void editByHand(const std::string& path, const std::string& bytes);
  void removeByHand(const std::string& path);

  std::map<std::string, std::string> files;
  std::set<std::string> folders;
  // Scripted failures by path, with the error's description.
  std::map<std::string, std::string> failingReads, failingWrites, failingMoves;
  std::set<std::string> unwatchableFolders;
  int atomicWrites = 0;
  // Atomic writes by path.
  std::map<std::string, int> writesTo;

  // Paths watched now.
  std::vector<std::string> watchedFiles() const;
  std::vector<std::string> watchedFolders() const;

 private:
  struct Watch {
    std::string path;
    bool folder;
    Job onEvent;
  };
  void changed(const std::string& path, bool replaced);

  std::map<WatchId, Watch> watches_;
  WatchId nextId_ = 1;
};

}  // namespace tilewick::sim
