/*
 * Turns raw inotify events into a single yes or no. The constructor and every takeChanges that
 * finds a change run watchAll, which fills watches_ with two kinds of entry: an empty name set for
 * a folder of entries, where any event counts, and a set of names for a folder above a missing
 * one, where only those names count. takeChanges then judges each event by looking up its watch
 * descriptor in that map.
 */
#include "platform/linux/desktop_entry_watch.hpp"

#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>

namespace tilewick {

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kEntryEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE | IN_ATTRIB |
                                  IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
// Above a folder that is missing: only its coming matters.
constexpr uint32_t kAncestorEvents = IN_CREATE | IN_MOVED_TO | IN_ONLYDIR;

}  // namespace

DesktopEntryWatch::DesktopEntryWatch(std::vector<std::string> dataDirs) : dataDirs_(std::move(dataDirs)) {
  fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd_ >= 0) watchAll();
}

DesktopEntryWatch::~DesktopEntryWatch() {
  if (fd_ >= 0) ::close(fd_);
}

void DesktopEntryWatch::watchTree(const std::string& folder) {
  const int wd = ::inotify_add_watch(fd_, folder.c_str(), kEntryEvents);
  if (wd < 0) return;
  watches_[wd].clear();
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (!it->is_directory(ec)) continue;
    const int sub = ::inotify_add_watch(fd_, it->path().c_str(), kEntryEvents);
    if (sub >= 0) watches_[sub].clear();
  }
}

// Only the map is emptied, not the kernel's watches. Adding a folder that is still watched returns
// its old descriptor, and takeChanges skips events whose descriptor is no longer in the map.
void DesktopEntryWatch::watchAll() {
  watches_.clear();
  for (const auto& dir : dataDirs_) {
    if (dir.empty()) continue;
    fs::path folder = fs::path(dir) / "applications";
    std::error_code ec;
    if (fs::is_directory(folder, ec)) {
      watchTree(folder.string());
      continue;
    }
    // The nearest folder above that exists, for the next step down.
    fs::path below = folder;
    // With /a there but /a/share missing, the loop stops at above = /a with below = /a/share, so
    // "share" is the name to wait for.
    for (fs::path above = folder.parent_path(); !above.empty(); below = above, above = above.parent_path()) {
      if (!fs::is_directory(above, ec)) {
        if (above == above.parent_path()) break;
        continue;
      }
      const int wd = ::inotify_add_watch(fd_, above.c_str(), kAncestorEvents);
      if (wd >= 0) {
        // A folder of entries watched through another data folder stays one.
        auto [it, added] = watches_.try_emplace(wd);
        if (added || !it->second.empty()) it->second.insert(below.filename().string());
      }
      break;
    }
  }
}

bool DesktopEntryWatch::takeChanges() {
  if (fd_ < 0) return false;
  bool changed = false;
  alignas(inotify_event) char buffer[8192];
  for (;;) {
    const ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n <= 0) break;
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      // The kernel dropped events here and the record names no watch, so what was lost has to
      // count as a change.
      if ((e->mask & IN_Q_OVERFLOW) != 0) {
        changed = true;
        continue;
      }
      auto it = watches_.find(e->wd);
      if (it == watches_.end() || (e->mask & IN_IGNORED) != 0) continue;
      if (it->second.empty() || (e->len > 0 && it->second.count(e->name) != 0)) changed = true;
    }
  }
  if (changed) watchAll();
  return changed;
}

}  // namespace tilewick
