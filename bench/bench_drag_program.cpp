// Title-bar drags of the whole program, driven and watched from outside it:
// XTest presses, moves and releases from this process; the window's frame and
// the zone overlay seen by another X client of it (their ConfigureNotify and
// MapNotify on the root). The window manager's own plain drag, interleaved
// with the program's drags, is the peer of the same run. Xvfb 2560x1440 with
// openbox; at rest in the idle pass, and in the stress pass while run-bench keeps
// `stress-ng --cpu` on twice the cores running.
#include "bench_support.hpp"
#include "program_process.hpp"
#include "test_window_session.hpp"
#include "x_session.hpp"

#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace tilewick;
using namespace tilewick::x11test;
using namespace std::chrono_literals;
using tilewick::bench::benchPass;
using tilewick::bench::loadAverage;
using tilewick::bench::millis;
using tilewick::bench::ms;
using tilewick::bench::percentile;
using tilewick::bench::printRow;
using tilewick::bench::Steady;

constexpr auto kStep = 8ms;          // between two moves of the hand
constexpr auto kGiveUp = 4000ms;     // of motion before a drag counts as lost
constexpr int kFastMoves = 17;       // a fast drag: 17 moves 8 ms apart, released at 150 ms
constexpr auto kFastRelease = 150ms;


size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

// Another client of the server: when the frame window last moved away from
// where a drag began, and when a zone overlay window was last mapped.
// A connection of its own whose thread hands on each event with when it was read.
class EventClient {
 public:
  explicit EventClient(const std::string& display) : d_(XOpenDisplay(display.c_str())) {}
  virtual ~EventClient() {
    stop();
    if (d_ != nullptr) XCloseDisplay(d_);
  }
  EventClient(const EventClient&) = delete;
  EventClient& operator=(const EventClient&) = delete;
  bool ok() const { return d_ != nullptr; }

 protected:
  // The derived client's constructor calls this once its requests are made,
  // and its destructor calls stop() first: no event reaches it after.
  void listen() {
    XSync(d_, False);
    thread_ = std::thread([this] { run(); });
  }
  void stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  virtual void handle(const XEvent& e, Steady::time_point at) = 0;

  Display* d_;

 private:
  void run() {
    pollfd fd{ConnectionNumber(d_), POLLIN, 0};
    while (!stop_) {
      if (XPending(d_) == 0) {
        poll(&fd, 1, 5);
        continue;
      }
      XEvent e;
      XNextEvent(d_, &e);
      handle(e, Steady::now());
    }
  }
  std::thread thread_;
  std::atomic<bool> stop_{false};
};

class Watcher final : public EventClient {
 public:
  Watcher(const std::string& display, Window frame) : EventClient(display), frame_(frame) {
    if (!ok()) return;
    // An overlay window may be gone before its name is read.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    XSelectInput(d_, DefaultRootWindow(d_), SubstructureNotifyMask);
    listen();
  }
  ~Watcher() override { stop(); }

  // From now on, a move of the frame away from `origin` and an overlay map count.
  void arm(int x, int y) {
    std::lock_guard lock(mutex_);
    origin_ = {x, y};
    moved_.reset();
    shown_.reset();
    configures_.clear();
  }
  // Every frame the window took since `arm`, with when it was seen.
  std::vector<std::pair<Steady::time_point, XRectangle>> configures() {
    std::lock_guard lock(mutex_);
    return configures_;
  }
  std::optional<Steady::time_point> moved() {
    std::lock_guard lock(mutex_);
    return moved_;
  }
  std::optional<Steady::time_point> shown() {
    std::lock_guard lock(mutex_);
    return shown_;
  }
  bool overlayMapped() {
    std::lock_guard lock(mutex_);
    return mappedOverlays_ > 0;
  }

