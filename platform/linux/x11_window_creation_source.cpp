#include "platform/linux/x11_window_creation_source.hpp"

#include <QSocketNotifier>

#include "platform/linux/x11_connection.hpp"

namespace tilewick {

X11WindowCreationSource::X11WindowCreationSource(Executor& main)
    : main_(main), x_(std::make_unique<x11::Connection>()) {
  if (!x_->ok()) return;
  x_->selectInput(x_->root(), XCB_EVENT_MASK_PROPERTY_CHANGE);
  auto list = x_->windowList(x_->root(), "_NET_CLIENT_LIST");
  known_.insert(list.begin(), list.end());
  x_->flush();
  notifier_ = std::make_unique<QSocketNotifier>(x_->fd(), QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { pump(); });
}

X11WindowCreationSource::~X11WindowCreationSource() { *alive_ = false; }

void X11WindowCreationSource::pump() {
  if (x_->drainClientListChanges()) refresh();
}

void X11WindowCreationSource::refresh() {
  auto list = x_->windowList(x_->root(), "_NET_CLIENT_LIST");
  std::set<uint32_t> now(list.begin(), list.end());
  std::vector<std::pair<uint32_t, Pid>> fresh;
  for (uint32_t w : list) {
    if (known_.count(w) != 0) continue;
    if (auto pid = x_->windowPid(w)) {
      appeared_[w] = *pid;
      fresh.emplace_back(w, *pid);
    }
  }
  for (auto it = appeared_.begin(); it != appeared_.end();) {
    it = now.count(it->first) == 0 ? appeared_.erase(it) : std::next(it);
  }
  known_ = std::move(now);
  for (const auto& [w, pid] : fresh) {
    // A callback may add or remove observers: walk a copy of the ids.
    std::vector<ObserverId> ids;
    for (const auto& [id, o] : observers_) {
      if (o.pid == pid) ids.push_back(id);
    }
    for (ObserverId id : ids) {
      auto it = observers_.find(id);
      if (it != observers_.end()) it->second.callback(WindowHandle{w});
    }
  }
  pump();  // events that queued behind the replies
}

std::optional<WindowCreationSource::ObserverId> X11WindowCreationSource::observe(
    Pid pid, std::function<void(WindowHandle)> callback) {
  if (!x_->ok() || !callback) return std::nullopt;
  ObserverId id = next_++;
  observers_[id] = {pid, std::move(callback)};
  std::vector<uint32_t> earlier;
  for (const auto& [w, owner] : appeared_) {
    if (owner == pid) earlier.push_back(w);
  }
  if (!earlier.empty()) {
    main_.post([this, alive = std::weak_ptr<bool>(alive_), id, earlier] {
      if (alive.expired()) return;
      for (uint32_t w : earlier) {
        auto it = observers_.find(id);
        if (it == observers_.end()) return;
        if (appeared_.count(w) != 0) it->second.callback(WindowHandle{w});
      }
    });
  }
  return id;
}

void X11WindowCreationSource::remove(ObserverId id) { observers_.erase(id); }

}  // namespace tilewick
