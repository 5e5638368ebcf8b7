// Placement on a private X server with openbox, end to end, as a hotkey snap
// places: the window service's place (resize, move, resize, read back)
// against the floor (one _NET_MOVERESIZE_WINDOW and the wait for the frame's
// ConfigureNotify at the target) and against wmctrl started once per
// placement, as a user's own hotkey script would. The hotkey's whole path is
// timed too: the focused window's lookup, then its placement as soon as the
// lookup answers. The four run round by round,
// interleaved in turning order, with the placed window alone and then beside 60
// other windows.
// Every method ends at the same point: the manager's frame at the target.
// Qt's headers (in x11_service.hpp) go before Xlib's, whose macros clash with them.
#include "x11_service.hpp"
// clang-format off
#include "bench_support.hpp"
#include "x_session.hpp"
// clang-format on

#include <X11/Xatom.h>
#include <poll.h>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <cstdio>
#include <vector>

namespace {

using namespace tilewick;
using namespace tilewick::x11test;
using tilewick::bench::millisSince;
using tilewick::bench::percentile;
using tilewick::bench::Steady;

constexpr int kRounds = 200;
constexpr int kOtherWindows = 60;

// The manager's extents: left, right, top, bottom.
std::array<long, 4> frameExtents(XSession& s, Window w) {
  std::array<long, 4> out{};
  Atom type;
  int format;
  unsigned long n, after;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(s.display(), w, s.atom("_NET_FRAME_EXTENTS"), 0, 4, False, XA_CARDINAL, &type, &format, &n,
                         &after, &data) == Success &&
      data != nullptr && n == 4) {
    auto* v = reinterpret_cast<long*>(data);
    std::copy(v, v + 4, out.begin());
  }
  if (data != nullptr) XFree(data);
  return out;
}

// The manager's frame of a client: its child of the root.
Window frameWindow(Display* d, Window w) {
  for (;;) {
    Window root = None, parent = None;
    Window* children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(d, w, &root, &parent, &children, &n)) return None;
    if (children != nullptr) XFree(children);
    if (parent == root || parent == None) return w;
    w = parent;
  }
}

// The window the manager has made active.
Window activeWindow(XSession& s) {
  Window out = None;
  Atom type;
  int format;
  unsigned long n, after;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(s.display(), s.root(), s.atom("_NET_ACTIVE_WINDOW"), 0, 1, False, XA_WINDOW, &type, &format,
                         &n, &after, &data) == Success &&
      data != nullptr && n == 1) {
    out = static_cast<Window>(*reinterpret_cast<long*>(data));
  }
  if (data != nullptr) XFree(data);
  return out;
}

// Watches the frame's ConfigureNotify on a connection of its own: the floor
// ends on the event that puts the frame at the target, without re-reading.
class FrameWatch {
 public:
  FrameWatch(const std::string& display, Window client) : d_(XOpenDisplay(display.c_str())) {
    frame_ = frameWindow(d_, client);
    XSelectInput(d_, frame_, StructureNotifyMask);
    XSync(d_, True);
  }
  ~FrameWatch() { XCloseDisplay(d_); }
  bool awaitFrame(const quire::Rect& target, std::chrono::milliseconds timeout = std::chrono::milliseconds(2000)) {
    const auto deadline = Steady::now() + timeout;
    while (Steady::now() < deadline) {
      while (XPending(d_) > 0) {
        XEvent e;
        XNextEvent(d_, &e);
        if (e.type != ConfigureNotify || e.xconfigure.window != frame_) continue;
        const auto& c = e.xconfigure;
        const quire::Rect now{{static_cast<double>(c.x), static_cast<double>(c.y)},
                              {static_cast<double>(c.width + 2 * c.border_width),
                               static_cast<double>(c.height + 2 * c.border_width)}};
        if (now == target) return true;
      }
      pollfd p{ConnectionNumber(d_), POLLIN, 0};
      poll(&p, 1, 20);
    }
    return false;
  }
  void drain() {
    XSync(d_, False);
    while (XPending(d_) > 0) {
      XEvent e;
      XNextEvent(d_, &e);
    }
  }

 private:
  Display* d_;
  Window frame_ = None;
};

struct Figures {
  std::vector<double> place, floor, wmctrl;
  std::vector<double> hotkey, hotkeyPlace;  // lookup and placement; the placement after the lookup
  std::vector<std::string> steps;  // of each place, as the result times them
  int misses = 0;
};

