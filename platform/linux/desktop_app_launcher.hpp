#pragma once
// Starts applications through their .desktop entries with `gio launch`, run
// directly (never through a shell). Thread-safe.
#include <string>
#include <string_view>
#include <vector>

#include "platform/app_launcher.hpp"

namespace tilewick {

// Letters, digits and ". _ + -", at least one: the only app ids looked up.
bool isWellFormedAppId(std::string_view appId);

class DesktopAppLauncher final : public AppLauncher {
 public:
  // The data folders default to $XDG_DATA_HOME and $XDG_DATA_DIRS; the program is
  // looked up on PATH.
  explicit DesktopAppLauncher(std::vector<std::string> dataDirs = {}, std::string program = "gio");

  std::optional<std::string> location(const std::string& appId) override;
  // The completion runs on a thread of its own once the launch tool has exited.
  void open(const std::string& location, std::function<void(std::optional<std::string>)> completion) override;

 private:
  std::vector<std::string> dataDirs_;
  std::string program_;
};

}  // namespace tilewick
