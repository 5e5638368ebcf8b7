// The start of a fast window drag with the real program's parts, on a private
// X server (Xvfb 2560×1440, openbox, no compositor): raw input, window access
// on its worker threads, applications, displays and the Qt overlay windows,
// driven by XTest as a hand would drive them. The drag key (Shift) is held, the
// title bar pressed and the pointer moved 3 px every 4 ms; openbox moves the
// window. With 2, 10, 30 and 60 other windows: how many drags show the overlay,
// the time from the press to the overlay shown, and the longest main-thread
// stall (one turn of the event loop) after it appeared.
// Qt's headers go before Xlib's, whose macros clash with them.
#include <QApplication>
#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "platform/linux/qt_overlay_window.hpp"
#include "snap_rig.hpp"
// clang-format off
#include "bench_support.hpp"
#include "x_session.hpp"
#include <X11/Xlib.h>
#include <X11/keysym.h>
// clang-format on

namespace tilewick {
namespace {

using namespace std::chrono_literals;
using bench::millisSince;
using bench::percentile;
using bench::Steady;

constexpr int kDrags = 12;
constexpr int kSteps = 60;  // of 3 px every 4 ms
constexpr double kStallGoalMillis = 16;

// The overlay windows of the real program, each reporting when it is shown.
class WatchedOverlay final : public OverlayWindow {
 public:
  WatchedOverlay(std::unique_ptr<OverlayWindow> real, std::function<void()> shown)
      : real_(std::move(real)), shown_(std::move(shown)) {}
  void setScene(const OverlayScene& s) override { real_->setScene(s); }
  void beginChanges() override { real_->beginChanges(); }
  void commitChanges() override { real_->commitChanges(); }
  void setZoneStyle(int64_t id, const OverlayZoneStyle& s) override { real_->setZoneStyle(id, s); }
  void setSpanOutline(const std::optional<OverlaySpanOutline>& o) override { real_->setSpanOutline(o); }
  void setIconStrips(const std::vector<OverlayIconStrip>& s) override { real_->setIconStrips(s); }
  void setAlpha(double alpha) override {
    real_->setAlpha(alpha);
    if (alpha > 0) shown_();
  }
  void setLevel(int level) override { real_->setLevel(level); }
  int level() const override { return real_->level(); }
  void orderFront() override { real_->orderFront(); }
  void orderBelow(WindowNumber w) override { real_->orderBelow(w); }
  bool isOnScreen() const override { return real_->isOnScreen(); }
  void close() override { real_->close(); }

 private:
  std::unique_ptr<OverlayWindow> real_;
  std::function<void()> shown_;
};

class WatchedOverlays final : public OverlayWindows {
 public:
  std::unique_ptr<OverlayWindow> make() override {
    return std::make_unique<WatchedOverlay>(real_.make(), [this] {
      if (!shownAt) shownAt = Steady::now();
    });
  }
  std::optional<double> backingScale(std::size_t i) override { return real_.backingScale(i); }
  std::optional<Steady::time_point> shownAt;

 private:
  QtOverlayWindows real_;
};

struct Loop {
  // One turn of the event loop; its length is the main thread's stall.
  double turn() {
    const auto start = Steady::now();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    return millisSince(start);
  }
  // Turns until the time has passed; the longest turn that started after `from`.
  double runFor(std::chrono::microseconds span, std::optional<Steady::time_point> from = std::nullopt) {
    const auto until = Steady::now() + span;
    double longest = 0;
    while (Steady::now() < until) {
      const bool counted = from && Steady::now() >= *from;
      const double t = turn();
      if (counted) longest = std::max(longest, t);
      std::this_thread::sleep_for(200us);
    }
    return longest;
  }
};

}  // namespace
}  // namespace tilewick

