#include "platform/linux/qt_user_defaults.hpp"

#include <QSettings>

namespace tilewick {

QtUserDefaults::QtUserDefaults(const std::string& iniPath)
    : settings_(std::make_unique<QSettings>(QString::fromStdString(iniPath), QSettings::IniFormat)) {}

QtUserDefaults::~QtUserDefaults() = default;

std::optional<bool> QtUserDefaults::boolValue(const std::string& key) {
  const QString k = QString::fromStdString(key);
  if (!settings_->contains(k)) return std::nullopt;
  // INI keeps text; only the words a bool is written as count.
  const QString text = settings_->value(k).toString().trimmed().toLower();
  if (text == "true" || text == "1") return true;
  if (text == "false" || text == "0") return false;
  return std::nullopt;
}

std::optional<std::string> QtUserDefaults::stringValue(const std::string& key) {
  const QString k = QString::fromStdString(key);
  if (!settings_->contains(k)) return std::nullopt;
  const QVariant value = settings_->value(k);
  if (!value.canConvert<QString>()) return std::nullopt;
  return value.toString().toStdString();
}

void QtUserDefaults::setBool(const std::string& key, bool value) {
  settings_->setValue(QString::fromStdString(key), value);
  settings_->sync();
}

void QtUserDefaults::setString(const std::string& key, const std::string& value) {
  settings_->setValue(QString::fromStdString(key), QString::fromStdString(value));
  settings_->sync();
}

}  // namespace tilewick
