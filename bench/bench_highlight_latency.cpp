// Highlight latency of a window drag: from the arrival of a dragged event to the
// overlay's changed area repainted, on a private X server (Xvfb 2560×1440 with
// openbox and xcompmgr) with the real overlay windows and a 3×3 grid. A scripted
// drag of 1,000 events wanders across zones and their shared edges (spans); the
// repaint is run synchronously after each event so that painting counts.
// Qt's headers go before Xlib's, whose macros clash with them.
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/snapping/snap_controller.hpp"
#include "platform/linux/qt_beeper.hpp"
#include "platform/linux/qt_main_executor.hpp"
#include "platform/linux/qt_overlay_window.hpp"
#include "platform/linux/x11_applications.hpp"
#include "platform/linux/x11_displays.hpp"
#include "platform/linux/x11_window_access.hpp"
#include "platform/linux/x11_window_creation_source.hpp"
#include "snapping/recording_logger.hpp"
#include "snapping/snap_controller_internals.hpp"
#include "x_session.hpp"

namespace tilewick {
namespace {

constexpr double kBudgetMicros = 8000;
constexpr int kEvents = 1000;

// The pointer's path, top-left coordinates: a slow figure that crosses the grid's
// inner edges again and again, so that single zones, spans of two and the
// four-zone corners alternate.
quire::Point pathPoint(int i) {
  const double t = static_cast<double>(i) / kEvents * 2 * M_PI;
  return {1280 + 1150 * std::sin(3 * t), 720 + 650 * std::sin(4 * t + 0.7)};
}

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t index = std::min(v.size() - 1, static_cast<size_t>(std::ceil(p * static_cast<double>(v.size()))) - 1);
  return v[index];
}

void HighlightLatency(benchmark::State& state) {
  std::string error;
  x11test::SessionOptions options;
  options.compositor = true;
  auto session = x11test::XSession::start(options, &error);
  if (!session) {
    state.SkipWithError(("no X server: " + error).c_str());
    return;
  }
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  int argc = 1;
  char name[] = "bench";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);

  QtMainExecutor main;
  SerialQueue queue("ax"), scan("ax-scan"), list("ax-list");
  SystemClock clock;
  QtScheduler scheduler;
  X11WindowAccessFactory access;
  X11WindowCreationSource creation(main);
  X11Applications applications;
  X11Displays displays(scheduler);
  QtOverlayWindows overlayWindows;
  QtBeeper beeper;
  RecordingLogger logger;
  Metrics metrics;
  WindowService service(WindowService::Executors{main, queue, scan, list}, access, creation, applications, clock);
  auto grid = quire::Layout(quire::Uuid::random(), "Grid 3\u00D73", quire::GridSpec::evenGrid(3, 3), 0);
  SnapController controller(service, metrics, quire::AppConfig({grid}),
                            SnapControllerPorts{displays, applications, overlayWindows, beeper, logger, clock,
                                                scheduler, [](int64_t) { return Rgba{0.2, 0.5, 1, 1}; }, {}});
  controller.rebuildScreens();
  QCoreApplication::processEvents();

  std::vector<double> latencies;
  std::vector<double> controllerOnly;  // up to the highlight handed to the window, without its repaint
  for (auto _ : state) {
    // A window drag with the drag key held, as the probe would have found it.
    SnapControllerInternals inside(controller);
    inside.mouseDown = true;
    inside.isWindowDrag = true;
    latencies.clear();
    controllerOnly.clear();
    for (int i = 0; i < kEvents; ++i) {
      const int changesBefore = metrics.highlightUpdates;
      const Nanos arrival = clock.uptimeNanos();
      controller.handleMouseEvent(
          MouseEvent{MouseEventType::leftDragged, pathPoint(i), modifierFlag::shift, arrival});
      QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
      const Nanos painted = clock.uptimeNanos();
      if (metrics.highlightUpdates != changesBefore) {
        latencies.push_back(static_cast<double>(painted - arrival) / 1000);
        controllerOnly.push_back(metrics.lastHighlightMicros.value_or(0));
      }
      QCoreApplication::processEvents();
    }
    controller.resetDrag();
    QCoreApplication::processEvents();
  }
  for (SerialQueue* q : {&queue, &scan, &list}) q->shutdown();

  const double p50 = percentile(latencies, 0.50), p99 = percentile(latencies, 0.99);
  const double max = latencies.empty() ? 0 : *std::max_element(latencies.begin(), latencies.end());
  state.counters["changes"] = static_cast<double>(latencies.size());
  state.counters["p50_us"] = p50;
  state.counters["p99_us"] = p99;
  state.counters["max_us"] = max;
  state.counters["budget_us"] = kBudgetMicros;
  state.counters["controller_p99_us"] = percentile(controllerOnly, 0.99);
  std::printf("highlight latency over %zu changes of %d events: p50 %.0f us, p99 %.0f us, max %.0f us "
              "(budget %.0f us); before the repaint: p99 %.0f us\n",
              latencies.size(), kEvents, p50, p99, max, kBudgetMicros, percentile(controllerOnly, 0.99));
}
BENCHMARK(HighlightLatency)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tilewick
