/*
 * Finds, lists, copies, moves and zips files for the diagnostics with POSIX calls, std::filesystem
 * and libzip, and turns a failed step into a FileStatus that carries the reason as text. Steps
 * that make a file leave an existing target alone: copyExclusive opens with O_EXCL, and a zip,
 * like a move within one file system, gets its name by a hard link, which fails if the name is
 * taken. writeAtomically is the exception and replaces. The object keeps just folders_, so no call
 * depends on an earlier one, but a copy, a move or a zip needs the target's parent folder to
 * exist.
 */
#include "platform/linux/linux_diagnostics_files.hpp"

#include "platform/linux/stored_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/linux/child_process.hpp"

namespace fs = std::filesystem;

namespace tilewick {

namespace {

// The error number comes in as a value: a caller that still has to close a descriptor saves errno
// first, because close may change it.
FileStatus failedWith(const std::string& path, int error) {
  return quire::fail(path + ": " + std::strerror(error));
}

bool isFolder(const std::string& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

// An unset, empty or relative value gives the fallback; only a value that starts with a slash is
// taken.
std::string envFolder(const char* name, const std::string& fallback) {
  const char* value = std::getenv(name);
  return value && value[0] == '/' ? value : fallback;
}

std::chrono::system_clock::time_point modificationTime(const struct stat& st) {
  return std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
      std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
}

// write may take fewer bytes than asked: if it takes 4096 of 65536, the loop goes on with the
// other 61440. On false, errno still holds the reason for the caller.
bool writeAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// What a report copies is a crash report, a payload or the config: far smaller.
constexpr off_t copyLimit = 16 * 1024 * 1024;

// Copies a regular file of at most copyLimit bytes into a file that must not exist yet.
FileStatus copyExclusive(const std::string& from, const std::string& to) {
  // Opening never waits on a pipe or a device at `from`.
  const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (in < 0) return failedWith(from, errno);
  struct stat info {};
  // Checked on the open descriptor, not on the path, so the file judged is the one read below.
  // 16777216 bytes pass, one more is refused.
  if (fstat(in, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > copyLimit) {
    close(in);
    return quire::fail(from + ": not a regular file of at most 16 MB");
  }
  // A file or link already at `to` makes this fail, so the unlink after a failed copy can only hit
  // the file made here.
  const int out = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (out < 0) {
    const int error = errno;
    close(in);
    return failedWith(to, error);
  }
  char buffer[65536];
  int error = 0;
  off_t copied = 0;
  for (;;) {
    const ssize_t n = read(in, buffer, sizeof buffer);
    if (n == 0) break;
    // The sum is made only for n above 0, so the -1 of a failed read never enters it. The block
    // that crosses the limit is not written.
    if (n > 0 && (copied += n) > copyLimit) {
      error = EFBIG;  // it grew while it was copied
      break;
    }
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
      break;
    }
    if (!writeAll(out, buffer, static_cast<size_t>(n))) {
      error = errno;
      break;
    }
  }
  // The bytes reach the disk before success is reported, since moveWithoutReplacing removes the
  // source right after.
  if (error == 0 && fsync(out) != 0) error = errno;
  close(in);
  // close can report a write error of its own; an error found earlier takes precedence.
  if (close(out) != 0 && error == 0) error = errno;
  if (error != 0) {
    unlink(to.c_str());
    return failedWith(to, error);
  }
  return fileDone();
}

// The text belongs to the archive, so it is copied into a string, which callers do before
// zip_discard frees it.
std::string zipError(zip_t* archive) { return zip_strerror(archive); }

}  // namespace

std::string LinuxDiagnosticsFiles::diagnosticsFolder() { return folders_.state + "/Tilewick/Diagnostics"; }

// The per-user runtime folder is private to the user; /tmp is the fallback, and
// the folders made in it are private too (createFolders).
std::string LinuxDiagnosticsFiles::temporaryFolder() {
  const std::string runtime = envFolder("XDG_RUNTIME_DIR", "");
  if (!runtime.empty() && isFolder(runtime)) return runtime;
  std::error_code ec;
  const auto tmp = fs::temp_directory_path(ec);
  return ec ? "/tmp" : tmp.string();
}

std::string LinuxDiagnosticsFiles::desktopFolder() {
  // The command's answer ends in a newline, which has to go before the path is tested. No answer,
  // a relative path or a folder that is not there leads to the home folder.
  if (auto out = ChildProcess::output({"xdg-user-dir", "DESKTOP"})) {
    while (!out->empty() && (out->back() == '\n' || out->back() == ' ')) out->pop_back();
    if (!out->empty() && out->front() == '/' && isFolder(*out)) return *out;
  }
  return folders_.home;
}

// stat follows links, so a link to a regular file is listed, with its target's time. Names
// starting with a dot are left out, the order is the folder's own, and a folder that can't be
// opened gives an empty list.
std::vector<ListedFile> LinuxDiagnosticsFiles::regularFiles(const std::string& folder) {
  std::vector<ListedFile> listed;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return listed;
  for (const auto& entry : it) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name[0] == '.') continue;
    struct stat st {};
    if (stat(entry.path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;  // gone, or not a file
    listed.push_back({entry.path().string(), modificationTime(st)});
  }
  return listed;
}

bool LinuxDiagnosticsFiles::isRegularFile(const std::string& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

// lstat looks at the name itself: a link whose target is gone exists here, while isRegularFile
// says false for it.
bool LinuxDiagnosticsFiles::exists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

FileStatus LinuxDiagnosticsFiles::createFolders(const std::string& path) { return createPrivateFolders(path); }

// Makes one level per round: for "/a/b" the first slash found is at 2, giving "/a", then none is
// found and the whole path is made. A level that exists already is accepted and keeps its mode.
FileStatus createPrivateFolders(const std::string& path) {
  if (path.empty() || path[0] != '/') return quire::fail(path + ": not an absolute path");
  size_t at = 1;
  for (;;) {
    const size_t slash = path.find('/', at);
    const std::string part = path.substr(0, slash);
    if (!part.empty() && mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return failedWith(part, errno);
    if (slash == std::string::npos) break;
    at = slash + 1;
  }
  // EEXIST above may also have come from a plain file of that name, so the end result is checked.
  if (!isFolder(path)) return failedWith(path, ENOTDIR);
  return fileDone();
}

FileStatus LinuxDiagnosticsFiles::writeAtomically(const std::string& path, const std::string& bytes) {
  // A value returned here is the error, the reverse of a FileStatus, which is true on success.
  if (auto error = replaceStoredFile(path, bytes)) return quire::fail(path + ": " + error->description);
  return fileDone();
}

FileStatus LinuxDiagnosticsFiles::copyFile(const std::string& from, const std::string& to) {
  return copyExclusive(from, to);
}

FileStatus LinuxDiagnosticsFiles::removeFile(const std::string& path) {
  if (unlink(path.c_str()) != 0) return failedWith(path, errno);
  return fileDone();
}

// A path that does not exist is no error for remove_all, so removing twice succeeds.
FileStatus LinuxDiagnosticsFiles::removeTree(const std::string& path) {
  std::error_code ec;
  fs::remove_all(path, ec);
  if (ec) return quire::fail(path + ": " + ec.message());
  return fileDone();
}

// A hard link never replaces; across file systems the bytes are copied into a
// file that must not exist yet.
FileStatus LinuxDiagnosticsFiles::moveWithoutReplacing(const std::string& from, const std::string& to) {
  if (link(from.c_str(), to.c_str()) == 0) {
    unlink(from.c_str());
    return fileDone();
  }
  // Any other failure, such as another file system or one without hard links, goes on to the copy,
  // which brings its limit of 16 MB and its demand for a regular file.
  if (errno == EEXIST) return failedWith(to, EEXIST);
  if (auto copied = copyExclusive(from, to); !copied) return copied;
  unlink(from.c_str());
  return fileDone();
}

namespace {

FileStatus zipFolder(const std::string& folder, const std::string& zipPath);

}  // namespace

// The archive holds the config and the log, so it is the user's alone (0600).
// libzip makes it with the umask's mode; it is made in a private folder beside
// the target, narrowed there and only then linked under its name.
FileStatus LinuxDiagnosticsFiles::makeZip(const std::string& folder, const std::string& zipPath) {
  const fs::path target(zipPath);
  // Spares the work when the name is taken, even by a dangling link. The link call below decides
  // for good, as the name may be taken meanwhile.
  if (fs::exists(fs::symlink_status(target))) return failedWith(zipPath, EEXIST);
  // Beside the target means on the same file system, which the hard link needs. mkdtemp writes the
  // final name over the six X in place.
  std::string privateFolder = (target.parent_path() / ".tilewick-zip-XXXXXX").string();
  if (!::mkdtemp(privateFolder.data())) return failedWith(privateFolder, errno);
  const std::string made = privateFolder + "/report.zip";
  FileStatus status = zipFolder(folder, made);
  if (status && ::chmod(made.c_str(), 0600) != 0) status = failedWith(made, errno);
  if (status && ::link(made.c_str(), zipPath.c_str()) != 0) status = failedWith(zipPath, errno);
  std::error_code ec;
  // Runs after success and failure alike. The finished zip survives under its second name, and
  // trouble in this cleanup does not change the status.
  fs::remove_all(privateFolder, ec);
  return status;
}

namespace {

FileStatus zipFolder(const std::string& folder, const std::string& zipPath) {
  int openError = 0;
  zip_t* archive = zip_open(zipPath.c_str(), ZIP_CREATE | ZIP_EXCL, &openError);
  if (!archive) {
    zip_error_t error;
    zip_error_init_with_code(&error, openError);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return quire::fail(text);
  }
  const fs::path root(folder);
  // The folder's own name heads the entries: log.txt in /tmp/Report becomes Report/log.txt. The
  // path must not end in a slash, or filename() is empty.
  const std::string top = root.filename().string();
  std::vector<fs::path> entries;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    entries.push_back(it->path());
  }
  if (ec) {
    zip_discard(archive);
    return quire::fail(folder + ": " + ec.message());
  }
  // Gives the same order whatever the file system lists first, and a folder comes before what it
  // holds.
  std::sort(entries.begin(), entries.end());
  // Unzipped, the folders are 0755 and the files 0644, the config and the log
  // (window titles, paths) 0600; libzip's default would make folders 0777.
  auto setMode = [archive](zip_int64_t index, mode_t mode) {
    // The Unix mode sits in the upper 16 bits: a regular file with 0600 is 0x8180, stored as
    // 0x81800000.
    return zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                            static_cast<zip_uint32_t>(mode) << 16) == 0;
  };
  const zip_int64_t topIndex = zip_dir_add(archive, (top + "/").c_str(), ZIP_FL_ENC_UTF_8);
  if (topIndex < 0 || !setMode(topIndex, S_IFDIR | 0755)) {
    std::string text = zipError(archive);
    zip_discard(archive);
    return quire::fail(text);
  }
  for (const auto& entry : entries) {
    const std::string name = top + "/" + entry.lexically_relative(root).string();
    bool added = false;
    if (fs::is_directory(entry, ec)) {
      const zip_int64_t index = zip_dir_add(archive, (name + "/").c_str(), ZIP_FL_ENC_UTF_8);
      added = index >= 0 && setMode(index, S_IFDIR | 0755);
    } else if (zip_source_t* source = zip_source_file(archive, entry.c_str(), 0, 0)) {
      const zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
      // The archive owns the source only once the add has succeeded; until then it must be freed
      // here.
      if (index < 0) zip_source_free(source);
      const std::string file = entry.filename().string();
      added = index >= 0 && setMode(index, S_IFREG | (file == "config.json" || file == "log.txt" ? 0600 : 0644));
    }
    if (!added) {
      std::string text = zipError(archive);
      zip_discard(archive);
      return quire::fail(text);
    }
  }
  // The files are read and the archive is written only now, so they must stay in place until here.
  // After a failed close the archive is still open and has to be discarded.
  if (zip_close(archive) != 0) {
    std::string text = zipError(archive);
    zip_discard(archive);
    unlink(zipPath.c_str());
    return quire::fail(text);
  }
  return fileDone();
}

}  // namespace

}  // namespace tilewick
