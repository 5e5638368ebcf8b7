// Highlight latency of a window drag, end to end: from an XTest motion to the
// overlay's DAMAGE on the X server, read on a connection of its own as a
// compositor reads it (one report until it is taken back: a report per
// rectangle drawn would have the server write to that connection for each
// piece of a shaped window's clip, and time that instead), on a
// private X server (Xvfb 2560×1440 with openbox, with xcompmgr and without a
// compositor) with the real input taps, overlay windows and a 3×3 grid. The
// drag key is held and the button pressed; the pointer jumps between zone
// centres, shared edges (spans of two) and inner corners (spans of four), so
// that every motion changes the highlight, at most one motion every 8 ms as a
// mouse sends them. The first change, which shows the
// overlay, is reported apart. The floor beside it: a bare fill of a zone's size
// into a window of the same kind, from the request to its DAMAGE.
// Qt's headers go before Xlib's, whose macros clash with them.
#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QWindow>
#include <benchmark/benchmark.h>
#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/linux/qt_overlay_window.hpp"
#include "snap_rig.hpp"
#include "snapping/snap_controller_internals.hpp"
// clang-format off
#include "x_session.hpp"
#include "bench_support.hpp"
#include <X11/keysym.h>
// clang-format on

namespace tilewick {
namespace {

using Clock = std::chrono::steady_clock;
constexpr double kBudgetMicros = 8000;
constexpr double kFirstShowBudgetMicros = 16000;
constexpr int kChanges = 1200;
constexpr auto kGiveUp = std::chrono::milliseconds(200);
// A hand's pace: a motion no sooner than this after the one before, as a
// 125 Hz mouse sends them; back to back, the compositor's repaint of the last
// change would be timed instead.
constexpr auto kPace = std::chrono::milliseconds(8);

double microsSince(Clock::time_point t) { return std::chrono::duration<double, std::micro>(Clock::now() - t).count(); }

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t index = std::min(v.size() - 1, static_cast<size_t>(std::ceil(p * static_cast<double>(v.size()))) - 1);
  return v[index];
}

// The points of a 3×3 grid on 2560×1440 (top-left coordinates) whose targets
// all differ: each zone's centre, the middle of each shared edge, each inner corner.
std::vector<std::pair<int, int>> targetPoints() {
  std::vector<std::pair<int, int>> out;
  const double w = 2560.0 / 3, h = 1440.0 / 3;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) out.emplace_back(static_cast<int>((i + 0.5) * w), static_cast<int>((j + 0.5) * h));
  }
  for (int i = 1; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      out.emplace_back(static_cast<int>(i * w), static_cast<int>((j + 0.5) * h));
      out.emplace_back(static_cast<int>((j + 0.5) * w), static_cast<int>(i * h));
    }
    for (int j = 1; j < 3; ++j) out.emplace_back(static_cast<int>(i * w), static_cast<int>(j * h));
  }
  return out;
}

// DAMAGE of some windows, reported on a connection of its own.
class DamageWatch {
 public:
  DamageWatch(const std::string& display, const std::vector<xcb_window_t>& windows)
      : c_(xcb_connect(display.c_str(), nullptr)) {
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c_, &xcb_damage_id);
    if (!ext || !ext->present) return;
    notify_ = static_cast<uint8_t>(ext->first_event + XCB_DAMAGE_NOTIFY);
    std::free(xcb_damage_query_version_reply(c_, xcb_damage_query_version(c_, 1, 1), nullptr));
    for (xcb_window_t window : windows) {
      damages_.push_back(xcb_generate_id(c_));
      xcb_damage_create(c_, damages_.back(), window, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
    }
    std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
  }
  ~DamageWatch() { xcb_disconnect(c_); }
  bool valid() const { return !damages_.empty(); }
  xcb_connection_t* connection() const { return c_; }
  // Reads what has arrived; whether any of it reported damage.
  bool damaged() {
    bool any = false;
    while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) {
      any = any || (e->response_type & 0x7f) == notify_;
      std::free(e);
    }
    return any;
  }
  // Takes back all damage so far, once the server has done so: the next
  // drawing reports again. Drawing reported meanwhile (a late repaint) is
  // taken back too, or the next drawing would not report.
  void rearm() {
    do {
      for (xcb_damage_damage_t d : damages_) xcb_damage_subtract(c_, d, XCB_NONE, XCB_NONE);
      std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
    } while (damaged());
  }

 private:
  xcb_connection_t* c_;
  uint8_t notify_ = 0;
  std::vector<xcb_damage_damage_t> damages_;
};