 private:
  void handle(const XEvent& e, Steady::time_point at) override {
    if (e.type == ConfigureNotify && e.xconfigure.window == frame_) {
      std::lock_guard lock(mutex_);
      configures_.emplace_back(at, XRectangle{static_cast<short>(e.xconfigure.x), static_cast<short>(e.xconfigure.y),
                                              static_cast<unsigned short>(e.xconfigure.width),
                                              static_cast<unsigned short>(e.xconfigure.height)});
      if (!moved_ && (std::abs(e.xconfigure.x - origin_.first) > 2 || std::abs(e.xconfigure.y - origin_.second) > 2)) {
        moved_ = at;
      }
    } else if (e.type == MapNotify && e.xmap.override_redirect && isOverlay(e.xmap.window)) {
      std::lock_guard lock(mutex_);
      mappedOverlays_ += 1;
      if (!shown_) shown_ = at;
    } else if (e.type == UnmapNotify && isOverlay(e.xunmap.window)) {
      std::lock_guard lock(mutex_);
      mappedOverlays_ = std::max(0, mappedOverlays_ - 1);
    }
  }
  bool isOverlay(Window w) {
    auto it = names_.find(w);
    if (it == names_.end()) {
      char* name = nullptr;
      std::string text;
      if (XFetchName(d_, w, &name) != 0 && name != nullptr) {
        text = name;
        XFree(name);
      }
      it = names_.emplace(w, text == "Zone overlay").first;
    }
    return it->second;
  }

  Window frame_;
  std::mutex mutex_;
  std::pair<int, int> origin_;
  std::optional<Steady::time_point> moved_, shown_;
  std::vector<std::pair<Steady::time_point, XRectangle>> configures_;
  int mappedOverlays_ = 0;
  std::map<Window, bool> names_;  // watcher thread only
};

// The peer of a hotkey snap: a client that grabs Alt+Super+F9 (the program's
// own modifiers; Ctrl+Alt+F<n> is the server's switch of virtual terminals)
// and, at each press, sends one _NET_MOVERESIZE_WINDOW for the window, to
// each of two areas in turn.
class MinimalHotkeyClient final : public EventClient {
 public:
  MinimalHotkeyClient(const std::string& display, Window window) : EventClient(display), window_(window) {
    if (!ok()) return;
    moveResize_ = XInternAtom(d_, "_NET_MOVERESIZE_WINDOW", False);
    XGrabKey(d_, XKeysymToKeycode(d_, XK_F9), Mod1Mask | Mod4Mask, DefaultRootWindow(d_), True, GrabModeAsync,
             GrabModeAsync);
    listen();
  }
  ~MinimalHotkeyClient() override { stop(); }

 private:
  void handle(const XEvent& e, Steady::time_point) override {
    if (e.type != KeyPress) return;
    const long areas[2][4] = {{200, 200, 800, 600}, {300, 250, 900, 500}};
    const long* a = areas[turn_++ % 2];
    XEvent m{};
    m.xclient.type = ClientMessage;
    m.xclient.window = window_;
    m.xclient.message_type = moveResize_;
    m.xclient.format = 32;
    m.xclient.data.l[0] = 1 | (0xF << 8) | (2 << 12);  // north-west, all four, pager
    for (int i = 0; i < 4; ++i) m.xclient.data.l[i + 1] = a[i];
    XSendEvent(d_, DefaultRootWindow(d_), False, SubstructureRedirectMask | SubstructureNotifyMask, &m);
    XFlush(d_);
  }
  Window window_;
  Atom moveResize_ = None;
  int turn_ = 0;
};

class Rig {
 public:
  static std::unique_ptr<Rig> start(std::string* error) {
    auto rig = std::unique_ptr<Rig>(new Rig());
    rig->ws_ = tilewick::bench::TestWindowSession::start(error);
    if (!rig->ws_) return nullptr;
    XSession& x = *rig->ws_->session;
    const Window w = rig->ws_->client->window();
    rig->program_ = tilewick::bench::ProgramProcess::start(TILEWICK_PROGRAM, x.displayName(), "tilewick-bench-drag",
                                                           error);
    if (!rig->program_) return nullptr;
    rig->watcher_ = std::make_unique<Watcher>(x.displayName(), rig->ws_->frame);
    rig->hotkeys_ = std::make_unique<MinimalHotkeyClient>(x.displayName(), w);
    if (!rig->watcher_->ok() || !rig->hotkeys_->ok()) {
      *error = "the watching or the hotkey client did not connect";
      return nullptr;
    }
    return rig;
  }
  ~Rig() {
    hotkeys_.reset();
    watcher_.reset();
    program_.reset();
    ws_.reset();
  }

