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
  // A started application's id or name changed: on X11 a window's WM_CLASS or
  // desktop id may be set after the window that announced the launch.
  virtual void onIdentified(std::function<void(const RunningApp&)> handler) = 0;
};

}  // namespace tilewick