// The floor: a bare fill of a zone's size into a full-screen window of our own
// of the overlay's kind (ARGB with a compositor, the screen's depth without),
// from the request to its DAMAGE.
std::vector<double> fillFloor(const std::string& display, bool translucent, int rounds) {
  std::vector<double> out;
  xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  uint8_t depth = screen->root_depth;
  xcb_visualid_t visual = screen->root_visual;
  for (auto d = xcb_screen_allowed_depths_iterator(screen); d.rem && translucent; xcb_depth_next(&d)) {
    auto v = xcb_depth_visuals_iterator(d.data);
    if (d.data->depth != 32 || !v.rem) continue;
    depth = 32;
    visual = v.data->visual_id;
    break;
  }
  const xcb_colormap_t colormap = xcb_generate_id(c);
  xcb_create_colormap(c, XCB_COLORMAP_ALLOC_NONE, colormap, screen->root, visual);
  const xcb_window_t window = xcb_generate_id(c);
  const uint32_t values[] = {0, 0, 1, colormap};
  xcb_create_window(c, depth, window, screen->root, 0, 0, 2560, 1440, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, visual,
                    XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_COLORMAP, values);
  xcb_map_window(c, window);
  const xcb_gcontext_t gc = xcb_generate_id(c);
  xcb_create_gc(c, gc, window, 0, nullptr);
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  {
    DamageWatch watch(display, {window});
    for (int i = 0; i < rounds && watch.valid(); ++i) {
      const uint32_t colour[] = {(i % 2) ? 0x60204080u : 0x30102040u};
      xcb_change_gc(c, gc, XCB_GC_FOREGROUND, colour);
      const xcb_rectangle_t r{static_cast<int16_t>(100 + (i % 3) * 853), 100, 913, 540};
      watch.rearm();
      const auto t0 = Clock::now();
      xcb_poly_fill_rectangle(c, window, gc, 1, &r);
      xcb_flush(c);
      while (!watch.damaged() && Clock::now() - t0 < kGiveUp) {
      }
      out.push_back(microsSince(t0));
      while (Clock::now() - t0 < kPace) {
      }
    }
  }
  xcb_disconnect(c);
  return out;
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
  bench::SnapRig rig(overlayWindows, true);
  SnapController& controller = rig.controller;
  Metrics& metrics = rig.metrics;
  if (!controller.startSnapping()) {
    state.SkipWithError("the input taps did not start");
    return;
  }
  // The program is idle between start-up and a drag: the overlay draws its
  // zones ahead meanwhile.
  auto runFor = [](std::chrono::milliseconds span) {
    for (const auto until = Clock::now() + span; Clock::now() < until;)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  };
  bench::drawOnWholeScreen(session->displayName());
  runFor(std::chrono::milliseconds(500));
  // The overlay's windows (one per kind it may show through).
  std::vector<xcb_window_t> overlay;
  for (QWindow* w : QGuiApplication::allWindows()) {
    if (w->flags() & Qt::X11BypassWindowManagerHint) overlay.push_back(static_cast<xcb_window_t>(w->winId()));
  }
  DamageWatch watch(session->displayName(), overlay);
  if (overlay.empty() || !watch.valid()) {
    state.SkipWithError("no overlay window or no DAMAGE");
    return;
  }

  const auto points = targetPoints();
  std::mt19937 random(16);
  std::vector<double> latencies, programOwn;
  double firstShow = 0;
  int lost = 0;
  for (auto _ : state) {
    size_t at = 0;
    session->movePointer(points[at].first, points[at].second);
    session->key(XK_Shift_L, true);
    runFor(std::chrono::milliseconds(50));
    session->button(1, true);
    SnapControllerInternals inside(controller);
    session->waitUntil([&] {
      QCoreApplication::processEvents();
      return inside.mouseDown;
    });
    // A window drag, as the probe would have found it.
    inside.isWindowDrag = true;
    for (int i = 0; i <= kChanges; ++i) {
      size_t next = at;
      while (next == at) next = static_cast<size_t>(random()) % points.size();
      at = next;
      const int before = metrics.highlightUpdates;
      watch.rearm();
      const auto t0 = Clock::now();
      session->movePointer(points[at].first, points[at].second);
      bool changed = false, damaged = false;
      double took = 0;
      while (!(changed && damaged) && Clock::now() - t0 < kGiveUp) {
        QCoreApplication::processEvents();
        changed = metrics.highlightUpdates != before;
        if (!damaged && watch.damaged()) {
          damaged = true;
          took = microsSince(t0);
        }
      }
      while (Clock::now() - t0 < kPace) QCoreApplication::processEvents();
      if (!(changed && damaged)) {
        ++lost;
      } else if (i == 0) {
        firstShow = took;
      } else {
        latencies.push_back(took);
        programOwn.push_back(metrics.lastHighlightMicros.value_or(0));
      }
    }
    session->button(1, false);
    session->key(XK_Shift_L, false);
    runFor(std::chrono::milliseconds(100));
  }
  const std::vector<double> floor = fillFloor(session->displayName(), options.compositor, 300);

  const double p50 = percentile(latencies, 0.50), p99 = percentile(latencies, 0.99);
  const double max = latencies.empty() ? 0 : *std::max_element(latencies.begin(), latencies.end());
  const double floor50 = percentile(floor, 0.5), floor99 = percentile(floor, 0.99);
  state.counters["changes"] = static_cast<double>(latencies.size());
  state.counters["p50_us"] = p50;
  state.counters["p99_us"] = p99;
  state.counters["max_us"] = max;
  state.counters["first_show_us"] = firstShow;
  state.counters["floor_p50_us"] = floor50;
  const char* scene = options.compositor ? "with a compositor" : "without a compositor";
  std::printf("highlight latency %s, XTest motion to the overlay's DAMAGE, over %zu changes (%d lost): p50 %.0f us, "
              "p99 %.0f us, max %.0f us (budget %.0f us); the program's own arrival-to-drawn p99 %.0f us; "
              "first show %.0f us\n",
              scene, latencies.size(), lost, p50, p99, max, kBudgetMicros, percentile(programOwn, 0.99), firstShow);
  std::printf("  floor (a bare fill of a zone's size to its DAMAGE): p50 %.0f us, p99 %.0f us; ratio p50 %.1f, "
              "p99 %.1f\n",
              floor50, floor99, floor50 > 0 ? p50 / floor50 : 0, floor99 > 0 ? p99 / floor99 : 0);
  std::printf("  p99 %s: %.0f us, goal <= 1000 us: %s; p99/budget %.2f; first show %.0f us, goal <= %.0f us: %s\n",
              scene, p99, p99 <= 1000 ? "met" : "NOT MET", p99 / kBudgetMicros, firstShow, kFirstShowBudgetMicros,
              firstShow <= kFirstShowBudgetMicros ? "met" : "NOT MET");
  using tilewick::bench::figureText;
  using tilewick::bench::printRow;
  const std::string in = std::string(" (") + scene + ")";
  const bool complete = lost == 0 && !latencies.empty();
  printRow("highlight change, XTest motion → overlay drawn, p50" + in, figureText(p50 / 1000, "ms"),
           "bare fill of a zone " + figureText(floor50 / 1000, "ms"), "≤ 2× peer", complete && p50 <= 2 * floor50);
  printRow("highlight change, p99" + in, figureText(p99 / 1000, "ms"), "—",
           "≤ " + figureText(kBudgetMicros / 1000, "ms"), complete && p99 <= kBudgetMicros);
  printRow("zones' first show at a drag" + in, figureText(firstShow / 1000, "ms"), "—",
           "≤ " + figureText(kFirstShowBudgetMicros / 1000, "ms"), complete && firstShow <= kFirstShowBudgetMicros);
}
BENCHMARK(HighlightLatency)->Arg(1)->Arg(0)->ArgName("compositor")->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tilewick
