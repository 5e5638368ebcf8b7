#pragma once
// The snap controller of the end-to-end benchmarks with every real X11 port:
// window access on its worker threads, applications, displays, the given
// overlay windows and, when asked for, the raw input taps. A 3×3 grid. Needs a
// QApplication on the xcb platform.
#include <memory>

#include "app/snapping/snap_controller.hpp"
#include "platform/linux/qt_beeper.hpp"
#include "platform/linux/qt_main_executor.hpp"
#include "platform/linux/x11_applications.hpp"
#include "platform/linux/x11_displays.hpp"
#include "platform/linux/x11_input_taps.hpp"
#include "platform/linux/x11_window_access.hpp"
#include "platform/linux/x11_window_creation_source.hpp"
#include "snapping/recording_logger.hpp"

namespace tilewick::bench {

struct SnapRig {
  SnapRig(OverlayWindows& overlays, bool withInput)
      : creation(main),
        displays(scheduler),
        input(withInput ? std::make_unique<X11InputTaps>(clock) : nullptr),
        service(WindowService::Executors{main, queue, scan, list}, access, creation, applications, clock),
        controller(service, metrics,
                   quire::AppConfig({quire::Layout(quire::Uuid::random(), "Grid 3\u00D73",
                                                   quire::GridSpec::evenGrid(3, 3), 0)}),
                   SnapControllerPorts{displays, applications, overlays, beeper, logger, clock, scheduler,
                                       [](int64_t) { return Rgba{0.2, 0.5, 1, 1}; }, {}, input.get()}) {}
  ~SnapRig() {
    for (SerialQueue* q : {&queue, &scan, &list}) q->shutdown();
  }

  QtMainExecutor main;
  SerialQueue queue{"ax"}, scan{"ax-scan"}, list{"ax-list"};
  SystemClock clock;
  QtScheduler scheduler;
  X11WindowAccessFactory access;
  X11WindowCreationSource creation;
  X11Applications applications;
  X11Displays displays;
  std::unique_ptr<X11InputTaps> input;
  QtBeeper beeper;
  RecordingLogger logger;
  Metrics metrics;
  WindowService service;
  SnapController controller;
};

}  // namespace tilewick::bench