int main() {
  using namespace tilewick;
  std::string error;
  x11test::SessionOptions options;
  options.windowManager = "openbox";
  auto session = x11test::XSession::start(options, &error);
  if (!session) {
    std::fprintf(stderr, "bench_drag_start: %s\n", error.c_str());
    return 1;
  }
  bench::drawOnWholeScreen(session->displayName());
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  int argc = 1;
  char name[] = "bench";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);

  WatchedOverlays overlays;
  bench::SnapRig rig(overlays, true);
  SnapController& controller = rig.controller;
  if (!controller.startSnapping()) {
    std::fprintf(stderr, "bench_drag_start: the taps did not start\n");
    return 1;
  }
  Loop loop;

  std::unique_ptr<x11test::TestClient> target;
  std::vector<std::unique_ptr<x11test::TestClient>> others;
  {
    bench::ManagerNudge nudge(session->displayName());
    x11test::ClientOptions o;
    o.wmClass = "bench-dragged";
    o.geometry = {{200, 200}, {800, 500}};
    target = x11test::TestClient::launch(*session, o);
  }
  if (!target) {
    std::fprintf(stderr, "bench_drag_start: the test client did not come up\n");
    return 1;
  }

  auto raiseTarget = [&] {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = target->window();
    e.xclient.message_type = session->atom("_NET_ACTIVE_WINDOW");
    e.xclient.format = 32;
    e.xclient.data.l[0] = 2;
    XSendEvent(session->display(), session->root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XFlush(session->display());
  };

  std::printf("fast drags (Shift held, 3 px every 4 ms, %d steps), %d per count, openbox on Xvfb 2560x1440, "
              "no compositor\n",
              kSteps, kDrags);
  std::printf("  %-8s %-12s %-22s %-24s %s\n", "others", "recognised", "press to overlay p50/p99",
              "stall after it p50/max", "goal: every drag, stall <= 16 ms");
  bool allMet = true;
  for (int count : {2, 10, 30, 60}) {
    {
      bench::ManagerNudge nudge(session->displayName());
      while (static_cast<int>(others.size()) < count) {
        x11test::ClientOptions o;
        o.wmClass = "bench-other";
        o.geometry = {{1400.0 + 10 * static_cast<double>(others.size() % 40), 700}, {600, 400}};
        auto c = x11test::TestClient::launch(*session, o);
        if (!c) break;
        others.push_back(std::move(c));
      }
    }
    int recognised = 0;
    std::vector<double> starts, stalls;
    for (int i = 0; i < kDrags; ++i) {
      raiseTarget();
      loop.runFor(150ms);
      auto frame = session->visibleFrame(target->window());
      if (!frame) break;
      int x = static_cast<int>(frame->midX()), y = static_cast<int>(frame->minY() + 8);
      session->movePointer(x, y);
      session->key(XK_Shift_L, true);
      loop.runFor(30ms);
      overlays.shownAt.reset();
      const auto pressed = Steady::now();
      session->button(1, true);
      double stall = 0;
      for (int step = 0; step < kSteps; ++step) {
        x += 3;
        y += (step % 3 == 0) ? 1 : 0;
        session->movePointer(x, y);
        stall = std::max(stall, loop.runFor(4ms, overlays.shownAt));
      }
      if (overlays.shownAt) {
        ++recognised;
        starts.push_back(std::chrono::duration<double, std::milli>(*overlays.shownAt - pressed).count());
        stalls.push_back(stall);
      }
      // Dropped without the key: no placement to wait for.
      session->key(XK_Shift_L, false);
      loop.runFor(20ms);
      session->button(1, false);
      loop.runFor(100ms);
      // Back where it started, for the next drag.
      XMoveWindow(session->display(), target->window(), 200, 200);
      XFlush(session->display());
      loop.runFor(100ms);
    }
    const double stallMax = stalls.empty() ? 0 : *std::max_element(stalls.begin(), stalls.end());
    const bool met = recognised == kDrags && stallMax <= kStallGoalMillis;
    allMet = allMet && met;
    std::printf("  %-8d %2d/%-9d %8.1f / %-11.1f %8.1f / %-13.1f %s\n", count, recognised, kDrags,
                percentile(starts, 0.5), percentile(starts, 0.99), percentile(stalls, 0.5), stallMax,
                met ? "met" : "NOT MET");
  }
  std::printf("  every fast drag recognised and stall <= %.0f ms at every count: %s\n", kStallGoalMillis,
              allMet ? "met" : "NOT MET");
  return 0;
}
