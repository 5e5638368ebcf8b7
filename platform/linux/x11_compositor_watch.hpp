#pragma once
// Whether a compositing manager runs on the default screen, followed while the
// program runs: the owner of the manager selection _NET_WM_CM_S<n>, watched
// through XFixes on Qt's X connection. Surfaces that draw differently with and
// without one subscribe and switch the moment a manager starts or stops.
// Main thread; needs a QGuiApplication on the xcb platform.
#include <functional>
#include <memory>
#include <vector>

namespace tilewick {

class CompositorWatch {
 public:
  // The watch of the running application's connection.
  static CompositorWatch& current();

  bool running() const { return running_; }
  // `changed` runs on the main thread after each start or stop until the
  // returned handle is dropped.
  [[nodiscard]] std::shared_ptr<void> subscribe(std::function<void(bool running)> changed);

  // The selection's owner as the server reports it now (a round trip); for
  // when an event may not have arrived yet.
  void refresh();

  CompositorWatch();
  ~CompositorWatch();
  CompositorWatch(const CompositorWatch&) = delete;
  CompositorWatch& operator=(const CompositorWatch&) = delete;

  struct Filter;

 private:
  void ownerChanged(bool running);

  bool running_ = false;
  std::unique_ptr<Filter> filter_;
  std::vector<std::weak_ptr<std::function<void(bool)>>> listeners_;
};

}  // namespace tilewick