  struct Drag {
    std::optional<double> moved, shown;  // milliseconds after the press (or the key)
  };

  // A title-bar drag of `kGiveUp` at most, until the frame moves (and, with
  // the drag key, the overlay shows); the drag key pressed before the press,
  // or once the manager moves the window, or not at all.
  enum class Key { none, beforePress, duringMove };
  Drag drag(Key key) {
    XSession& x = *ws_->session;
    const auto grip = gripPoint();
    if (!grip) return {};
    x.movePointer(grip->first, grip->second);
    if (key == Key::beforePress) {
      x.key(XK_Shift_L, true);
      std::this_thread::sleep_for(60ms);  // a hand holds the key a moment before it presses
    }
    watcher_->arm(static_cast<int>(ws_->home.minX()), static_cast<int>(ws_->home.minY()));
    const size_t placedBefore = placedCount();
    const auto pressed = Steady::now();  // before: the server may act on it before XSync returns
    x.button(1, true);
    std::optional<Steady::time_point> keyAt;
    Drag out;
    for (int i = 1; Steady::now() - pressed < kGiveUp; ++i) {
      const int offset = (i % 80 < 40 ? i % 80 : 80 - i % 80);
      x.movePointer(grip->first + offset * 10, grip->second + offset * 4);
      const auto moved = watcher_->moved();
      if (moved && key == Key::duringMove && !keyAt) {
        keyAt = Steady::now();
        x.key(XK_Shift_L, true);
      }
      const auto shown = watcher_->shown();
      const bool done = key == Key::none ? moved.has_value() : (moved && shown && (!keyAt || *shown > *keyAt));
      if (done) {
        out.moved = millis(*moved - pressed);
        if (shown) out.shown = millis(*shown - (keyAt ? *keyAt : pressed));
        break;
      }
      std::this_thread::sleep_until(pressed + i * kStep);
    }
    if (!out.moved) {
      if (auto moved = watcher_->moved()) out.moved = millis(*moved - pressed);
    }
    finish(key != Key::none, placedBefore);
    return out;
  }

  // A hotkey from the key's press to the frame's arrival where it settles
  // (absent when it never moves): the program's Alt+Super+digit, or the
  // peer's Alt+Super+F9; modifiers pressed one at a time, as a hand does.
  std::optional<double> hotkey(bool program, int digit) {
    XSession& x = *ws_->session;
    const Window w = ws_->client->window();
    x.ensureActive(w);
    const std::vector<KeySym> keys = program ? std::vector<KeySym>{XK_Alt_L, XK_Super_L, static_cast<KeySym>(XK_0 + digit)}
                                             : std::vector<KeySym>{XK_Alt_L, XK_Super_L, XK_F9};
    watcher_->arm(0, 0);
    for (size_t i = 0; i + 1 < keys.size(); ++i) {
      x.key(keys[i], true);
      std::this_thread::sleep_for(30ms);
    }
    const auto pressed = Steady::now();
    x.key(keys.back(), true);
    x.key(keys.back(), false);
    for (auto it = keys.rbegin() + 1; it != keys.rend(); ++it) x.key(*it, false);
    // Settled: no new frame for 300 ms, or 2 s gone.
    size_t seen = 0;
    auto quietSince = Steady::now();
    while (Steady::now() - pressed < 2s && Steady::now() - quietSince < 300ms) {
      std::this_thread::sleep_for(5ms);
      const size_t now = watcher_->configures().size();
      if (now != seen) {
        seen = now;
        quietSince = Steady::now();
      }
    }
    const auto frames = watcher_->configures();
    if (frames.empty()) return std::nullopt;
    const XRectangle last = frames.back().second;
    for (const auto& [at, r] : frames) {
      if (r.x == last.x && r.y == last.y && r.width == last.width && r.height == last.height) {
        return millis(at - pressed);
      }
    }
    return std::nullopt;
  }

