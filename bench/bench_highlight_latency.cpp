// The zone overlay of the whole program during a window drag, driven by XTest
// and watched by another X client as a compositor watches it (DAMAGE, one
// report until it is taken back), on a private X server (Xvfb 2560x1440 with
// openbox, with xcompmgr and without a compositor).
// Press → zones painted: the drag key held, the title bar pressed and the
// pointer moved as a hand drags (10 px across and 4 down every 8 ms) until
// the overlay is drawn (or, composited, its opacity raised: it was drawn
// ahead).
// Highlight change: during the drag the pointer jumps between the default
// layout's halves and their shared edge, at most one motion every 8 ms as a
// mouse sends them, from the motion to the overlay's DAMAGE. The peer, on
// the jump after each: a bare window of our own, of a zone's size and below
// every other, that fills itself on the XI2 raw motion, from the motion to its
// DAMAGE. That jump stays within the same target, so the program draws nothing
// for it, while the manager moves the dragged window for both alike.
#include "bench_support.hpp"
#include "program_process.hpp"
#include "x_session.hpp"

#include <X11/Xatom.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>
#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace tilewick;
using namespace tilewick::x11test;
using namespace std::chrono_literals;
using tilewick::bench::percentile;
using tilewick::bench::Steady;

constexpr int kDrags = 10;
constexpr int kChangesPerDrag = 40;
constexpr auto kGiveUp = 200ms;
// A hand's pace: a motion no sooner than this after the one before, as a
// 125 Hz mouse sends them.
constexpr auto kPace = 8ms;

double millis(Steady::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// DAMAGE of some windows, and changes of their opacity, reported on a
// connection of its own.
class DamageWatch {
 public:
  DamageWatch(const std::string& display, const std::vector<xcb_window_t>& windows)
      : c_(xcb_connect(display.c_str(), nullptr)) {
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c_, &xcb_damage_id);
    if (!ext || !ext->present) return;
    notify_ = static_cast<uint8_t>(ext->first_event + XCB_DAMAGE_NOTIFY);
    std::free(xcb_damage_query_version_reply(c_, xcb_damage_query_version(c_, 1, 1), nullptr));
    const char name[] = "_NET_WM_WINDOW_OPACITY";
    if (auto* r = xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, sizeof name - 1, name), nullptr)) {
      opacity_ = r->atom;
      std::free(r);
    }
    for (xcb_window_t window : windows) {
      damages_.push_back(xcb_generate_id(c_));
      xcb_damage_create(c_, damages_.back(), window, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
      const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
      xcb_change_window_attributes(c_, window, XCB_CW_EVENT_MASK, &mask);
    }
    std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
  }
  ~DamageWatch() { xcb_disconnect(c_); }
  DamageWatch(const DamageWatch&) = delete;
  DamageWatch& operator=(const DamageWatch&) = delete;
  bool valid() const { return !damages_.empty(); }
  // Reads what has arrived: whether any of it reported damage (or, when
  // `opacityToo`, a raised opacity).
  bool damaged(bool opacityToo = false) {
    bool any = false;
    while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) {
      const uint8_t type = e->response_type & 0x7f;
      any = any || type == notify_;
      if (opacityToo && type == XCB_PROPERTY_NOTIFY) {
        const auto* p = reinterpret_cast<xcb_property_notify_event_t*>(e);
        any = any || (p->atom == opacity_ && p->state == XCB_PROPERTY_NEW_VALUE && opacityAbove0(p->window));
      }
      std::free(e);
    }
    return any;
  }
  // Takes back all damage so far, once the server has done so: the next
  // drawing reports again. Drawing reported meanwhile (a late repaint) is
  // taken back too.
  void rearm() {
    do {
      for (xcb_damage_damage_t d : damages_) xcb_damage_subtract(c_, d, XCB_NONE, XCB_NONE);
      std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
    } while (damaged(true));
  }

 private:
  bool opacityAbove0(xcb_window_t w) {
    auto* r = xcb_get_property_reply(c_, xcb_get_property(c_, 0, w, opacity_, XCB_ATOM_CARDINAL, 0, 1), nullptr);
    const bool above =
        r && xcb_get_property_value_length(r) == 4 && *static_cast<const uint32_t*>(xcb_get_property_value(r)) != 0;
    std::free(r);
    return above;
  }
  xcb_connection_t* c_;
  uint8_t notify_ = 0;
  xcb_atom_t opacity_ = XCB_ATOM_NONE;
  std::vector<xcb_damage_damage_t> damages_;
};

