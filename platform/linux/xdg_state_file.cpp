/*
 * Derives everything from one stored path: the folder to create or tidy and the names of
 * neighbouring files. Reading, replacing and moving are left to the stored-file helpers, whose
 * errors are passed on.
 */
#include "platform/linux/xdg_state_file.hpp"

#include <QDir>
#include <QFileInfo>

#include "platform/linux/stored_file.hpp"

namespace tilewick {

XdgStateFile::XdgStateFile(std::string path) : path_(std::move(path)) {}

int XdgStateFile::removeLeftoverTemporaries() {
  // The qualification is needed: the bare name would find this member, which takes no argument,
  // instead of the free function.
  return tilewick::removeLeftoverTemporaries(QFileInfo(QString::fromStdString(path_)).path().toStdString());
}

std::string XdgStateFile::defaultPath() {
  QString base = qEnvironmentVariable("XDG_STATE_HOME");
  // Relative values are invalid by the XDG rules and are ignored.
  if (base.isEmpty() || QDir::isRelativePath(base)) base = QDir::homePath() + "/.local/state";
  return (base + "/Tilewick/state.json").toStdString();
}

quire::Result<std::string, FileError> XdgStateFile::read() { return readStoredFile(path_); }

quire::Result<bool, std::string> XdgStateFile::write(const std::string& bytes) {
  const QString folder = QFileInfo(QString::fromStdString(path_)).absolutePath();
  // mkpath also succeeds when the folder already exists, so this can run before each write.
  if (!QDir().mkpath(folder)) return quire::fail("Couldn't create the folder " + folder.toStdString());
  if (auto error = replaceStoredFile(path_, bytes)) return quire::fail(error->description);
  return true;
}

std::string XdgStateFile::sibling(const std::string& name) const {
  // With "/s/state.json", the name "old.json" gives "/s/old.json"; an absolute name would come
  // back unchanged.
  return QFileInfo(QString::fromStdString(path_)).dir().filePath(QString::fromStdString(name)).toStdString();
}

bool XdgStateFile::hasSibling(const std::string& name) {
  return QFileInfo::exists(QString::fromStdString(sibling(name)));
}

std::optional<FileError> XdgStateFile::moveAside(const std::string& name) {
  return moveStoredFileAside(path_, sibling(name));
}

}  // namespace tilewick
