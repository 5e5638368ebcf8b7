#include "platform/linux/xdg_state_file.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace tilewick {

XdgStateFile::XdgStateFile(std::string path) : path_(std::move(path)) {}

std::string XdgStateFile::defaultPath() {
  QString base = qEnvironmentVariable("XDG_STATE_HOME");
  // Relative values are invalid by the XDG rules and are ignored.
  if (base.isEmpty() || QDir::isRelativePath(base)) base = QDir::homePath() + "/.local/state";
  return (base + "/Tilewick/state.json").toStdString();
}

std::optional<std::string> XdgStateFile::read() {
  QFile file(QString::fromStdString(path_));
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) return std::nullopt;
  return bytes.toStdString();
}

quire::Result<bool, std::string> XdgStateFile::write(const std::string& bytes) {
  const QString path = QString::fromStdString(path_);
  const QString folder = QFileInfo(path).absolutePath();
  if (!QDir().mkpath(folder)) return quire::fail("Couldn't create the folder " + folder.toStdString());
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return quire::fail(file.errorString().toStdString());
  if (file.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size())) {
    const std::string error = file.errorString().toStdString();
    file.cancelWriting();
    return quire::fail(error);
  }
  if (!file.commit()) return quire::fail(file.errorString().toStdString());
  return true;
}

}  // namespace tilewick
