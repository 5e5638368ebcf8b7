/*
 * Finds launched and quit programs by comparing the running ones with those of the previous poll,
 * keyed by process id. A program that starts and ends between two polls goes unnoticed.
 */
#include "platform/linux/polled_app_notifications.hpp"

namespace tilewick {

PolledAppNotifications::PolledAppNotifications(Applications& applications, Scheduler& scheduler)
    : applications_(applications), scheduler_(scheduler) {
  // Programs already running are the baseline and are not reported as launches.
  for (const auto& app : applications_.running()) known_[app.pid] = app;
  timer_ = scheduler_.after(interval, [this] { poll(); });
}

PolledAppNotifications::~PolledAppNotifications() {
  if (timer_) scheduler_.cancel(*timer_);
}

void PolledAppNotifications::onLaunch(std::function<void(const RunningApp&)> handler) {
  launch_.push_back(std::move(handler));
}

void PolledAppNotifications::onQuit(std::function<void(const RunningApp&)> handler) {
  quit_.push_back(std::move(handler));
}

void PolledAppNotifications::poll() {
  std::map<Pid, RunningApp> now;
  for (const auto& app : applications_.running()) now[app.pid] = app;
  std::vector<RunningApp> launched, quit;
  for (const auto& [pid, app] : now)
    if (!known_.count(pid)) launched.push_back(app);
  for (const auto& [pid, app] : known_)
    if (!now.count(pid)) quit.push_back(app);
  // Stored before the handlers run; they get copies from the two lists, quits before launches.
  known_ = std::move(now);
  for (const auto& app : quit)
    for (auto& h : quit_) h(app);
  for (const auto& app : launched)
    for (auto& h : launch_) h(app);
  // Armed again only after the handlers return, so polls never overlap. The destructor cancels
  // this latest timer.
  timer_ = scheduler_.after(interval, [this] { poll(); });
}

}  // namespace tilewick
