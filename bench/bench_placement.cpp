// Hotkey snaps of the whole program, driven and watched from outside it, on a
// private X server with openbox (Xvfb 2560x1440): the program's Alt+Super+1
// and Alt+Super+2 pressed by XTest, modifiers one at a time, and timed from the
// digit's press to the frame's ConfigureNotify where the window settles, read
// by another client. That is the focused window's lookup and its placement.
// Its peer in the same run: a minimal client that grabs Alt+Super+F9 and, at
// each press, sends one _NET_MOVERESIZE_WINDOW (the raw move request) for the
// window, timed the same way. The two take turns, with the placed window alone
// and then beside 60 other windows.
#include "bench_support.hpp"
#include "program_process.hpp"
#include "x_session.hpp"

#include <X11/Xatom.h>
#include <X11/keysym.h>

#include <atomic>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace tilewick;
using namespace tilewick::x11test;
using namespace std::chrono_literals;
using tilewick::bench::millisSince;
using tilewick::bench::percentile;
using tilewick::bench::Steady;

constexpr int kRounds = 60;
constexpr int kOtherWindows = 60;

struct Frame {
  int x, y, width, height;
  friend bool operator==(const Frame&, const Frame&) = default;
};

// The frame's ConfigureNotify, read on a connection of its own as they come.
class FrameWatch {
 public:
  FrameWatch(const std::string& display, Window client) : d_(XOpenDisplay(display.c_str())) {
    frame_ = tilewick::bench::topLevelOf(d_, client);
    XSelectInput(d_, frame_, StructureNotifyMask);
    XSync(d_, False);
  }
  ~FrameWatch() { XCloseDisplay(d_); }
  FrameWatch(const FrameWatch&) = delete;
  FrameWatch& operator=(const FrameWatch&) = delete;

  void drain() {
    XSync(d_, False);
    while (XPending(d_) > 0) {
      XEvent e;
      XNextEvent(d_, &e);
    }
  }
  // The frame's next configure within the time left, with when it was read.
  std::optional<std::pair<Frame, Steady::time_point>> next(Steady::time_point until) {
    while (Steady::now() < until) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Steady::now()).count();
      if (!tilewick::bench::eventWithin(d_, static_cast<int>(std::clamp<long>(left, 1, 20)))) continue;
      XEvent e;
      XNextEvent(d_, &e);
      if (e.type != ConfigureNotify || e.xconfigure.window != frame_) continue;
      const auto& c = e.xconfigure;
      return std::pair{Frame{c.x, c.y, c.width + 2 * c.border_width, c.height + 2 * c.border_width}, Steady::now()};
    }
    return std::nullopt;
  }

 private:
  Display* d_;
  Window frame_ = None;
};

// The peer: grabs Alt+Super+F9 and answers each press with one raw move
// request of the window to the next of two areas, on a thread of its own.
class RawMoveClient {
 public:
  RawMoveClient(const std::string& display, Window window) : d_(XOpenDisplay(display.c_str())), window_(window) {
    moveResize_ = XInternAtom(d_, "_NET_MOVERESIZE_WINDOW", False);
    XGrabKey(d_, XKeysymToKeycode(d_, XK_F9), Mod1Mask | Mod4Mask, DefaultRootWindow(d_), True, GrabModeAsync,
             GrabModeAsync);
    XSync(d_, False);
    thread_ = std::thread([this] { run(); });
  }
  ~RawMoveClient() {
    stop_ = true;
    thread_.join();
    XCloseDisplay(d_);
  }
  RawMoveClient(const RawMoveClient&) = delete;
  RawMoveClient& operator=(const RawMoveClient&) = delete;

 private:
  void run() {
    int turn = 0;
    while (!stop_) {
      if (!tilewick::bench::eventWithin(d_, 5)) continue;
      XEvent e;
      XNextEvent(d_, &e);
      if (e.type != KeyPress) continue;
      const long areas[2][4] = {{0, 0, 1270, 1400}, {1290, 0, 1270, 1400}};
      XEvent m{};
      m.xclient.type = ClientMessage;
      m.xclient.window = window_;
      m.xclient.message_type = moveResize_;
      m.xclient.format = 32;
      m.xclient.data.l[0] = 1 | (0xF << 8) | (2 << 12);  // north-west gravity, all four, from a pager
      for (int i = 0; i < 4; ++i) m.xclient.data.l[i + 1] = areas[turn % 2][i];
      ++turn;
      XSendEvent(d_, DefaultRootWindow(d_), False, SubstructureRedirectMask | SubstructureNotifyMask, &m);
      XFlush(d_);
    }
  }
  Display* d_;
  Window window_;
  Atom moveResize_ = None;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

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

class Bench {
 public:
  Bench(XSession& session, Window window) : session_(session), window_(window), watch_(session.displayName(), window) {}

