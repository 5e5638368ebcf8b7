// Highlight latency of a window drag: from the arrival of a dragged event to the
// overlay's changed area repainted and on the X server (a round trip on Qt's
// connection after the repaint), on a private X server (Xvfb 2560×1440 with
// openbox, with xcompmgr and without a compositor) with the real overlay
// windows and a 3×3 grid. A scripted drag of 4,000 events (16 rounds of one figure) wanders across zones
// and their shared edges (spans); the repaint is run synchronously after each
// event so that painting counts. The first change, which shows the overlay, is
// reported apart.
// Qt's headers go before Xlib's, whose macros clash with them.
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <benchmark/benchmark.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/linux/qt_overlay_window.hpp"
#include "snap_rig.hpp"
#include "x_session.hpp"

namespace tilewick {
namespace {

constexpr double kBudgetMicros = 8000;
constexpr double kFirstShowBudgetMicros = 16000;
constexpr int kPathPeriod = 250;
constexpr int kEvents = 16 * kPathPeriod;

// The pointer's path, top-left coordinates: a slow figure that crosses the grid's
// inner edges again and again, so that single zones, spans of two and the
// four-zone corners alternate.
quire::Point pathPoint(int i) {
  const double t = static_cast<double>(i % kPathPeriod) / kPathPeriod * 2 * M_PI;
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
  options.compositor = state.range(0) != 0;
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

  QtOverlayWindows overlayWindows;
  bench::SnapRig rig(overlayWindows, false);
  SnapController& controller = rig.controller;
  Metrics& metrics = rig.metrics;
  SystemClock& clock = rig.clock;
  controller.rebuildScreens();
  QCoreApplication::processEvents();
  auto* native = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t* xcb = native != nullptr ? native->connection() : nullptr;
  // The server has the pixels once it answered a request sent after them.
  auto onServer = [xcb] {
    if (xcb != nullptr) std::free(xcb_get_input_focus_reply(xcb, xcb_get_input_focus(xcb), nullptr));
  };
  double firstShow = 0;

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
      onServer();
      const Nanos painted = clock.uptimeNanos();
      if (metrics.highlightUpdates != changesBefore && firstShow == 0) {
        firstShow = static_cast<double>(painted - arrival) / 1000;
      } else if (metrics.highlightUpdates != changesBefore) {
        latencies.push_back(static_cast<double>(painted - arrival) / 1000);
        controllerOnly.push_back(metrics.lastHighlightMicros.value_or(0));
      }
      QCoreApplication::processEvents();
    }
    controller.resetDrag();
    QCoreApplication::processEvents();
  }

  const double p50 = percentile(latencies, 0.50), p99 = percentile(latencies, 0.99);
  const double max = latencies.empty() ? 0 : *std::max_element(latencies.begin(), latencies.end());
  state.counters["changes"] = static_cast<double>(latencies.size());
  state.counters["p50_us"] = p50;
  state.counters["p99_us"] = p99;
  state.counters["max_us"] = max;
  state.counters["budget_us"] = kBudgetMicros;
  state.counters["controller_p99_us"] = percentile(controllerOnly, 0.99);
  state.counters["first_show_us"] = firstShow;
  const char* scene = options.compositor ? "with a compositor" : "without a compositor";
  std::printf("highlight latency %s over %zu changes of %d events: p50 %.0f us, p99 %.0f us, max %.0f us "
              "(budget %.0f us); before the repaint: p99 %.0f us; first show %.0f us\n",
              scene, latencies.size(), kEvents, p50, p99, max, kBudgetMicros, percentile(controllerOnly, 0.99),
              firstShow);
  std::printf("  p99 %s: %.0f us, goal <= 1000 us: %s; p99/budget %.2f; first show %.0f us, goal <= %.0f us: %s\n",
              scene, p99, p99 <= 1000 ? "met" : "NOT MET", p99 / kBudgetMicros, firstShow, kFirstShowBudgetMicros,
              firstShow <= kFirstShowBudgetMicros ? "met" : "NOT MET");
}
BENCHMARK(HighlightLatency)->Arg(1)->Arg(0)->ArgName("compositor")->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tilewick
