#pragma once
// Files the program keeps (config.json and the like): whole-file reads, atomic
// replacement, moving a file aside and watching a file or a folder. Main thread.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "platform/execution.hpp"

namespace tilewick {

struct FileError {
  std::string description;  // the system's own words, shown to the user
  bool missing = false;     // the file does not exist (as opposed to cannot be read)
  // The system refused to open or read it (permissions, I/O): the bytes may be
  // fine and come back later, so the file is neither replaced nor moved.
  bool unreachable = false;
  friend bool operator==(const FileError&, const FileError&) = default;
};

using WatchId = uint64_t;

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  virtual bool exists(const std::string& path) = 0;
  // A regular file of bounded size only; never blocks on what the path names.
  virtual quire::Result<std::string, FileError> read(const std::string& path) = 0;
  // Replaces the file as a whole or leaves it as it was.
  virtual std::optional<FileError> writeAtomically(const std::string& path, std::string_view bytes) = 0;
  // Renames `from` to `to`; never replaces a file already at `to`.
  virtual std::optional<FileError> moveAside(const std::string& from, const std::string& to) = 0;
  // Removes what interrupted atomic writes left in the folder, of any of the
  // program's files there; how many.
  virtual int removeLeftoverTemporaries(const std::string& folder) = 0;
  // Makes the folder and the folders above it; true when it exists afterwards.
  virtual bool createFolder(const std::string& path) = 0;

  // `onEvent` runs on the main thread after the file (written, extended, renamed,
  // deleted) or the folder (an entry added, removed or renamed) changed. A file
  // watch ends when the file is replaced or removed. Nothing when the path
  // cannot be watched, e.g. because it does not exist.
  virtual std::optional<WatchId> watchFile(const std::string& path, Job onEvent) = 0;
  virtual std::optional<WatchId> watchFolder(const std::string& path, Job onEvent) = 0;
  virtual void stopWatching(WatchId id) = 0;
};

}  // namespace tilewick
