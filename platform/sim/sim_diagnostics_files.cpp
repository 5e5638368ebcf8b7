/*
 * Keeps files in a map ordered by path and folders in a set, with one mutex guarding both and the
 * scripted failures. Port operations that change something ask failure() first, then check the
 * maps, then update them. The helpers failure() and parentExists() expect the lock to be held
 * already and must not take it, since std::mutex is not recursive. Paths are compared as plain
 * strings, so callers pass absolute paths without a trailing slash. The text that makeZip() stores
 * is what zipEntries() parses, so the two must change together.
 */
#include "platform/sim/sim_diagnostics_files.hpp"

namespace tilewick {

namespace {

// True only for paths strictly below the folder, not for the folder itself. The slash test keeps
// "/a/bc" from counting as under "/a/b".
bool isUnder(const std::string& path, const std::string& folder) {
  return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

// "/a/b" gives "/a", and "/a" gives "/". A path with no slash also gives "/", so the loops that
// climb with this function come to an end.
std::string parentOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos || slash == 0) return "/";
  return path.substr(0, slash);
}

// Without a slash, find_last_of gives npos, and adding 1 wraps to 0, so the whole string is the
// name.
std::string nameOf(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

FileStatus failed(std::string error) { return quire::fail(std::move(error)); }

}  // namespace

// The first match in the order of the failOn() calls wins, and it is not used up, so the failure
// lasts. The prefix is compared by characters, not by folders: "/tmp/a" also matches "/tmp/ab".
std::optional<std::string> SimDiagnosticsFiles::failure(Operation operation, const std::string& path) const {
  for (const auto& [op, prefix, error] : failures_) {
    if (op == operation && path.compare(0, prefix.size(), prefix) == 0) return error;
  }
  return std::nullopt;
}

bool SimDiagnosticsFiles::parentExists(const std::string& path) const { return folders_.count(parentOf(path)) > 0; }

std::vector<ListedFile> SimDiagnosticsFiles::regularFiles(const std::string& folder) {
  std::lock_guard lock(mutex_);
  std::vector<ListedFile> listed;
  for (const auto& [path, file] : files_) {
    // Takes direct children only and skips names that start with a dot; rfind with position 0
    // tests just the first character. The map's order makes the list sorted by path.
    if (parentOf(path) == folder && nameOf(path).rfind('.', 0) != 0) listed.push_back({path, file.modified});
  }
  return listed;
}

bool SimDiagnosticsFiles::isRegularFile(const std::string& path) {
  std::lock_guard lock(mutex_);
  return files_.count(path) > 0;
}

bool SimDiagnosticsFiles::exists(const std::string& path) {
  std::lock_guard lock(mutex_);
  return files_.count(path) > 0 || folders_.count(path) > 0;
}

FileStatus SimDiagnosticsFiles::createFolders(const std::string& path) {
  std::lock_guard lock(mutex_);
  if (auto error = failure(Operation::createFolders, path)) return failed(*error);
  // Climbs from the path to the root, so "/a/b" adds "/a/b" and then "/a". Folders that are
  // already there stay as they are, so repeating the call succeeds.
  for (std::string p = path; p != "/"; p = parentOf(p)) {
    if (files_.count(p)) return failed("File exists");
    folders_.insert(p);
  }
  return fileDone();
}

FileStatus SimDiagnosticsFiles::writeAtomically(const std::string& path, const std::string& bytes) {
  std::lock_guard lock(mutex_);
  if (auto error = failure(Operation::write, path)) return failed(*error);
  if (!parentExists(path)) return failed("No such file or directory");
  // Replaces an existing file as a whole and dates it by the injected clock, which lets a test
  // control the modification time.
  files_[path] = {bytes, clock_.now()};
  return fileDone();
}

FileStatus SimDiagnosticsFiles::copyFile(const std::string& from, const std::string& to) {
  std::lock_guard lock(mutex_);
  // A copy is matched against the scripted failures by its source, while a move is matched by its
  // destination.
  if (auto error = failure(Operation::copy, from)) return failed(*error);
  const auto source = files_.find(from);
  if (source == files_.end() || !parentExists(to)) return failed("No such file or directory");
  if (files_.count(to)) return failed("File exists");
  // The whole record is copied, so the copy keeps the source's modification date instead of
  // getting a new one.
  files_[to] = source->second;
  return fileDone();
}

FileStatus SimDiagnosticsFiles::removeFile(const std::string& path) {
  std::lock_guard lock(mutex_);
  if (auto error = failure(Operation::remove, path)) return failed(*error);
  if (files_.erase(path) == 0) return failed("No such file or directory");
  return fileDone();
}

FileStatus SimDiagnosticsFiles::removeTree(const std::string& path) {
  std::lock_guard lock(mutex_);
  if (auto error = failure(Operation::removeTree, path)) return failed(*error);
  // Nothing has to match: removing a tree that is not there succeeds, unlike removeFile().
  std::erase_if(files_, [&](const auto& entry) { return entry.first == path || isUnder(entry.first, path); });
  std::erase_if(folders_, [&](const std::string& folder) { return folder == path || isUnder(folder, path); });
  return fileDone();
}

FileStatus SimDiagnosticsFiles::moveWithoutReplacing(const std::string& from, const std::string& to) {
  std::lock_guard lock(mutex_);
  if (auto error = failure(Operation::move, to)) return failed(*error);
  const auto source = files_.find(from);
  if (source == files_.end() || !parentExists(to)) return failed("No such file or directory");
  if (files_.count(to) || folders_.count(to)) return failed("File exists");
  // Inserting into a std::map leaves its iterators valid, so source can still be erased
  // afterwards. Moving a file onto itself has already ended in "File exists".
  files_[to] = source->second;
  files_.erase(source);
  return fileDone();
}

// The zip is recorded as "<entry>\n<size>\n<bytes>" for each entry.
FileStatus SimDiagnosticsFiles::makeZip(const std::string& folder, const std::string& zipPath) {
  std::lock_guard lock(mutex_);
  if (auto error = failure(Operation::zip, zipPath)) return failed(*error);
  if (!folders_.count(folder) || !parentExists(zipPath)) return failed("No such file or directory");
  // Entry names keep the zipped folder's own name: for "/tmp/r" the base is "/tmp", and
  // "/tmp/r/a.txt" is entered as "r/a.txt".
  const std::string base = parentOf(folder);
  std::string bytes;
  for (const auto& [path, file] : files_) {
    if (!isUnder(path, folder)) continue;
    // The size written before the bytes lets contents hold newlines of their own. A file holding
    // "hi" becomes "r/a.txt\n2\nhi". Folders without files leave no entry.
    bytes += path.substr(base.size() + 1) + "\n" + std::to_string(file.bytes.size()) + "\n" + file.bytes;
  }
  files_[zipPath] = {bytes, clock_.now()};
  return fileDone();
}

void SimDiagnosticsFiles::putFile(const std::string& path, const std::string& bytes,
                                  std::chrono::system_clock::time_point modified) {
  std::lock_guard lock(mutex_);
  // Set-up needs no createFolders() call first: the missing ancestors are added here, and scripted
  // failures are not consulted.
  for (std::string p = parentOf(path); p != "/"; p = parentOf(p)) folders_.insert(p);
  files_[path] = {bytes, modified};
}

std::optional<std::string> SimDiagnosticsFiles::contents(const std::string& path) const {
  std::lock_guard lock(mutex_);
  const auto found = files_.find(path);
  if (found == files_.end()) return std::nullopt;
  return found->second.bytes;
}

std::vector<std::string> SimDiagnosticsFiles::filesUnder(const std::string& folder) const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> paths;
  for (const auto& [path, file] : files_) {
    if (isUnder(path, folder)) paths.push_back(path);
  }
  return paths;
}

