#pragma once
// Applications starting and quitting. Handlers run on the main thread and stay
// registered for the life of the port.
#include <functional>

#include "platform/applications.hpp"

namespace tilewick {

class AppNotifications {
 public:
  virtual ~AppNotifications() = default;
  virtual void onLaunch(std::function<void(const RunningApp&)> handler) = 0;
  virtual void onQuit(std::function<void(const RunningApp&)> handler) = 0;
};

}  // namespace tilewick
