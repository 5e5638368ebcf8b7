#pragma once
// Applications starting and quitting in an X11 session: a process counts as
// started when its first managed window appears in the root's _NET_CLIENT_LIST,
// and as quit when its pidfd reports the exit (else, without pidfd, when its
// last window leaves the list). Its id and name follow the registry's, which
// hears what names a window, also when it is set or changed after the map.
// Main thread; needs a QCoreApplication.
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "platform/app_notifications.hpp"

class QSocketNotifier;

namespace tilewick {

namespace x11 {
class Connection;
}
class X11Applications;

class X11AppNotifications final : public AppNotifications {
 public:
  // `apps` describes a process when it starts and tells of its new names; it
  // must outlive this object.
  explicit X11AppNotifications(X11Applications& apps);
  ~X11AppNotifications() override;

  void onLaunch(std::function<void(const RunningApp&)> handler) override;
  void onQuit(std::function<void(const RunningApp&)> handler) override;
  void onIdentified(std::function<void(const RunningApp&)> handler) override;

 private:
  struct Process {
    RunningApp app;
    int pidfd = -1;
    std::unique_ptr<QSocketNotifier> exit;
  };
  void pump();
  void refresh(bool announce);
  void renamed(const RunningApp&);
  void watchExit(Pid pid);
  void ended(Pid pid);

  X11Applications& apps_;
  std::unique_ptr<x11::Connection> x_;
  std::unique_ptr<QSocketNotifier> notifier_;
  std::map<Pid, Process> processes_;
  std::map<uint32_t, Pid> windows_;  // the listed windows with a process
  std::vector<std::function<void(const RunningApp&)>> launched_, quit_, identified_;
};

}  // namespace tilewick
