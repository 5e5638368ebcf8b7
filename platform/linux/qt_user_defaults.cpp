#include "platform/linux/qt_user_defaults.hpp"

#include <sys/stat.h>

#include <QSettings>

namespace tilewick {

QtUserDefaults::QtUserDefaults(const std::string& iniPath) {
  struct stat info {};
  if (::stat(iniPath.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
    problem_ = iniPath + " is not a regular file; settings made now last until Tilewick quits";
    return;
  }
  settings_ = std::make_unique<QSettings>(QString::fromStdString(iniPath), QSettings::IniFormat);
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
  settings_->setValue(QString::fromStdString(key), QString::fromStdString(value));
  settings_->sync();
}

}  // namespace tilewick
