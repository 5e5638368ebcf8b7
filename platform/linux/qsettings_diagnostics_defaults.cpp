/*
 * Keeps text values under string keys in an INI file through QSettings, at a given path or at one
 * worked out from the environment.
 */
#include "platform/linux/qsettings_diagnostics_defaults.hpp"

#include <cstdlib>

namespace tilewick {

namespace {
QString keyOf(std::string_view key) { return QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size())); }
}  // namespace

std::string QSettingsDiagnosticsDefaults::defaultPath() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  // An unset, empty or relative XDG_CONFIG_HOME falls through to HOME; "/home/a/cfg" gives
  // "/home/a/cfg/Tilewick.conf".
  if (config && config[0] == '/') return std::string(config) + "/Tilewick.conf";
  const char* home = std::getenv("HOME");
  return std::string(home ? home : "") + "/.config/Tilewick.conf";
}

QSettingsDiagnosticsDefaults::QSettingsDiagnosticsDefaults() : QSettingsDiagnosticsDefaults(defaultPath()) {}

QSettingsDiagnosticsDefaults::QSettingsDiagnosticsDefaults(const std::string& path)
    : settings_(std::make_unique<QSettings>(QString::fromStdString(path), QSettings::IniFormat)) {}

std::optional<std::string> QSettingsDiagnosticsDefaults::text(std::string_view key) {
  const QVariant value = settings_->value(keyOf(key));
  // Another type counts as absent, such as the string list QSettings makes of an unquoted "a,b" in
  // an INI file.
  if (!value.isValid() || value.typeId() != QMetaType::QString) return std::nullopt;
  return value.toString().toStdString();
}

void QSettingsDiagnosticsDefaults::setText(std::string_view key, const std::string& value) {
  settings_->setValue(keyOf(key), QString::fromStdString(value));
  // Writes to disk now instead of at QSettings' own later sync.
  settings_->sync();
}

}  // namespace tilewick
