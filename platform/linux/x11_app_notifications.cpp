/*
 * Derives the start and exit of applications from the root window's client list. A change of the
 * list wakes pump, whose refresh maps windows to processes, adds new ones to processes_ and tries
 * to watch each through a pidfd; ended removes a process and calls the quit handlers. Name changes
 * come from the registry's thread, are queued to the main one and end in renamed, which updates
 * the stored copy that the quit handlers later get.
 */
#include "platform/linux/x11_app_notifications.hpp"

#include <sys/syscall.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <set>

#include "platform/linux/x11_applications.hpp"
#include "platform/linux/x11_connection.hpp"

namespace tilewick {

namespace {

int openPidfd(Pid pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
  (void)pid;
  // A negative descriptor makes refresh judge the exit from the window list instead.
  return -1;
#endif
}

}  // namespace

X11AppNotifications::X11AppNotifications(X11Applications& apps)
    : apps_(apps), x_(std::make_unique<x11::Connection>()) {
  if (!x_->ok()) return;
  x_->selectInput(x_->root(), XCB_EVENT_MASK_PROPERTY_CHANGE);
  refresh(false);  // what runs already has started before us
  x_->flush();
  notifier_ = std::make_unique<QSocketNotifier>(x_->fd(), QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { pump(); });
  // From the registry's thread to ours; nothing arrives once the notifier is gone.
  QObject* context = notifier_.get();
  apps_.onRenamed([context, this](const RunningApp& app) {
    QMetaObject::invokeMethod(context, [this, app] { renamed(app); }, Qt::QueuedConnection);
  });
}

X11AppNotifications::~X11AppNotifications() {
  // The registry calls the handler with the mutex held that this takes, so once it returns no call
  // is running or can start; calls already queued are dropped with the notifier that is their
  // context.
  apps_.clearRenamedHandler();
  for (auto& [pid, p] : processes_) {
    // The notifier goes before the descriptor it watches is closed.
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
  // The reads of a refresh are round trips that leave what arrives meanwhile
  // in xcb's queue: drain until a pass finds nothing.
  while (x_->drainClientListChanges()) refresh(true);
}

void X11AppNotifications::renamed(const RunningApp& app) {
  auto it = processes_.find(app.pid);
  if (it == processes_.end()) return;  // its start tells its name
  // The registry also reports a process it has just met, whose name we may already have from
  // byPid.
  if (app.appId == it->second.app.appId && app.name == it->second.app.name) return;
  it->second.app.appId = app.appId;
  it->second.app.name = app.name;
  const RunningApp named = it->second.app;
  auto handlers = identified_;
  for (auto& h : handlers) h(named);
}

void X11AppNotifications::refresh(bool announce) {
  std::set<Pid> present;
  std::map<uint32_t, Pid> listed;
  for (uint32_t w : x_->windowList(x_->root(), "_NET_CLIENT_LIST")) {
    auto known = windows_.find(w);
    // The process of a listed window is kept from the last refresh, which saves a round trip; a
    // window that had none is asked again each time.
    auto pid = known != windows_.end() ? std::optional<Pid>(known->second) : x_->windowPid(w);
    if (!pid) continue;
    listed.emplace(w, *pid);
    present.insert(*pid);
  }
  windows_ = std::move(listed);
  // Without a pidfd a process counts as gone with its last window.
  std::vector<Pid> gone;
  for (const auto& [pid, p] : processes_) {
    if (p.pidfd < 0 && present.count(pid) == 0) gone.push_back(pid);
  }
  // ended erases from processes_, which would invalidate the iterator of the loop above, hence the
  // separate list.
  for (Pid pid : gone) ended(pid);

  std::vector<RunningApp> started;
  for (Pid pid : present) {
    if (processes_.count(pid) != 0) continue;
    Process& p = processes_[pid];
    // A process the registry doesn't know yet starts without an id or name; renamed fills them in
    // once they are known.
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
  // Erased before the handlers run: a further call for this pid then returns at the lookup, and
  // its exit is told once.
  processes_.erase(it);
  auto handlers = quit_;
  for (auto& h : handlers) h(app);
}

}  // namespace tilewick