Figures run(XSession& session, X11Service& x11, TestClient& client) {
  Window w = client.window();
  auto ext = frameExtents(session, w);
  // Two targets, so that every placement changes both position and size.
  const quire::Rect targets[2] = {{{0, 0}, {1280, 720}}, {{1280, 720}, {1000, 600}}};
  auto clientSize = [&](const quire::Rect& r) {
    return std::pair<long, long>{static_cast<long>(r.width()) - ext[0] - ext[1],
                                 static_cast<long>(r.height()) - ext[2] - ext[3]};
  };
  FrameWatch watch(session.displayName(), w);
  const WindowRef ref{WindowHandle{w}, client.pid(), static_cast<WindowNumber>(w)};
  Figures f;
  int target = 0;
  auto next = [&]() -> const quire::Rect& { return targets[target++ % 2]; };
  auto snap = [&] {
    {
      const auto& t = next();
      // Every method starts right after a round trip to the server, as the
      // floor and wmctrl do when they drain their watch (and as a snap does
      // after the key press that asks for it).
      watch.drain();
      auto start = Steady::now();
      auto r = x11.place(ref, t, PlacementStrategy::sizeMoveSize);
      f.place.push_back(millisSince(start));
      f.steps.push_back(r ? r->steps : "");
      if (!r || r->actual != t) ++f.misses;
    }
  };
  auto lookupAndPlace = [&] {
    const auto& t = next();
    watch.drain();
    std::optional<PlacementResult> r;
    Steady::time_point found;
    auto start = Steady::now();
    x11.service->focusedWindow(client.pid(), [&](std::optional<WindowRef> window, std::optional<quire::Rect>) {
      found = Steady::now();
      x11.service->place(window.value_or(ref), t, PlacementStrategy::sizeMoveSize,
                         [&](PlacementResult p) { r = std::move(p); });
    });
    runLoopUntil([&] { return r.has_value(); }, std::chrono::seconds(10));
    f.hotkey.push_back(millisSince(start));
    f.hotkeyPlace.push_back(millisSince(found));
    if (!r || r->actual != t) ++f.misses;
  };
  auto raw = [&] {
    {
      const auto& t = next();
      watch.drain();
      auto [cw, ch] = clientSize(t);
      auto start = Steady::now();
      session.requestClientArea(w, {t.origin, {static_cast<double>(cw), static_cast<double>(ch)}});
      if (!watch.awaitFrame(t)) ++f.misses;
      f.floor.push_back(millisSince(start));
    }
  };
  auto script = [&] {
    {
      const auto& t = next();
      watch.drain();
      auto [cw, ch] = clientSize(t);
      std::string geometry = "0," + std::to_string(static_cast<long>(t.origin.x)) + "," +
                             std::to_string(static_cast<long>(t.origin.y)) + "," + std::to_string(cw) + "," +
                             std::to_string(ch);
      auto start = Steady::now();
      auto tool =
          ChildProcess::spawn({{"wmctrl", "-i", "-r", std::to_string(w), "-e", geometry}, {}, false, false, {}, -1});
      if (!tool || !watch.awaitFrame(t)) ++f.misses;
      f.wmctrl.push_back(millisSince(start));
      if (tool) tool->waitExit(std::chrono::seconds(2));
    }
  };
  // The order turns round by round: the method that follows wmctrl's tens of
  // milliseconds finds the X server asleep, and each method takes that place
  // as often as the others.
  const std::function<void()> methods[4] = {snap, raw, script, lookupAndPlace};
  for (int i = 0; i < kRounds; ++i) {
    for (int k = 0; k < 4; ++k) methods[(i + k) % 4]();
  }
  return f;
}

