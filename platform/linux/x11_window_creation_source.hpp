#pragma once
// New windows per process, from the root's _NET_CLIENT_LIST. Main thread;
// needs a QCoreApplication.
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "platform/execution.hpp"
#include "platform/window_access.hpp"

class QSocketNotifier;

namespace tilewick {

namespace x11 {
class Connection;
}

class X11WindowCreationSource final : public WindowCreationSource {
 public:
  // Callbacks run on the main thread, where the root's events are read.
  explicit X11WindowCreationSource(Executor& main);
  ~X11WindowCreationSource() override;

  // A `subscription` observer gets only windows that appear after it: rules
  // reach windows already open only when the user asks for that. A `launch`
  // observer also gets the process's windows that appeared since this source
  // started and that no observer got.
  std::optional<ObserverId> observe(Pid, Since, std::function<void(WindowHandle)>) override;
  void remove(ObserverId) override;

 private:
  void pump();
  void refresh();

  std::unique_ptr<x11::Connection> x_;
  std::unique_ptr<QSocketNotifier> notifier_;
  std::set<uint32_t> known_;
  // New windows still listed that no observer got, in the order they appeared.
  std::vector<std::pair<uint32_t, Pid>> unclaimed_;
  struct Observer {
    Pid pid;
    std::function<void(WindowHandle)> callback;
  };
  std::map<ObserverId, Observer> observers_;
  ObserverId next_ = 1;
};

}  // namespace tilewick
