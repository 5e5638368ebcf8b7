#pragma once
// An in-memory file system for the diagnostics: folders, files with their
// modification dates, a zip that records its entries, and failures on demand.
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <tuple>
#include <string>

#include "platform/diagnostics_files.hpp"
#include "platform/execution.hpp"

namespace tilewick {

class SimDiagnosticsFiles final : public DiagnosticsFiles {
 public:
  enum class Operation { createFolders, write, copy, remove, removeTree, move, zip };

  explicit SimDiagnosticsFiles(const Clock& clock) : clock_(clock) {}

  std::string diagnosticsFolder() override { return "/home/user/.local/state/Tilewick/Diagnostics"; }
  std::string temporaryFolder() override { return "/tmp/tilewick-user"; }
  std::string desktopFolder() override { return "/home/user/Desktop"; }

  std::vector<ListedFile> regularFiles(const std::string& folder) override;
  bool isRegularFile(const std::string& path) override;
  bool exists(const std::string& path) override;
  FileStatus createFolders(const std::string& path) override;
  FileStatus writeAtomically(const std::string& path, const std::string& bytes) override;
  FileStatus copyFile(const std::string& from, const std::string& to) override;
  FileStatus removeFile(const std::string& path) override;
  FileStatus removeTree(const std::string& path) override;
  FileStatus moveWithoutReplacing(const std::string& from, const std::string& to) override;
  FileStatus makeZip(const std::string& folder, const std::string& zipPath) override;

  // Test set-up and inspection.
  void putFile(const std::string& path, const std::string& bytes, std::chrono::system_clock::time_point modified);
  std::optional<std::string> contents(const std::string& path) const;
  std::vector<std::string> filesUnder(const std::string& folder) const;  // every file, at any depth
  bool hasFolder(const std::string& path) const;
  // Operations on paths that start with `pathPrefix` fail with `error`.
  void failOn(Operation operation, std::string pathPrefix, std::string error = "Input/output error");
  // The entries of a zip this file system made: path inside the zip -> contents.
  static std::map<std::string, std::string> zipEntries(const std::string& zipBytes);

 private:
  struct File {
    std::string bytes;
    std::chrono::system_clock::time_point modified;
  };
  std::optional<std::string> failure(Operation operation, const std::string& path) const;
  bool parentExists(const std::string& path) const;

  const Clock& clock_;
  mutable std::mutex mutex_;
  std::map<std::string, File> files_;
  std::set<std::string> folders_ = {"/"};
  std::vector<std::tuple<Operation, std::string, std::string>> failures_;
};

}  // namespace tilewick
