#include "platform/linux/qt_file_system.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QSaveFile>

namespace tilewick {

namespace {
QString q(const std::string& path) { return QString::fromStdString(path); }
}  // namespace

QtFileSystem::QtFileSystem() = default;
QtFileSystem::~QtFileSystem() = default;

bool QtFileSystem::exists(const std::string& path) { return QFileInfo::exists(q(path)); }

quire::Result<std::string, FileError> QtFileSystem::read(const std::string& path) {
  QFile file(q(path));
  if (!file.open(QIODevice::ReadOnly)) return quire::fail(FileError{file.errorString().toStdString()});
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) return quire::fail(FileError{file.errorString().toStdString()});
  return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

std::optional<FileError> QtFileSystem::writeAtomically(const std::string& path, std::string_view bytes) {
  QSaveFile file(q(path));
  if (!file.open(QIODevice::WriteOnly)) return FileError{file.errorString().toStdString()};
  if (file.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size())) {
    const auto error = file.errorString().toStdString();
    file.cancelWriting();
    return FileError{error};
  }
  if (!file.commit()) return FileError{file.errorString().toStdString()};
  return std::nullopt;
}

std::optional<FileError> QtFileSystem::moveAside(const std::string& from, const std::string& to) {
  if (QFileInfo::exists(q(to))) return FileError{"The file \u201C" + to + "\u201D already exists."};
  // QDir::rename also moves folders; it refuses to replace.
  if (!QDir().rename(q(from), q(to))) return FileError{"Couldn't rename \u201C" + from + "\u201D."};
  return std::nullopt;
}

bool QtFileSystem::createFolder(const std::string& path) { return QDir().mkpath(q(path)); }

std::optional<WatchId> QtFileSystem::watch(const std::string& path, bool folder, Job onEvent) {
  auto watcher = std::make_unique<QFileSystemWatcher>();
  if (!watcher->addPath(q(path))) return std::nullopt;
  auto run = [onEvent = std::move(onEvent)](const QString&) { onEvent(); };
  if (folder)
    QObject::connect(watcher.get(), &QFileSystemWatcher::directoryChanged, run);
  else
    QObject::connect(watcher.get(), &QFileSystemWatcher::fileChanged, run);
  const WatchId id = next_++;
  watchers_[id] = std::move(watcher);
  return id;
}

std::optional<WatchId> QtFileSystem::watchFile(const std::string& path, Job onEvent) {
  return watch(path, false, std::move(onEvent));
}

std::optional<WatchId> QtFileSystem::watchFolder(const std::string& path, Job onEvent) {
  return watch(path, true, std::move(onEvent));
}

void QtFileSystem::stopWatching(WatchId id) {
  // The watcher may be the one reporting right now.
  auto found = watchers_.find(id);
  if (found == watchers_.end()) return;
  found->second.release()->deleteLater();
  watchers_.erase(found);
}

}  // namespace tilewick