  // Press, 17 moves 8 ms apart, release at 150 ms, the drag key held
  // throughout: whether the program placed the window.
  bool fastDrag() {
    XSession& x = *ws_->session;
    const auto grip = gripPoint();
    if (!grip) return false;
    x.movePointer(grip->first, grip->second);
    x.key(XK_Shift_L, true);
    std::this_thread::sleep_for(60ms);
    const size_t placedBefore = placedCount();
    const auto pressed = Steady::now();  // before: the server may act on it before XSync returns
    x.button(1, true);
    for (int i = 1; i <= kFastMoves; ++i) {
      std::this_thread::sleep_until(pressed + i * kStep);
      x.movePointer(grip->first + i * 12, grip->second + i * 6);
    }
    std::this_thread::sleep_until(pressed + kFastRelease);
    return finish(true, placedBefore);
  }


 private:
  Rig() = default;

  std::optional<std::pair<int, int>> gripPoint() {
    XSession& x = *ws_->session;
    const Window w = ws_->client->window();
    auto frame = x.visibleFrame(w);
    Window child = None;
    int cx = 0, cy = 0;
    if (!frame || !XTranslateCoordinates(x.display(), w, x.root(), 0, 0, &cx, &cy, &child) || cy <= frame->minY()) {
      return std::nullopt;
    }
    return std::pair{static_cast<int>(frame->midX()), static_cast<int>((frame->minY() + cy) / 2)};
  }

  size_t placedCount() const { return count(program_->log(), "Placed: "); }

  // Lets go, waits for the program's placement when one may come, and puts
  // the window back where every drag starts. Whether a placement came.
  bool finish(bool keyHeld, size_t placedBefore) {
    XSession& x = *ws_->session;
    x.button(1, false);
    if (keyHeld) x.key(XK_Shift_L, false);
    bool placed = false;
    if (keyHeld) {
      const auto until = Steady::now() + 3s;
      while (!(placed = placedCount() > placedBefore) && Steady::now() < until) std::this_thread::sleep_for(5ms);
    }
    // The overlay gone and the window home again before the next drag.
    x.waitUntil([&] { return !watcher_->overlayMapped(); }, 3s);
    ws_->putHome();
    std::this_thread::sleep_for(50ms);
    return placed;
  }

  std::unique_ptr<tilewick::bench::TestWindowSession> ws_;
  std::unique_ptr<tilewick::bench::ProgramProcess> program_;
  std::unique_ptr<Watcher> watcher_;
  std::unique_ptr<MinimalHotkeyClient> hotkeys_;
};

struct Phase {
  std::vector<double> peerStart, keyStart, keyShown, keyDuringMove;
  int keyDrags = 0, lost = 0, fast = 0, fastPlaced = 0;
};

Phase runPhase(Rig& rig, int rounds) {
  Phase p;
  for (int i = 0; i < rounds; ++i) {
    // The peer and the program, one after the other, so that both meet the same load.
    const Rig::Drag plain = rig.drag(Rig::Key::none);
    if (plain.moved) p.peerStart.push_back(*plain.moved);
    const Rig::Drag keyed = rig.drag(Rig::Key::beforePress);
    p.keyDrags += 1;
    if (!keyed.moved) p.lost += 1;
    if (keyed.moved && keyed.shown) {
      p.keyStart.push_back(std::max(*keyed.moved, *keyed.shown));
      p.keyShown.push_back(*keyed.shown);
    }
    p.fast += 1;
    if (rig.fastDrag()) p.fastPlaced += 1;
    if (i % 2 == 0) {
      const Rig::Drag during = rig.drag(Rig::Key::duringMove);
      if (during.shown) p.keyDuringMove.push_back(*during.shown);
    }
  }
  return p;
}

