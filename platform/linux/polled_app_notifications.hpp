#pragma once
// Launches and quits, found by comparing the running applications every two
// seconds on the main thread.
#include <functional>
#include <map>
#include <vector>

#include "platform/app_notifications.hpp"
#include "platform/execution.hpp"

namespace tilewick {

class PolledAppNotifications final : public AppNotifications {
 public:
  static constexpr double interval = 2.0;
  PolledAppNotifications(Applications& applications, Scheduler& scheduler);
  ~PolledAppNotifications() override;
  void onLaunch(std::function<void(const RunningApp&)> handler) override;
  void onQuit(std::function<void(const RunningApp&)> handler) override;

 private:
  void poll();

  Applications& applications_;
  Scheduler& scheduler_;
  std::optional<TimerId> timer_;
  std::map<Pid, RunningApp> known_;
  std::vector<std::function<void(const RunningApp&)>> launch_, quit_;
};

}  // namespace tilewick