  // Alt+Super+`last`, the modifiers one at a time as a hand presses them:
  // from the last key's press to the frame's arrival where it settles. The
  // place it settles is learned at the first press for each place (no move
  // for 300 ms), and awaited after. Absent when it never got there.
  std::optional<double> press(KeySym last, int place) {
    if (activeWindow(session_) != window_) session_.ensureActive(window_);
    session_.key(XK_Alt_L, true);
    std::this_thread::sleep_for(20ms);
    session_.key(XK_Super_L, true);
    std::this_thread::sleep_for(20ms);
    watch_.drain();
    const auto pressed = Steady::now();
    session_.key(last, true);
    session_.key(last, false);
    session_.key(XK_Super_L, false);
    session_.key(XK_Alt_L, false);
    std::optional<double> out;
    std::optional<Frame>& settled = settled_[place];
    if (settled) {
      while (auto f = watch_.next(pressed + 3s)) {
        if (f->first == *settled) {
          out = std::chrono::duration<double, std::milli>(f->second - pressed).count();
          break;
        }
      }
    } else {
      std::optional<std::pair<Frame, Steady::time_point>> latest;
      while (auto f = watch_.next(latest ? latest->second + 300ms : pressed + 3s)) latest = f;
      if (latest) {
        settled = latest->first;
        out = std::chrono::duration<double, std::milli>(latest->second - pressed).count();
      }
    }
    std::this_thread::sleep_for(30ms);
    return out;
  }

 private:
  XSession& session_;
  Window window_;
  FrameWatch watch_;
  std::optional<Frame> settled_[4];
};

struct Figures {
  std::vector<double> program, peer;
  int lost = 0;
};

Figures run(Bench& bench) {
  Figures f;
  // The places are learned first, then timed.
  for (int i = 0; i < 2; ++i) {
    bench.press(static_cast<KeySym>(XK_1 + i), i);
    bench.press(XK_F9, 2 + i);
  }
  for (int i = 0; i < kRounds; ++i) {
    // Each goes first in turn.
    for (int k = 0; k < 2; ++k) {
      if ((i + k) % 2 == 0) {
        if (auto t = bench.press(static_cast<KeySym>(XK_1 + i % 2), i % 2)) {
          f.program.push_back(*t);
        } else {
          ++f.lost;
        }
      } else if (auto t = bench.press(XK_F9, 2 + i % 2)) {
        f.peer.push_back(*t);
      }
    }
  }
  return f;
}

std::string ms(double v) { return tilewick::bench::figureText(v, "ms"); }

void report(const std::string& scene, const Figures& f) {
  const double p50 = percentile(f.program, 0.5), p99 = percentile(f.program, 0.99);
  const double peer50 = percentile(f.peer, 0.5), peer99 = percentile(f.peer, 0.99);
  std::printf(
      "%s, %s: %zu snaps (%d never settled), p50 %.2f ms, p99 %.2f ms; "
      "the raw move request p50 %.2f ms, "
      "p99 %.2f ms\n",
      scene.c_str(), tilewick::bench::benchPass().c_str(), f.program.size(), f.lost, p50, p99, peer50, peer99);
  const double ratio = peer50 > 0 ? p50 / peer50 : 0;
  const bool complete = f.lost == 0 && !f.program.empty() && !f.peer.empty();
  tilewick::bench::printRow(
      "hotkey snap: lookup + placement (key → frame "
      "settled) / raw move request, p50 (" +
          scene + ")",
      tilewick::bench::figureText(ratio, "×") + " (" + ms(p50) + ", p99 " + ms(p99) + ")",
      "key → raw move request of a minimal client " + ms(peer50) + " (p99 " + ms(peer99) + ")", "≤ 1.5×",
      complete && ratio <= 1.5);
}

}  // namespace

int main() {
  std::string error;
  auto session = XSession::start({"openbox", false, false}, &error);
  if (!session) {
    std::fprintf(stderr, "bench_placement: %s\n", error.c_str());
    return 1;
  }
  std::unique_ptr<TestClient> client, others;
  {
    tilewick::bench::ManagerNudge nudge(session->displayName());
    ClientOptions o;
    o.geometry = {{300, 300}, {640, 480}};
    client = TestClient::launch(*session, o);
  }
  if (!client) {
    std::fprintf(stderr, "bench_placement: the test client did not come up\n");
    return 1;
  }
  auto program = tilewick::bench::ProgramProcess::start(TILEWICK_PROGRAM, session->displayName(),
                                                        "tilewick-bench-placement", &error);
  if (!program) {
    std::fprintf(stderr, "bench_placement: %s\n", error.c_str());
    return 1;
  }
  // Its hotkeys are on once it says so.
  if (!session->waitUntil([&] { return program->log().find("Hotkeys on") != std::string::npos; }, 10s)) {
    std::fprintf(stderr, "bench_placement: the program's hotkeys did not come on\n%s", program->log().c_str());
    return 1;
  }
  RawMoveClient peer(session->displayName(), client->window());
  session->ensureActive(client->window());
  {
    Bench bench(*session, client->window());
    report("one window", run(bench));
  }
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
  session->ensureActive(client->window());
  {
    Bench bench(*session, client->window());
    report("beside 60 other windows", run(bench));
  }
  if (!program->running()) {
    std::fprintf(stderr, "bench_placement: the program ended\n");
    return 1;
  }
  return 0;
}
