/*
 * Carries out file operations by handing reads, replacements and moves to the stored-file
 * functions and the rest to Qt. Each watch has its own QFileSystemWatcher, held in watchers_ under
 * the id the caller gets, from watch() until stopWatching() or the destructor deletes it.
 */
#include "platform/linux/qt_file_system.hpp"

#include "platform/linux/stored_file.hpp"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace tilewick {

namespace {

QString qPath(const std::string& path) { return QString::fromStdString(path); }

}  // namespace

QtFileSystem::QtFileSystem() = default;

QtFileSystem::~QtFileSystem() {
  for (auto& [id, watcher] : watchers_) delete watcher;
}

bool QtFileSystem::exists(const std::string& path) { return QFileInfo::exists(qPath(path)); }

quire::Result<std::string, FileError> QtFileSystem::read(const std::string& path) { return readStoredFile(path); }

std::optional<FileError> QtFileSystem::writeAtomically(const std::string& path, std::string_view bytes) {
  return replaceStoredFile(path, bytes);
}

std::optional<FileError> QtFileSystem::moveAside(const std::string& from, const std::string& to) {
  return moveStoredFileAside(from, to);
}

int QtFileSystem::removeLeftoverTemporaries(const std::string& folder) {
  // The qualified name picks the free function; unqualified, this method would call itself.
  return tilewick::removeLeftoverTemporaries(folder);
}

// Creates missing parents too, and succeeds if the folder already exists.
bool QtFileSystem::createFolder(const std::string& path) { return QDir().mkpath(qPath(path)); }

std::optional<WatchId> QtFileSystem::watchFile(const std::string& path, Job onEvent) {
  return watch(path, false, std::move(onEvent));
}

std::optional<WatchId> QtFileSystem::watchFolder(const std::string& path, Job onEvent) {
  return watch(path, true, std::move(onEvent));
}

std::optional<WatchId> QtFileSystem::watch(const std::string& path, bool folder, Job onEvent) {
  const QFileInfo info(qPath(path));
  // The path must exist and be of the kind asked for: watchFile() on a folder gives nullopt.
  if (!info.exists() || info.isDir() != folder) return std::nullopt;
  auto* watcher = new QFileSystemWatcher();
  if (!watcher->addPath(qPath(path))) {
    delete watcher;
    return std::nullopt;
  }
  auto handler = [onEvent = std::move(onEvent)](const QString&) { onEvent(); };
  if (folder) {
    QObject::connect(watcher, &QFileSystemWatcher::directoryChanged, watcher, handler);
  } else {
    // Qt stops watching a file once it has been renamed or removed, while the id stays in
    // watchers_ until stopWatching().
    QObject::connect(watcher, &QFileSystemWatcher::fileChanged, watcher, handler);
  }
  watchers_[next_] = watcher;
  return next_++;
}

void QtFileSystem::stopWatching(WatchId id) {
  auto it = watchers_.find(id);
  // An unknown or already stopped id is ignored.
  if (it == watchers_.end()) return;
  // Possibly inside the watcher's own signal: let the event loop delete it.
  it->second->disconnect();
  it->second->deleteLater();
  watchers_.erase(it);
}

}  // namespace tilewick
