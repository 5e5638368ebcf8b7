#pragma once
// The running applications of an X11 session: the processes behind the
// managed windows. Thread-safe.
#include <memory>
#include <mutex>
#include <optional>

#include "platform/applications.hpp"
#include "platform/linux/app_identity.hpp"

namespace tilewick {

namespace x11 {
class Connection;
}

class X11Applications final : public Applications {
 public:
  X11Applications();
  ~X11Applications() override;

  std::vector<RunningApp> running() override;
  std::optional<RunningApp> byPid(Pid) override;
  std::optional<RunningApp> frontmost() override;
  std::optional<std::string> iconPath(const std::string& appId) override;

 private:
  const std::vector<DesktopEntry>& entries();  // lock held
  RunningApp describe(Pid, const std::vector<uint32_t>& windows);

  std::mutex mutex_;
  std::unique_ptr<x11::Connection> x_;
  std::vector<std::string> dataDirs_;
  std::optional<std::vector<DesktopEntry>> entries_;
};

}  // namespace tilewick
