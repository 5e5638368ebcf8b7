#pragma once
// The window service on the real X11 ports, its completions on a Qt loop.
#include <memory>
#include <optional>

#include "app/window/window_service.hpp"
#include "platform/linux/qt_main_executor.hpp"
#include "platform/linux/x11_applications.hpp"
#include "platform/linux/x11_window_access.hpp"
#include "platform/linux/x11_window_creation_source.hpp"
#include "qt_loop.hpp"

namespace tilewick::x11test {

struct X11Service {
  X11Service() : creation((qtApp(), main)) {
    service = std::make_unique<WindowService>(WindowService::Executors{main, queue, scan, list}, factory, creation,
                                              apps, clock);
  }
  // Places and waits (on the Qt loop) for the result.
  std::optional<PlacementResult> place(const WindowRef& ref, quire::Rect target, PlacementStrategy strategy) {
    std::optional<PlacementResult> result;
    service->place(ref, target, strategy, [&](PlacementResult r) { result = std::move(r); });
    runLoopUntil([&] { return result.has_value(); }, std::chrono::seconds(10));
    return result;
  }

  QtMainExecutor main;
  SerialQueue queue{"queue"}, scan{"scan"}, list{"list"};
  X11WindowAccessFactory factory;
  X11WindowCreationSource creation;
  X11Applications apps;
  SystemClock clock;
  std::unique_ptr<WindowService> service;
};

}  // namespace tilewick::x11test
