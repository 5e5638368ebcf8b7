#pragma once
// New windows per process, from the root's _NET_CLIENT_LIST. Main thread;
// needs a QCoreApplication.
#include <functional>
#include <map>
#include <memory>
#include <set>

#include "platform/execution.hpp"
#include "platform/window_access.hpp"

class QSocketNotifier;

namespace tilewick {

namespace x11 {
class Connection;
}

class X11WindowCreationSource final : public WindowCreationSource {
 public:
  explicit X11WindowCreationSource(Executor& main);
  ~X11WindowCreationSource() override;

  // A new subscription also gets, asynchronously, the process's windows that
  // appeared (since this source started) before it.
  std::optional<ObserverId> observe(Pid, std::function<void(WindowHandle)>) override;
  void remove(ObserverId) override;

 private:
  void pump();
  void refresh();

  Executor& main_;
  std::unique_ptr<x11::Connection> x_;
  std::unique_ptr<QSocketNotifier> notifier_;
  std::set<uint32_t> known_;
  std::map<uint32_t, Pid> appeared_;
  struct Observer {
    Pid pid;
    std::function<void(WindowHandle)> callback;
  };
  std::map<ObserverId, Observer> observers_;
  ObserverId next_ = 1;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tilewick
