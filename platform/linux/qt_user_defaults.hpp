#pragma once
// User defaults in an INI file ($XDG_CONFIG_HOME/Tilewick.conf), through QSettings.
#include <memory>

#include "platform/user_defaults.hpp"

class QSettings;

namespace tilewick {

class QtUserDefaults final : public UserDefaults {
 public:
  explicit QtUserDefaults(const std::string& iniPath);
  ~QtUserDefaults() override;

  std::optional<bool> boolValue(const std::string& key) override;
  std::optional<std::string> stringValue(const std::string& key) override;
  void setBool(const std::string& key, bool value) override;
  void setString(const std::string& key, const std::string& value) override;

 private:
  std::unique_ptr<QSettings> settings_;
};

}  // namespace tilewick
