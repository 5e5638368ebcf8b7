#pragma once
// Tells when the installed applications may have changed: inotify on the
// "applications" folder of each XDG data folder, its subfolders, and, for a
// folder that does not exist yet, the nearest one above it that does. Not
// thread-safe; one reader polls fd().
#include <map>
#include <set>
#include <string>
#include <vector>

namespace tilewick {

class DesktopEntryWatch {
 public:
  explicit DesktopEntryWatch(std::vector<std::string> dataDirs);
  ~DesktopEntryWatch();
  DesktopEntryWatch(const DesktopEntryWatch&) = delete;
  DesktopEntryWatch& operator=(const DesktopEntryWatch&) = delete;

  // Readable when something happened; -1 without inotify.
  int fd() const { return fd_; }
  // Reads what happened. True when an entry may have been added, changed or
  // removed; the folders are watched afresh then.
  bool takeChanges();

 private:
  void watchAll();
  void watchTree(const std::string& folder);

  int fd_ = -1;
  std::vector<std::string> dataDirs_;
  // Per watch: the names in it that matter; empty for a folder of entries,
  // where every name does.
  std::map<int, std::set<std::string>> watches_;
};

}  // namespace tilewick
