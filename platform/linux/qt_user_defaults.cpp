#include "platform/linux/qt_user_defaults.hpp"

#include <QSettings>

#include "platform/linux/stored_file.hpp"

namespace tilewick {

QtUserDefaults::QtUserDefaults(const std::string& iniPath, Logger* logger) : path_(iniPath), logger_(logger) {
  // The same checks as the program's other files; QSettings reads it again, briefly.
  if (auto bytes = readStoredFile(iniPath, userDefaultsLimit); !bytes && !bytes.error().missing) {
    problem_ = iniPath + " can't be used (" + bytes.error().description +
               "); it is left as it is and settings made now last until Tilewick quits";
    return;
  }
  settings_ = std::make_unique<QSettings>(QString::fromStdString(iniPath), QSettings::IniFormat);
  // QSettings would write back only the lines it could read.
  if (settings_->status() == QSettings::FormatError) {
    settings_.reset();
    problem_ = iniPath + " can't be read as settings (a line is not in the INI format); it is left as it is and "
                         "settings made now last until Tilewick quits";
  }
}

QtUserDefaults::~QtUserDefaults() = default;

std::optional<bool> QtUserDefaults::boolValue(const std::string& key) {
  const std::optional<std::string> stored = stringValue(key);
  if (!stored) return std::nullopt;
  // INI keeps text; only the words a bool is written as count.
  const QString text = QString::fromStdString(*stored).trimmed().toLower();
  if (text == "true" || text == "1") return true;
  if (text == "false" || text == "0") return false;
  return std::nullopt;
}

std::optional<std::string> QtUserDefaults::stringValue(const std::string& key) {
  if (!settings_) {
    const auto it = inMemory_.find(key);
    if (it == inMemory_.end()) return std::nullopt;
    return it->second;
  }
  const QString k = QString::fromStdString(key);
  if (!settings_->contains(k)) return std::nullopt;
  const QVariant value = settings_->value(k);
  if (!value.canConvert<QString>()) return std::nullopt;
  return value.toString().toStdString();
}

void QtUserDefaults::setBool(const std::string& key, bool value) { setString(key, value ? "true" : "false"); }

void QtUserDefaults::setString(const std::string& key, const std::string& value) {
  if (!settings_) {
    inMemory_[key] = value;
    return;
  }
  if (settings_->status() != QSettings::NoError) {
    // QSettings keeps the first error it met: a fresh one reports this save's own.
    settings_ = std::make_unique<QSettings>(QString::fromStdString(path_), QSettings::IniFormat);
    for (const auto& [k, v] : unsaved_) settings_->setValue(QString::fromStdString(k), QString::fromStdString(v));
  }
  settings_->setValue(QString::fromStdString(key), QString::fromStdString(value));
  settings_->sync();
  // A format error only means QSettings skipped lines it could not read; it still wrote.
  if (settings_->status() != QSettings::AccessError) {
    problem_.reset();
    unsaved_.clear();
    return;
  }
  // QSettings names no reason; the value waits for the next save that works.
  unsaved_[key] = value;
  const bool logged = problem_.has_value();
  problem_ = path_ + " couldn't be saved (the disk may be full or the folder read-only); settings made now last "
                     "until Tilewick quits unless a later save works";
  if (!logged && logger_) logger_->error(*problem_);
}

}  // namespace tilewick