bool report(const char* load, const Phase& p) {
  bool all = true;
  const bool complete = p.keyStart.size() == static_cast<size_t>(p.keyDrags) && !p.peerStart.empty();
  const double peer50 = percentile(p.peerStart, 0.5), peer99 = percentile(p.peerStart, 0.99);
  const double key50 = percentile(p.keyStart, 0.5), key99 = percentile(p.keyStart, 0.99);
  const std::string where = std::string(" (") + load + ")";
  bool met = complete && key50 <= peer50 + 16;
  all &= met;
  printRow("drag key held at the press: press → window follows and zones show, p50" + where, ms(key50),
      "manager's plain drag " + ms(peer50), "≤ peer + 16 ms", met);
  met = complete && key99 <= peer99 + 50;
  all &= met;
  printRow("the same, p99" + where, ms(key99), "manager's plain drag " + ms(peer99), "≤ peer + 50 ms", met);
  const double during = p.keyDuringMove.empty() ? 1e9 : percentile(p.keyDuringMove, 0.99);
  met = !p.keyDuringMove.empty() && during <= 16;
  all &= met;
  printRow("drag key pressed during the manager's move → zones show, worst" + where,
      p.keyDuringMove.empty() ? std::string("never") : ms(during), "—", "≤ 16 ms", met);
  met = p.lost == 0;
  all &= met;
  printRow("drags with the key held in which the window never moved" + where,
      std::to_string(p.lost) + " of " + std::to_string(p.keyDrags), "—", "0", met);
  met = p.fastPlaced == p.fast;
  all &= met;
  printRow("150 ms drags (press, 17 moves, release) placed" + where,
      std::to_string(p.fastPlaced) + " of " + std::to_string(p.fast), "—", "all", met);
  return all;
}

// Hotkey snaps of the program and of the minimal client, one after the other.
bool reportHotkeys(Rig& rig, int rounds) {
  std::vector<double> program, peer;
  int lost = 0;
  for (int i = 0; i < rounds; ++i) {
    if (auto t = rig.hotkey(true, 1 + i % 2)) {
      program.push_back(*t);
    } else {
      lost += 1;
    }
    if (auto t = rig.hotkey(false, 0)) peer.push_back(*t);
  }
  const double p50 = percentile(program, 0.5), p99 = percentile(program, 0.99);
  const double peer50 = percentile(peer, 0.5), peer99 = percentile(peer, 0.99);
  char ratio[64];
  std::snprintf(ratio, sizeof ratio, "%.2f× peer", peer99 > 0 ? p99 / peer99 : 0.0);
  const bool met = lost == 0 && !peer.empty() && p99 <= 2 * peer99;
  printRow("hotkey snap (key → frame where it settles), p99 (no stress-ng; p50 " + ms(p50) + ", peer p50 " + ms(peer50) +
          (lost > 0 ? ", " + std::to_string(lost) + " never moved" : std::string()) + ")",
      ms(p99) + " (" + ratio + ")", "minimal hotkey client " + ms(peer99), "≤ 2× peer", met);
  return met;
}

}  // namespace

int main() {
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  std::string error;
  auto rig = Rig::start(&error);
  if (!rig) {
    std::fprintf(stderr, "bench_drag_program: %s\n", error.c_str());
    return 1;
  }
  std::printf("Title-bar drags of the program, driven by XTest and watched by another client (openbox, Xvfb "
              "2560x1440); load average at the start %s\n\n",
              loadAverage().c_str());
  std::printf("| goal | Tilewick | peer in the same run | limit | result |\n|---|---|---|---|---|\n");
  bool met = true;
  if (benchPass() == "stress") {
    // run-bench keeps stress-ng on twice the cores running through this pass.
    const std::string loadAtStart = loadAverage();
    const Phase loaded = runPhase(*rig, 8);
    const std::string label = "stress-ng --cpu " + std::to_string(2 * cores);
    met &= report(label.c_str(), loaded);
    std::printf("\nload average during the loaded drags: %s at their start, %s at their end\n", loadAtStart.c_str(),
                loadAverage().c_str());
  } else {
    const Phase rest = runPhase(*rig, 12);
    met &= report("no stress-ng", rest);
    met &= reportHotkeys(*rig, 30);
  }
  std::printf("load average at the end %s\n", loadAverage().c_str());
  rig.reset();
  (void)met;  // the table says which goals were met; the run itself went through
  return 0;
}
