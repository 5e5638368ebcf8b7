/*
 * Holds file contents in a map and folders in a set, and tells watches about changes through
 * changed(). Reads, atomic writes and moves look up their scripted failure by exact path before
 * they look at the stored state. Callbacks run inside the call that made the change, after the
 * maps are updated, so they can read the new contents at once. Nothing here locks, so calls must
 * not overlap between threads.
 */
#include "platform/sim/sim_file_system.hpp"

#include <filesystem>

namespace tilewick::sim {

namespace {
std::string parentOf(const std::string& path) { return std::filesystem::path(path).parent_path().string(); }
}  // namespace

bool SimFileSystem::exists(const std::string& path) { return files.count(path) > 0 || folders.count(path) > 0; }

quire::Result<std::string, FileError> SimFileSystem::read(const std::string& path) {
  // A scripted failure wins even when the file does not exist. It sets the error's last flag,
  // while a missing file sets the one before it.
  if (auto f = failingReads.find(path); f != failingReads.end()) return quire::fail(FileError{f->second, false, true});
  auto it = files.find(path);
  if (it == files.end()) return quire::fail(FileError{"No such file or directory", true});
  return it->second;
}

std::optional<FileError> SimFileSystem::writeAtomically(const std::string& path, std::string_view bytes) {
  if (auto f = failingWrites.find(path); f != failingWrites.end()) return FileError{f->second};
  if (!folders.count(parentOf(path))) return FileError{"No such file or directory"};
  files[path] = std::string(bytes);
  // Only writes that succeed are counted, and the counters are raised before the callbacks run.
  ++atomicWrites;
  ++writesTo[path];
  // An atomic write puts a new file in place of the old one, so watches on this file fire once and
  // end; the watcher has to call watchFile() again.
  changed(path, true);
  return std::nullopt;
}

std::optional<FileError> SimFileSystem::moveAside(const std::string& from, const std::string& to) {
  if (auto f = failingMoves.find(from); f != failingMoves.end()) return FileError{f->second};
  if (folders.count(from)) {
    // A folder moves with everything below it.
    if (exists(to)) return FileError{"File exists"};
    // Moving "/a/b" to "/a/old" turns "/a/b/c.txt" into "/a/old/c.txt".
    auto moved = [&](const std::string& path) { return to + path.substr(from.size()); };
    auto below = [&](const std::string& path) { return path == from || path.rfind(from + "/", 0) == 0; };
    // Moved entries are collected apart and merged after the loop. If the target lay below the
    // source, entries inserted during the loop would match below() again.
    std::map<std::string, std::string> keptFiles;
    for (auto f = files.begin(); f != files.end();) {
      if (below(f->first)) {
        keptFiles[moved(f->first)] = std::move(f->second);
        f = files.erase(f);
      } else {
        ++f;
      }
    }
    std::set<std::string> keptFolders;
    for (auto f = folders.begin(); f != folders.end();) {
      if (below(*f)) {
        keptFolders.insert(moved(*f));
        f = folders.erase(f);
      } else {
        ++f;
      }
    }
    files.merge(keptFiles);
    folders.merge(keptFolders);
    return std::nullopt;
  }
  auto it = files.find(from);
  if (it == files.end()) return FileError{"No such file or directory"};
  if (exists(to)) return FileError{"File exists"};
  files[to] = std::move(it->second);
  files.erase(it);
  // The source's file watches end here, while the destination counts as a new file. A watch on a
  // folder that holds both paths fires twice.
  changed(from, true);
  changed(to, false);
  return std::nullopt;
}

bool SimFileSystem::createFolder(const std::string& path) {
  // The parent of the root is the root itself, so the climb must stop there; the empty test ends
  // it for relative paths. A file anywhere on the way makes the call fail.
  for (std::filesystem::path p = path; !p.empty() && p != p.root_path(); p = p.parent_path()) {
    if (files.count(p.string())) return false;
    folders.insert(p.string());
  }
  return true;
}

std::optional<WatchId> SimFileSystem::watchFile(const std::string& path, Job onEvent) {
  if (!files.count(path)) return std::nullopt;
  watches_[nextId_] = {path, false, std::move(onEvent)};
  // Ids only grow, so a stopped watch's id is not handed out again.
  return nextId_++;
}

std::optional<WatchId> SimFileSystem::watchFolder(const std::string& path, Job onEvent) {
  if (!folders.count(path) || unwatchableFolders.count(path)) return std::nullopt;
  watches_[nextId_] = {path, true, std::move(onEvent)};
  return nextId_++;
}

void SimFileSystem::stopWatching(WatchId id) { watches_.erase(id); }

void SimFileSystem::editByHand(const std::string& path, const std::string& bytes) {
  // Creates the file if it is missing, and asks neither for a parent folder nor for scripted
  // failures.
  files[path] = bytes;
  changed(path, false);
}

void SimFileSystem::removeByHand(const std::string& path) {
  files.erase(path);
  changed(path, true);
}

void SimFileSystem::changed(const std::string& path, bool replaced) {
  // Jobs are copied out and run after the loop because a job may add or stop watches, which would
  // disturb the iteration. Ended file watches are gone by then, so a job can watch the same path
  // anew. A job already collected still runs if an earlier one stops its watch.
  std::vector<Job> due;
  const std::string folder = parentOf(path);
  for (auto it = watches_.begin(); it != watches_.end();) {
    // A folder watch hears only of direct children, not of changes deeper down.
    const bool hit = it->second.folder ? it->second.path == folder : it->second.path == path;
    if (hit) due.push_back(it->second.onEvent);
    if (hit && replaced && !it->second.folder) {
      it = watches_.erase(it);
    } else {
      ++it;
    }
  }
  for (auto& job : due) job();
}

std::vector<std::string> SimFileSystem::watchedFiles() const {
  std::vector<std::string> out;
  for (const auto& [id, w] : watches_) {
    if (!w.folder) out.push_back(w.path);
  }
  return out;
}

std::vector<std::string> SimFileSystem::watchedFolders() const {
  std::vector<std::string> out;
  for (const auto& [id, w] : watches_) {
    if (w.folder) out.push_back(w.path);
  }
  return out;
}

}  // namespace tilewick::sim
