#include "platform/linux/qt_user_defaults.hpp"

#include <QSettings>

namespace tilewick {

QtUserDefaults::QtUserDefaults(const std::string& path)
    : settings_(std::make_unique<QSettings>(QString::fromStdString(path), QSettings::IniFormat)) {}
QtUserDefaults::~QtUserDefaults() = default;

std::optional<bool> QtUserDefaults::boolValue(const std::string& key) {
  const QVariant v = settings_->value(QString::fromStdString(key));
  if (!v.isValid()) return std::nullopt;
  // INI files keep every value as text.
  const QString text = v.toString();
  if (text == "true") return true;
  if (text == "false") return false;
  return std::nullopt;
}

std::optional<std::string> QtUserDefaults::stringValue(const std::string& key) {
  const QVariant v = settings_->value(QString::fromStdString(key));
  if (!v.isValid() || !v.canConvert<QString>()) return std::nullopt;
  return v.toString().toStdString();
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
