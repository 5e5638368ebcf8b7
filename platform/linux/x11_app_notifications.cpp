#include "platform/linux/x11_app_notifications.hpp"

#include <sys/syscall.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <algorithm>
#include <set>

#include "platform/linux/x11_connection.hpp"

namespace tilewick {

namespace {

int openPidfd(Pid pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
  (void)pid;
  return -1;
#endif
}

}  // namespace

X11AppNotifications::X11AppNotifications(Applications& apps)
    : apps_(apps), x_(std::make_unique<x11::Connection>()) {
  if (!x_->ok()) return;
  x_->selectInput(x_->root(), XCB_EVENT_MASK_PROPERTY_CHANGE);
  refresh(false);  // what runs already has started before us
  x_->flush();
  notifier_ = std::make_unique<QSocketNotifier>(x_->fd(), QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { pump(); });
}

X11AppNotifications::~X11AppNotifications() {
  for (auto& [pid, p] : processes_) {
    p.exit.reset();
    if (p.pidfd >= 0) ::close(p.pidfd);
  }
}

void X11AppNotifications::onLaunch(std::function<void(const RunningApp&)> handler) {
  launched_.push_back(std::move(handler));
}

void X11AppNotifications::onQuit(std::function<void(const RunningApp&)> handler) { quit_.push_back(std::move(handler)); }

void X11AppNotifications::onIdentified(std::function<void(const RunningApp&)> handler) {
  identified_.push_back(std::move(handler));
}

void X11AppNotifications::pump() {
  const xcb_atom_t clientList = x_->atom("_NET_CLIENT_LIST");
  const std::set<xcb_atom_t> naming = {XCB_ATOM_WM_CLASS, x_->atom("_GTK_APPLICATION_ID"),
                                       x_->atom("_KDE_NET_WM_DESKTOP_FILE")};
  // The reads below are round trips that leave what arrives meanwhile in
  // xcb's queue: drain until a pass finds nothing.
  for (bool more = true; more;) {
    bool listChanged = false;
    std::set<Pid> renamed;
    x_->drainPropertyChanges([&](const xcb_property_notify_event_t& p) {
      if (p.window == x_->root()) {
        listChanged = listChanged || p.atom == clientList;
      } else if (naming.count(p.atom) != 0) {
        if (auto it = windows_.find(p.window); it != windows_.end()) renamed.insert(it->second);
      }
    });
    if (listChanged) refresh(true);
    for (Pid pid : renamed) reidentify(pid);
    more = listChanged || !renamed.empty();
  }
}

void X11AppNotifications::reidentify(Pid pid) {
  auto it = processes_.find(pid);
  if (it == processes_.end()) return;
  auto app = apps_.byPid(pid);
  if (!app || (app->appId == it->second.app.appId && app->name == it->second.app.name)) return;
  it->second.app.appId = app->appId;
  it->second.app.name = app->name;
  const RunningApp named = it->second.app;
  auto handlers = identified_;
  for (auto& h : handlers) h(named);
}

void X11AppNotifications::refresh(bool announce) {
  std::set<Pid> present;
  std::map<uint32_t, Pid> listed;
  std::set<Pid> grew;  // processes with a new window
  for (uint32_t w : x_->windowList(x_->root(), "_NET_CLIENT_LIST")) {
    auto known = windows_.find(w);
    auto pid = known != windows_.end() ? std::optional<Pid>(known->second) : x_->windowPid(w);
    if (!pid) continue;
    if (known == windows_.end()) {
      // What names the application may be set after the window maps.
      x_->selectInput(w, XCB_EVENT_MASK_PROPERTY_CHANGE);
      grew.insert(*pid);
    }
    listed.emplace(w, *pid);
    present.insert(*pid);
  }
  windows_ = std::move(listed);
  // A name set from here on comes as an event; one set before is in what we read below.
  if (!grew.empty()) x_->sync();
  // Without a pidfd a process counts as gone with its last window.
  std::vector<Pid> gone;
  for (const auto& [pid, p] : processes_) {
    if (p.pidfd < 0 && present.count(pid) == 0) gone.push_back(pid);
  }
  for (Pid pid : gone) ended(pid);

  std::vector<RunningApp> started;
  for (Pid pid : present) {
    if (processes_.count(pid) != 0) continue;
    Process& p = processes_[pid];
    p.app = apps_.byPid(pid).value_or(RunningApp{pid, {}, {}, true, false});
    watchExit(pid);
    started.push_back(p.app);
  }
  if (announce) {
    for (const RunningApp& app : started) {
      auto handlers = launched_;  // a handler may register more
      for (auto& h : handlers) h(app);
    }
  }
  // A later window of a process without a name may bring one along.
  for (Pid pid : grew) {
    auto it = processes_.find(pid);
    const bool isNew = std::any_of(started.begin(), started.end(), [&](const RunningApp& a) { return a.pid == pid; });
    if (it != processes_.end() && !isNew && it->second.app.appId.empty()) reidentify(pid);
  }
}

void X11AppNotifications::watchExit(Pid pid) {
  Process& p = processes_[pid];
  p.pidfd = openPidfd(pid);
  if (p.pidfd < 0) return;
  p.exit = std::make_unique<QSocketNotifier>(p.pidfd, QSocketNotifier::Read);
  QObject::connect(p.exit.get(), &QSocketNotifier::activated, p.exit.get(), [this, pid] { ended(pid); });
}

void X11AppNotifications::ended(Pid pid) {
  auto it = processes_.find(pid);
  if (it == processes_.end()) return;
  const RunningApp app = it->second.app;
  if (it->second.exit) {
    it->second.exit->setEnabled(false);
    it->second.exit.release()->deleteLater();  // we may be inside its signal
  }
  if (it->second.pidfd >= 0) ::close(it->second.pidfd);
  processes_.erase(it);
  auto handlers = quit_;
  for (auto& h : handlers) h(app);
}

}  // namespace tilewick
