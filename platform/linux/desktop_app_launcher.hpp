#pragma once
// Starts an application through its .desktop entry with `gio launch`, never
// through a shell.
#include "platform/app_launcher.hpp"

namespace tilewick {

class DesktopAppLauncher final : public AppLauncher {
 public:
  std::optional<std::string> location(const std::string& appId) override;
  void open(const std::string& location, std::function<void(std::optional<std::string> error)> completion) override;
};

}  // namespace tilewick
