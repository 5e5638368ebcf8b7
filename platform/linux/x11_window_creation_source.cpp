/*
 * Tells observers about new windows of their process by comparing each reading of the root's
 * client list with the set seen before. A property change wakes the notifier, pump() drains the
 * queued events, and refresh() finds the newcomers and runs callbacks. Windows that match no
 * observer wait in unclaimed_ until a launch observer for their process takes them.
 */
#include "platform/linux/x11_window_creation_source.hpp"

#include <QSocketNotifier>

#include "platform/linux/x11_connection.hpp"

namespace tilewick {

X11WindowCreationSource::X11WindowCreationSource(Executor&) : x_(std::make_unique<x11::Connection>()) {
  if (!x_->ok()) return;
  // Events are selected before the first read, so a window that appears between the two still
  // raises a change.
  x_->selectInput(x_->root(), XCB_EVENT_MASK_PROPERTY_CHANGE);
  auto list = x_->windowList(x_->root(), "_NET_CLIENT_LIST");
  known_.insert(list.begin(), list.end());
  x_->flush();
  notifier_ = std::make_unique<QSocketNotifier>(x_->fd(), QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { pump(); });
}

X11WindowCreationSource::~X11WindowCreationSource() = default;

void X11WindowCreationSource::pump() {
  if (x_->drainClientListChanges()) refresh();
}

void X11WindowCreationSource::refresh() {
  auto list = x_->windowList(x_->root(), "_NET_CLIENT_LIST");
  std::set<uint32_t> now(list.begin(), list.end());
  std::vector<std::pair<uint32_t, Pid>> fresh;
  for (uint32_t w : list) {
    if (known_.count(w) != 0) continue;
    if (auto pid = x_->windowPid(w)) fresh.emplace_back(w, *pid);
  }
  // Stored before any callback runs: a callback may call observe(), which pumps and can re-enter
  // refresh(), and the same windows must not count as new again.
  known_ = std::move(now);
  std::erase_if(unclaimed_, [&](const auto& item) { return known_.count(item.first) == 0; });
  for (const auto& [w, pid] : fresh) {
    // A callback may add or remove observers: walk a copy of the ids.
    std::vector<ObserverId> ids;
    for (const auto& [id, o] : observers_) {
      if (o.pid == pid) ids.push_back(id);
    }
    if (ids.empty()) unclaimed_.emplace_back(w, pid);
    for (ObserverId id : ids) {
      auto it = observers_.find(id);
      if (it == observers_.end()) continue;
      auto callback = it->second.callback;  // it may remove its observer
      callback(WindowHandle{w});
    }
  }
  // Waiting for replies can move events from the socket into the connection's queue, where the
  // notifier would not see them.
  pump();  // events that queued behind the replies
}

std::optional<WindowCreationSource::ObserverId> X11WindowCreationSource::observe(
    Pid pid, Since since, std::function<void(WindowHandle)> callback) {
  if (!x_->ok() || !callback) return std::nullopt;
  pump();  // list changes already queued belong to windows older than this subscription
  ObserverId id = next_++;
  observers_[id] = {pid, std::move(callback)};
  if (since == Since::launch) {
    std::vector<uint32_t> earlier;
    // Claimed windows leave the list before delivery, so a nested observe() can't hand them out
    // twice.
    std::erase_if(unclaimed_, [&](const auto& item) {
      if (item.second != pid) return false;
      earlier.push_back(item.first);
      return true;
    });
    for (uint32_t w : earlier) {
      auto it = observers_.find(id);
      if (it == observers_.end()) break;
      auto deliver = it->second.callback;
      deliver(WindowHandle{w});
    }
  }
  return id;
}

void X11WindowCreationSource::remove(ObserverId id) { observers_.erase(id); }

}  // namespace tilewick
