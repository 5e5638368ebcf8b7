/*
 * Reads files whole under a size limit, replaces them in one step and clears up after replacements
 * that were cut short. New content goes to a temporary beside the target and is renamed over it,
 * so a reader who opens the path finds either the old content or the new. System errors are built
 * from errno, which must be read before another call overwrites it.
 */
#include "platform/linux/stored_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <utility>

namespace tilewick {

namespace {

// ENOENT sets the first flag, any other code the second.
FileError systemError(int code) { return FileError{std::strerror(code), code == ENOENT, code != ENOENT}; }

struct Descriptor {
  int fd = -1;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
  int release() { return std::exchange(fd, -1); }
};

std::string folderOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  // b.json gives ".", /b.json gives "/" and /a/b.json gives "/a".
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string megabytes(size_t bytes) { return std::to_string(bytes / (1024 * 1024)) + " MB"; }

}  // namespace

quire::Result<std::string, FileError> readStoredFile(const std::string& path, size_t limit) {
  // O_NONBLOCK keeps the open from waiting on a pipe without a writer. The checks below use the
  // descriptor, not the path, so they hold for the very file that is read.
  Descriptor file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)};
  if (file.fd < 0) return quire::fail(systemError(errno));
  struct stat info {};
  if (::fstat(file.fd, &info) != 0) return quire::fail(systemError(errno));
  if (!S_ISREG(info.st_mode)) return quire::fail(FileError{path + " is not a regular file"});
  if (static_cast<unsigned long long>(info.st_size) > limit)
    return quire::fail(FileError{path + " is larger than " + megabytes(limit)});
  std::string bytes;
  bytes.reserve(static_cast<size_t>(info.st_size));
  char chunk[65536];
  for (;;) {
    const ssize_t n = ::read(file.fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return quire::fail(systemError(errno));
    if (n == 0) break;
    // The file may grow while it is read.
    if (bytes.size() + static_cast<size_t>(n) > limit)
      return quire::fail(FileError{path + " is larger than " + megabytes(limit)});
    bytes.append(chunk, static_cast<size_t>(n));
  }
  return bytes;
}

std::optional<FileError> replaceStoredFile(const std::string& path, std::string_view bytes, mode_t mode) {
  std::string target = path;
  struct stat link {};
  // A link stays and the file it leads to is replaced; a link that can't be resolved is itself
  // replaced.
  if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    if (char* resolved = ::realpath(path.c_str(), nullptr)) {
      target = resolved;
      std::free(resolved);
    }
  }
  const std::string folder = folderOf(target);
  const auto slash = target.find_last_of('/');
  // In the target's own folder, since rename can't cross file systems: /a/b.json gives
  // /a/.b.json.XXXXXX, whose X's mkostemp fills in.
  std::string temporary = folder + "/." + target.substr(slash == std::string::npos ? 0 : slash + 1) + ".XXXXXX";
  Descriptor file{::mkostemp(temporary.data(), O_CLOEXEC)};
  if (file.fd < 0) return systemError(errno);
  auto fail = [&](int code) {
    ::unlink(temporary.c_str());
    return systemError(code);
  };
  // mkostemp creates the file for its owner alone; fchmod sets the mode whatever the umask.
  if (::fchmod(file.fd, mode) != 0) return fail(errno);
  size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(file.fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(errno);
    // No progress without an error would loop for ever, so it counts as a full disk.
    if (n == 0) return fail(ENOSPC);
    written += static_cast<size_t>(n);
  }
  // Before the rename: otherwise a crash could leave the name on a file whose content never
  // reached the disk.
  if (::fsync(file.fd) != 0) return fail(errno);
  // Released first, so that the destructor doesn't close the same number again; close can still
  // report a late write error.
  if (::close(file.release()) != 0) return fail(errno);
  if (::rename(temporary.c_str(), target.c_str()) != 0) return fail(errno);
  // Syncing the folder makes the rename itself last through a crash. An error from here on comes
  // with the new content already in place.
  Descriptor dir{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (dir.fd < 0) return systemError(errno);
  if (::fsync(dir.fd) != 0 && errno != EINVAL) return systemError(errno);
  return std::nullopt;
}

// Must not run during a replacement, whose temporary it would delete. A folder that can't be
// listed ends the scan without an error.
int removeLeftoverTemporaries(const std::string& folder) {
  int removed = 0;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    // The names replaceStoredFile gives: "." + the file's name + "." + six
    // letters or digits; the program's files there are all JSON.
    const std::string name = it->path().filename().string();
    constexpr size_t suffix = 7;
    // The shortest match has 14 characters, as .a.json.abc123 does: 1 for the dot, 6 for a.json
    // and 7 for the suffix.
    if (name.size() < 1 + 6 + suffix || name[0] != '.' || name[name.size() - suffix] != '.') continue;
    if (!name.substr(0, name.size() - suffix).ends_with(".json")) continue;
    if (!std::all_of(name.end() - 6, name.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }))
      continue;
    std::error_code kind;
    if (!it->is_regular_file(kind) || it->is_symlink(kind)) continue;
    if (::unlink(it->path().c_str()) == 0) ++removed;
  }
  return removed;
}

std::optional<FileError> moveStoredFileAside(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return std::nullopt;
  if (errno != EINVAL && errno != ENOSYS) return systemError(errno);
  // File systems without the no-replace rename: a hard link fails when the name is taken.
  if (::link(from.c_str(), to.c_str()) != 0) return systemError(errno);
  // The file has both names now. If the old one can't be removed the new one is taken back, with
  // the code saved before unlink can change errno.
  if (::unlink(from.c_str()) != 0) {
    const int code = errno;
    ::unlink(to.c_str());
    return systemError(code);
  }
  return std::nullopt;
}

}  // namespace tilewick