bool SimDiagnosticsFiles::hasFolder(const std::string& path) const {
  std::lock_guard lock(mutex_);
  return folders_.count(path) > 0;
}

void SimDiagnosticsFiles::failOn(Operation operation, std::string pathPrefix, std::string error) {
  std::lock_guard lock(mutex_);
  failures_.emplace_back(operation, std::move(pathPrefix), std::move(error));
}

std::map<std::string, std::string> SimDiagnosticsFiles::zipEntries(const std::string& zipBytes) {
  std::map<std::string, std::string> entries;
  size_t at = 0;
  while (at < zipBytes.size()) {
    const size_t nameEnd = zipBytes.find('\n', at);
    const size_t sizeEnd = zipBytes.find('\n', nameEnd + 1);
    // If the first search fails, nameEnd + 1 wraps to 0 and the second search merely starts over,
    // so both results are checked here before either is used as an offset.
    if (nameEnd == std::string::npos || sizeEnd == std::string::npos) break;
    const size_t size = std::stoul(zipBytes.substr(nameEnd + 1, sizeEnd - nameEnd - 1));
    entries[zipBytes.substr(at, nameEnd - at)] = zipBytes.substr(sizeEnd + 1, size);
    // Skips the contents by their size without searching them. For "r/a.txt\n2\nhi", nameEnd is 7,
    // sizeEnd is 9, and at becomes 12, the length of the text, which ends the loop.
    at = sizeEnd + 1 + size;
  }
  return entries;
}

}  // namespace tilewick
