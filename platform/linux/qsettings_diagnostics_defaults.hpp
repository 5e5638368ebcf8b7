#pragma once
// The diagnostics' user defaults in the program's settings file
// ($XDG_CONFIG_HOME/Tilewick.conf, INI).
#include <QSettings>
#include <memory>

#include "platform/diagnostics_defaults.hpp"

namespace tilewick {

class QSettingsDiagnosticsDefaults final : public DiagnosticsDefaults {
 public:
  QSettingsDiagnosticsDefaults();
  explicit QSettingsDiagnosticsDefaults(const std::string& path);

  std::optional<std::string> text(std::string_view key) override;
  void setText(std::string_view key, const std::string& value) override;

  static std::string defaultPath();

 private:
  std::unique_ptr<QSettings> settings_;
};

}  // namespace tilewick
