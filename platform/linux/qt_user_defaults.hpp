#pragma once
// User defaults in an INI file ($XDG_CONFIG_HOME/Tilewick.conf), through QSettings.
// Something other than a file at that path (a pipe, a device, a folder) is left
// alone: reading it could block for ever. The defaults are then kept in memory
// for this run and problem() says why.
#include <map>
#include <memory>
#include <optional>
#include <string>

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

  const std::optional<std::string>& problem() const { return problem_; }

 private:
  std::unique_ptr<QSettings> settings_;
  std::map<std::string, std::string> inMemory_;  // when settings_ is absent
  std::optional<std::string> problem_;
};

}  // namespace tilewick
