#pragma once
// The user's small preferences kept outside config.json (which place holds the
// configuration, diagnostics bookkeeping). Main thread.
#include <optional>
#include <string>

namespace tilewick {

class UserDefaults {
 public:
  virtual ~UserDefaults() = default;
  // Nothing when the key is absent or holds another kind of value.
  virtual std::optional<bool> boolValue(const std::string& key) = 0;
  virtual std::optional<std::string> stringValue(const std::string& key) = 0;
  virtual void setBool(const std::string& key, bool value) = 0;
  virtual void setString(const std::string& key, const std::string& value) = 0;
  // Why the preferences are not kept on disk (a file that cannot be used, a
  // save that failed); nothing while they are.
  virtual std::optional<std::string> problem() const = 0;
};

}  // namespace tilewick