void report(const char* scene, const Figures& f, double onePlaceP50) {
  const double p50[3] = {percentile(f.place, 0.5), percentile(f.floor, 0.5), percentile(f.wmctrl, 0.5)};
  const double p99[3] = {percentile(f.place, 0.99), percentile(f.floor, 0.99), percentile(f.wmctrl, 0.99)};
  std::printf("%s: %d interleaved rounds, milliseconds (openbox on Xvfb 2560x1440)\n", scene, kRounds);
  std::printf("  %-50s %8s %8s\n", "", "p50", "p99");
  std::printf("  %-50s %8.2f %8.2f\n", "hotkey snap: WindowService.place (sizeMoveSize)", p50[0], p99[0]);
  std::printf("  %-50s %8.2f %8.2f\n", "floor: one _NET_MOVERESIZE_WINDOW to ConfigureNotify", p50[1], p99[1]);
  std::printf("  %-50s %8.2f %8.2f\n", "wmctrl -e per placement", p50[2], p99[2]);
  std::printf("  %-50s %8.2f %8.2f\n", "hotkey path: focused window lookup, then place", percentile(f.hotkey, 0.5),
              percentile(f.hotkey, 0.99));
  std::printf("  %-50s %8.2f %8.2f\n", "  its place, from the lookup's answer", percentile(f.hotkeyPlace, 0.5),
              percentile(f.hotkeyPlace, 0.99));
  std::printf("  %-52s %10.2f x   (p50)\n", "hotkey path's place/floor", percentile(f.hotkeyPlace, 0.5) / p50[1]);
  // The goals' rows name their scene and give the peer's own figure.
  using tilewick::bench::figureText;
  using tilewick::bench::printRow;
  const std::string in = std::string(" (") + scene + ")";
  const double hotkey = percentile(f.hotkey, 0.5) / p50[1];
  printRow("focused-window lookup + placement / raw move request, p50" + in, figureText(hotkey, "x"),
           "raw move request " + figureText(p50[1], "ms"), "≤ 1.5", hotkey <= 1.5);
  printRow("placement / raw move request, p50" + in, figureText(p50[0] / p50[1], "x"),
           "raw move request " + figureText(p50[1], "ms"), "≤ 1.5", p50[0] / p50[1] <= 1.5);
  std::printf("  %-52s %10.2f x   (p99)\n", "snap/floor at p99", p99[0] / p99[1]);
  printRow("placement / wmctrl -e, p50" + in, figureText(p50[0] / p50[2], "x"), "wmctrl " + figureText(p50[2], "ms"),
           "< 1", p50[0] / p50[2] < 1);
  if (onePlaceP50 > 0) {
    printRow("placement p50 beside 60 windows / alone", figureText(p50[0] / onePlaceP50, "x"),
             "alone " + figureText(onePlaceP50, "ms"), "flat (≤ 1.5)", p50[0] / onePlaceP50 <= 1.5);
  }
  // Where the time of a typical snap goes.
  for (size_t i = 0; i < f.place.size(); ++i) {
    if (f.place[i] == p50[0]) {
      std::printf("  steps of the p50 snap: %s\n", f.steps[i].c_str());
      break;
    }
  }
  if (f.misses > 0) std::printf("  placements that missed the target: %d\n", f.misses);
}

}  // namespace

int main() {
  qtApp();
  std::string error;
  auto session = XSession::start({"openbox", false, false}, &error);
  if (!session) {
    std::fprintf(stderr, "bench_placement: %s\n", error.c_str());
    return 1;
  }
  std::unique_ptr<TestClient> client, others;
  {
    tilewick::bench::ManagerNudge nudge(session->displayName());
    client = TestClient::launch(*session);
  }
  if (!client) {
    std::fprintf(stderr, "bench_placement: the test client did not come up\n%s", session->log().c_str());
    return 1;
  }
  X11Service x11;
  const Figures alone = run(*session, x11, *client);
  report("one window", alone, 0);

  {
    tilewick::bench::ManagerNudge nudge(session->displayName());
    ClientOptions o;
    o.wmClass = "bench-other";
    o.geometry = {{300, 200}, {500, 400}};
    others = TestClient::launch(*session, o);
    for (int i = 1; others && i < kOtherWindows; ++i) {
      if (!others->openAnother()) break;
    }
  }
  if (!others) {
    std::fprintf(stderr, "bench_placement: the other windows did not come up\n");
    return 1;
  }
  // A hotkey acts on the active window: the placed one is made active again
  // once the others have come up.
  x11.service->focus({WindowHandle{client->window()}, client->pid(), static_cast<WindowNumber>(client->window())}, {});
  if (!runLoopUntil([&] { return activeWindow(*session) == client->window(); }, std::chrono::seconds(2))) {
    std::fprintf(stderr, "bench_placement: the placed window did not become active again\n");
  }
  const Figures crowded = run(*session, x11, *client);
  report("beside 60 other windows", crowded, percentile(alone.place, 0.5));
  return 0;
}
