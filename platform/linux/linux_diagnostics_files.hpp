#pragma once
// The diagnostics' file work on the real file system: the Diagnostics folder
// under $XDG_STATE_HOME, private folders and files, zips made with libzip.
#include "platform/diagnostics_files.hpp"
#include "platform/user_folders.hpp"

namespace tilewick {

class LinuxDiagnosticsFiles final : public DiagnosticsFiles {
 public:
  explicit LinuxDiagnosticsFiles(UserFolders folders) : folders_(std::move(folders)) {}

  std::string diagnosticsFolder() override;
  std::string temporaryFolder() override;
  std::string desktopFolder() override;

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

 private:
  UserFolders folders_;
};

// Makes the folder and those above it that are missing, readable by the user alone.
FileStatus createPrivateFolders(const std::string& path);

}  // namespace tilewick