// The peer: a bare window of a zone's size, below all others, that fills
// itself at the XI2 raw motion it is armed for, on a connection and thread of
// its own.
class RawMotionFill {
 public:
  explicit RawMotionFill(const std::string& display) : d_(XOpenDisplay(display.c_str())) {
    int event = 0, error = 0;
    if (!XQueryExtension(d_, "XInputExtension", &opcode_, &event, &error)) return;
    // From 2.1 on, raw events come while another client grabs the pointer,
    // as the manager does while it moves a window.
    int major = 2, minor = 2;
    if (XIQueryVersion(d_, &major, &minor) != Success) return;
    XSetWindowAttributes a{};
    a.override_redirect = True;
    a.background_pixel = BlackPixel(d_, DefaultScreen(d_));
    window_ = XCreateWindow(d_, DefaultRootWindow(d_), 0, 0, kWidth, kHeight, 0, CopyFromParent, InputOutput,
                            CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
    XMapWindow(d_, window_);
    XLowerWindow(d_, window_);
    gc_ = XCreateGC(d_, window_, 0, nullptr);
    unsigned char bits[XIMaskLen(XI_RawMotion)] = {};
    XISetMask(bits, XI_RawMotion);
    XIEventMask mask{XIAllMasterDevices, sizeof bits, bits};
    XISelectEvents(d_, DefaultRootWindow(d_), &mask, 1);
    XSync(d_, False);
    thread_ = std::thread([this] { run(); });
  }
  ~RawMotionFill() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    XCloseDisplay(d_);
  }
  RawMotionFill(const RawMotionFill&) = delete;
  RawMotionFill& operator=(const RawMotionFill&) = delete;
  Window window() const { return window_; }
  // The next raw motion fills the window; others leave it.
  void arm() { armed_ = true; }

 private:
  // The left half of the screen: a zone of the default layout.
  static constexpr unsigned kWidth = 1280, kHeight = 1440;

  void run() {
    unsigned long colour = 0;
    while (!stop_) {
      if (!tilewick::bench::eventWithin(d_, 5)) continue;
      XEvent e;
      XNextEvent(d_, &e);
      if (e.type != GenericEvent || e.xcookie.extension != opcode_ || !XGetEventData(d_, &e.xcookie)) continue;
      const bool motion = e.xcookie.evtype == XI_RawMotion;
      XFreeEventData(d_, &e.xcookie);
      if (!motion || !armed_.exchange(false)) continue;
      colour = colour == 0x204080 ? 0x102040 : 0x204080;
      XSetForeground(d_, gc_, colour);
      XFillRectangle(d_, window_, gc_, 0, 0, kWidth, kHeight);
      XFlush(d_);
    }
  }
  Display* d_;
  int opcode_ = 0;
  Window window_ = None;
  GC gc_ = nullptr;
  std::atomic<bool> stop_{false}, armed_{false};
  std::thread thread_;
};

// The program's overlay windows: the root's children of that name.
std::vector<xcb_window_t> overlayWindows(Display* d) {
  std::vector<xcb_window_t> out;
  Window root = None, parent = None, *children = nullptr;
  unsigned n = 0;
  if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n)) return out;
  for (unsigned i = 0; i < n; ++i) {
    char* name = nullptr;
    if (XFetchName(d, children[i], &name) && name != nullptr) {
      if (std::string(name) == "Zone overlay") out.push_back(static_cast<xcb_window_t>(children[i]));
      XFree(name);
    }
  }
  if (children != nullptr) XFree(children);
  return out;
}

struct Figures {
  std::vector<double> firstShow, changes, peer;
  int lost = 0, drags = 0;
};

Figures run(XSession& x, Window w, DamageWatch& overlay, RawMotionFill& fill, DamageWatch& peer) {
  // The halves' centres and their shared edge, at three heights: every jump
  // changes the highlight.
  const int columns[3] = {640, 1280, 1920};
  const int rows[3] = {400, 700, 1000};
  std::mt19937 random(16);
  Figures f;
  for (int drag = 0; drag < kDrags; ++drag) {
    const auto grip = tilewick::bench::titleBarPoint(x.display(), w);
    if (!grip) break;
    f.drags += 1;
    x.movePointer(grip->first, grip->second);
    x.key(XK_Shift_L, true);
    std::this_thread::sleep_for(60ms);  // a hand holds the key a moment before it presses
    overlay.rearm();
    const auto pressed = Steady::now();
    x.button(1, true);
    bool shown = false;
    for (int step = 1; Steady::now() - pressed < 3s;) {
      if (overlay.damaged(true)) {
        shown = true;
        f.firstShow.push_back(millis(Steady::now() - pressed));
        break;
      }
      if (Steady::now() >= pressed + step * kPace) {
        x.movePointer(grip->first + 10 * step, grip->second + 4 * step);
        ++step;
      }
    }
    if (!shown) f.lost += 1;
    // From the left half on: every jump timed changes the highlight.
    int column = 0;
    x.movePointer(columns[column], rows[1]);
    std::this_thread::sleep_for(50ms);
    int row = 1;
    // From the motion to the first report on `watch`: absent after kGiveUp.
    const auto timedJump = [&](DamageWatch& watch, int toColumn, int toRow) -> std::optional<double> {
      watch.rearm();
      const auto t0 = Steady::now();
      x.movePointer(columns[toColumn], rows[toRow]);
      std::optional<double> out;
      while (!out && Steady::now() - t0 < kGiveUp) {
        if (watch.damaged()) out = millis(Steady::now() - t0);
      }
      while (Steady::now() - t0 < kPace) {
      }
      return out;
    };
    for (int i = 0; shown && i < kChangesPerDrag; ++i) {
      // The program's turn: a jump to another half or to their edge.
      int next = column;
      while (next == column) next = static_cast<int>(random() % 3);
      column = next;
      if (auto drawn = timedJump(overlay, column, row)) {
        f.changes.push_back(*drawn);
      } else {
        f.lost += 1;
      }
      // The peer's: a jump up or down within the same target, which the
      // program draws nothing for, and the manager moves the window as before.
      row = (row + 1 + static_cast<int>(random() % 2)) % 3;
      fill.arm();
      if (auto filled = timedJump(peer, column, row)) f.peer.push_back(*filled);
    }
    x.button(1, false);
    x.key(XK_Shift_L, false);
    std::this_thread::sleep_for(300ms);  // placed, the overlay gone
  }
  return f;
}

