#pragma once
// What the diagnostics need of the file system: their folder, listing with
// modification dates, plain file operations and the zip of a report folder.
// Paths are absolute UTF-8 texts. Safe to call from any thread.
#include <chrono>
#include <string>
#include <variant>
#include <vector>

#include "core/result.hpp"

namespace tilewick {

// Success, or the error's description.
using FileStatus = quire::Result<std::monostate, std::string>;
inline FileStatus fileDone() { return std::monostate{}; }

struct ListedFile {
  std::string path;
  std::chrono::system_clock::time_point modified;
};

class DiagnosticsFiles {
 public:
  virtual ~DiagnosticsFiles() = default;

  // Where crash and hang payloads are kept.
  virtual std::string diagnosticsFolder() = 0;
  // A folder that only this user can read, for work in progress.
  virtual std::string temporaryFolder() = 0;
  // The user's Desktop folder, else the home folder.
  virtual std::string desktopFolder() = 0;

  // The regular files directly inside a folder with their modification dates,
  // hidden files skipped, in listing order; empty when it cannot be listed.
  virtual std::vector<ListedFile> regularFiles(const std::string& folder) = 0;
  virtual bool isRegularFile(const std::string& path) = 0;
  // Anything at all at that path.
  virtual bool exists(const std::string& path) = 0;
  virtual FileStatus createFolders(const std::string& path) = 0;
  // Replaces the file as a whole or leaves the old one.
  virtual FileStatus writeAtomically(const std::string& path, const std::string& bytes) = 0;
  virtual FileStatus copyFile(const std::string& from, const std::string& to) = 0;
  virtual FileStatus removeFile(const std::string& path) = 0;
  // A folder and everything in it.
  virtual FileStatus removeTree(const std::string& path) = 0;
  // Fails when something already exists at `to`.
  virtual FileStatus moveWithoutReplacing(const std::string& from, const std::string& to) = 0;
  // A zip of `folder` whose entries all sit under the folder's own name.
  virtual FileStatus makeZip(const std::string& folder, const std::string& zipPath) = 0;
};

}  // namespace tilewick
