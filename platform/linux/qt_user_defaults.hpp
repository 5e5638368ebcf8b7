#pragma once
// User defaults in an INI file ($XDG_CONFIG_HOME/Tilewick.conf), through QSettings.
// Only a regular file of at most `userDefaultsLimit` bytes that can be read is
// used: a pipe or device could block for ever, a huge file would hold up the
// start, and an unreadable one would be written over. Anything else is left
// alone, the defaults are kept in memory for this run and problem() says why.
// A failed save is logged once and kept in problem() until a save works.
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/logger.hpp"
#include "platform/user_defaults.hpp"

class QSettings;

namespace tilewick {

class QtUserDefaults final : public UserDefaults {
 public:
  static constexpr size_t userDefaultsLimit = 1024 * 1024;

  explicit QtUserDefaults(const std::string& iniPath, Logger* logger = nullptr);
  ~QtUserDefaults() override;

  std::optional<bool> boolValue(const std::string& key) override;
  std::optional<std::string> stringValue(const std::string& key) override;
  void setBool(const std::string& key, bool value) override;
  void setString(const std::string& key, const std::string& value) override;

  std::optional<std::string> problem() const override { return problem_; }

 private:
  std::unique_ptr<QSettings> settings_;
  std::map<std::string, std::string> inMemory_;  // when settings_ is absent
  std::map<std::string, std::string> unsaved_;   // set since the last save that worked
  std::optional<std::string> problem_;
  std::string path_;
  Logger* logger_;
};

}  // namespace tilewick