std::string ms(double v) { return tilewick::bench::figureText(v, "ms"); }

bool runScene(bool compositor) {
  const char* scene = compositor ? "with a compositor" : "without a compositor";
  std::string error;
  SessionOptions options;
  options.compositor = compositor;
  auto session = XSession::start(options, &error);
  if (!session) {
    std::fprintf(stderr, "bench_highlight_latency: no X server: %s\n", error.c_str());
    return false;
  }
  tilewick::bench::drawOnWholeScreen(session->displayName());
  std::unique_ptr<TestClient> client;
  {
    tilewick::bench::ManagerNudge nudge(session->displayName());
    ClientOptions o;
    o.geometry = {{300, 300}, {640, 480}};
    client = TestClient::launch(*session, o);
  }
  if (!client) {
    std::fprintf(stderr, "bench_highlight_latency: the test client did not come up\n");
    return false;
  }
  auto program = tilewick::bench::ProgramProcess::start(TILEWICK_PROGRAM, session->displayName(),
                                                        "tilewick-bench-highlight", &error);
  if (!program) {
    std::fprintf(stderr, "bench_highlight_latency: %s\n", error.c_str());
    return false;
  }
  // The overlay is made and drawn ahead while the program is idle.
  std::vector<xcb_window_t> windows;
  session->waitUntil([&] { return !(windows = overlayWindows(session->display())).empty(); }, 5s);
  std::this_thread::sleep_for(1s);
  windows = overlayWindows(session->display());
  DamageWatch overlay(session->displayName(), windows);
  RawMotionFill fill(session->displayName());
  DamageWatch peer(session->displayName(), {static_cast<xcb_window_t>(fill.window())});
  if (!overlay.valid() || !peer.valid() || fill.window() == None) {
    std::fprintf(stderr, "bench_highlight_latency: no overlay window, no XI2 or no DAMAGE\n");
    return false;
  }
  const Figures f = run(*session, client->window(), overlay, fill, peer);
  const bool alive = program->running();

  const double p50 = percentile(f.changes, 0.5), p99 = percentile(f.changes, 0.99);
  const double peer50 = percentile(f.peer, 0.5), peer99 = percentile(f.peer, 0.99);
  const double show50 = percentile(f.firstShow, 0.5), show99 = percentile(f.firstShow, 0.99);
  std::printf(
      "%s, %s: %zu highlight changes in %d drags (%d lost): p50 %.2f "
      "ms, p99 %.2f ms; the bare window's "
      "fill p50 %.2f ms, p99 %.2f ms; press → zones painted p50 %.2f "
      "ms, worst %.2f ms\n",
      scene, tilewick::bench::benchPass().c_str(), f.changes.size(), f.drags, f.lost, p50, p99, peer50, peer99, show50,
      show99);
  const bool complete = alive && f.lost == 0 && f.drags == kDrags && !f.changes.empty() && !f.peer.empty();
  const std::string in = std::string(" (") + scene + ")";
  using tilewick::bench::figureText;
  using tilewick::bench::printRow;
  const double ratio = peer50 > 0 ? p50 / peer50 : 0;
  printRow("highlight change, XTest motion → overlay damage, p50" + in, ms(p50) + " (" + figureText(ratio, "×") + ")",
           "zone-sized bare window filled on XI2 raw motion " + ms(peer50), "≤ 1.5× peer", complete && ratio <= 1.5);
  printRow("highlight change, p99" + in, ms(p99), "bare window " + ms(peer99), "≤ 16 ms", complete && p99 <= 16);
  printRow("drag key held, press → zones painted, p50" + in, ms(show50), "—", "≤ 16 ms", complete && show50 <= 16);
  return alive;
}

}  // namespace

int main() {
  bool ok = runScene(true);
  ok = runScene(false) && ok;
  return ok ? 0 : 1;
}
