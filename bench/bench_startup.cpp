// Start-up of the whole program, driven and watched from outside it, on a
// private Xvfb (2560x1440) with openbox. Each round starts a bare Qt 6
// program that shows one window (the peer: spawn → its window mapped, seen by
// another X client) and then the program (spawn → "Hotkeys on" in its log);
// the moment the program says so, a hotkey snaps the focused test window
// (XTest keys → its frame settles, seen by another X client), then warm snaps
// follow in the same run. Hang reports the program wrote while starting are
// counted from its diagnostics folder. The pass is named by
// TILEWICK_BENCH_PASS (idle, or stress while another process loads the CPUs).
#include "bench_support.hpp"
#include "test_window_session.hpp"
#include "x_session.hpp"

#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace tilewick;
using namespace tilewick::x11test;
using namespace std::chrono_literals;
using tilewick::bench::loadAverage;
using tilewick::bench::millis;
using tilewick::bench::ms;
using tilewick::bench::percentile;
using tilewick::bench::printRow;
using tilewick::bench::Steady;

constexpr int kWarmSnaps = 3;  // after the first, each start
constexpr auto kSettled = 300ms;  // a frame is where it settles when no other follows for this long

std::string ratio(double v, double peer) {
  char b[32];
  std::snprintf(b, sizeof b, "%.2f×", peer > 0 ? v / peer : 0.0);
  return b;
}

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class Rig {
 public:
  static std::unique_ptr<Rig> start(std::string* error) {
    auto rig = std::unique_ptr<Rig>(new Rig());
    rig->ws_ = tilewick::bench::TestWindowSession::start(error);
    if (!rig->ws_) return nullptr;
    XSession& x = *rig->ws_->session;
    rig->watch_ = XOpenDisplay(x.displayName().c_str());
    if (rig->watch_ == nullptr) {
      *error = "the watching client did not connect";
      return nullptr;
    }
    XSelectInput(rig->watch_, DefaultRootWindow(rig->watch_), SubstructureNotifyMask);
    XSync(rig->watch_, False);
    rig->home_dir_ = std::filesystem::temp_directory_path() / ("tilewick-bench-startup-" + std::to_string(::getpid()));
    std::filesystem::create_directories(rig->home_dir_);
    rig->runtimeDir_ = makeRuntimeDir(rig->home_dir_.string());
    return rig;
  }
  ~Rig() {
    if (watch_ != nullptr) XCloseDisplay(watch_);
    ws_.reset();
    std::filesystem::remove_all(home_dir_);
  }
  Rig(const Rig&) = delete;
  Rig& operator=(const Rig&) = delete;

  // From the spawn of the bare Qt program to its window mapped by the manager.
  std::optional<double> peerStart() {
    drain();
    tilewick::bench::ManagerNudge nudge(ws_->session->displayName());
    const auto begun = Steady::now();
    auto peer = ChildProcess::spawn({{TILEWICK_BENCH_PEER}, environment(), false, false, "", -1});
    if (!peer) return std::nullopt;
    std::optional<double> mapped;
    while (!mapped && Steady::now() - begun < 20s) {
      for (const auto& [e, at] : events(5ms)) {
        if (e.type == MapNotify && !e.xmap.override_redirect && e.xmap.window != ws_->frame) mapped = millis(at - begun);
      }
    }
    return mapped;
  }

  struct Start {
    std::optional<double> ready;      // spawn → "Hotkeys on"
    std::optional<double> firstSnap;  // the hotkey pressed as soon as it said so
    std::vector<double> warmSnaps;
    std::string log;
  };

  // One start of the program with the test window home and focused, its
  // hotkeys used at once, then a few more times; stopped after.
  Start programStart(int round) {
    Start out;
    putHome();
    const std::filesystem::path log = home_dir_ / ("program-" + std::to_string(round) + ".log");
    std::optional<ChildProcess> program;
    std::optional<Steady::time_point> ready;
    {
      tilewick::bench::ManagerNudge nudge(ws_->session->displayName());
      const auto begun = Steady::now();
      program = ChildProcess::spawn({{TILEWICK_PROGRAM}, environment(), false, false, log.string(), -1});
      if (!program) return out;
      while (Steady::now() - begun < 30s) {
        if (readFile(log).find("Hotkeys on") != std::string::npos) {
          ready = Steady::now();
          out.ready = millis(*ready - begun);
          break;
        }
        if (!program->running()) break;
        std::this_thread::sleep_for(1ms);
      }
    }
    if (ready) {
      // Zones 1 and 2 in turn, so that every snap moves the window.
      out.firstSnap = snap(1);
      for (int i = 0; i < kWarmSnaps; ++i) {
        if (auto t = snap(i % 2 == 0 ? 2 : 1)) out.warmSnaps.push_back(*t);
      }
    }
    program->stop(5000ms);
    out.log = readFile(log);
    std::filesystem::remove(log);
    return out;
  }

  // Hang reports in the program's diagnostics folder, written or pending:
  // those of the program's own making, and those of a starved main thread.
  std::pair<int, int> hangReports() {
    int own = 0, starved = 0;
    const auto folder = home_dir_ / "state" / "Tilewick" / "Diagnostics";
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("starved-hang-", 0) == 0) {
        ++starved;
      } else if (name.rfind("hang-", 0) == 0 || name.rfind(".hang-", 0) == 0) {
        ++own;
      }
    }
    return {own, starved};
  }

 private:
  Rig() = default;

  std::vector<std::pair<std::string, std::string>> environment() const {
    return {{"DISPLAY", ws_->session->displayName()},
            {"HOME", home_dir_.string()},
            {"XDG_CONFIG_HOME", (home_dir_ / "config").string()},
            {"XDG_STATE_HOME", (home_dir_ / "state").string()},
            {"XDG_RUNTIME_DIR", runtimeDir_},
            {"QT_QPA_PLATFORM", "xcb"},
            {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent"}};
  }

  // The watching client's events that come within `wait`, each with when it was read.
  struct Seen {
    XEvent e;
    Steady::time_point at;
  };
  std::vector<Seen> events(std::chrono::milliseconds wait) {
    std::vector<Seen> out;
    if (XPending(watch_) == 0) {
      pollfd fd{ConnectionNumber(watch_), POLLIN, 0};
      poll(&fd, 1, static_cast<int>(wait.count()));
    }
    while (XPending(watch_) > 0) {
      Seen seen{};
      XNextEvent(watch_, &seen.e);
      seen.at = Steady::now();
      out.push_back(seen);
    }
    return out;
  }
  void drain() {
    XSync(watch_, False);
    events(0ms);
  }

  // The test window back where every start begins, and focused.
  void putHome() {
    ws_->putHome();
    ws_->session->ensureActive(ws_->client->window());
  }

  // Alt+Super+digit, the modifiers one at a time as a hand presses them:
  // from the digit's press to the frame's arrival where it settles.
  std::optional<double> snap(int digit) {
    XSession& x = *ws_->session;
    drain();
    x.key(XK_Alt_L, true);
    x.key(XK_Super_L, true);
    const KeySym key = XK_0 + static_cast<KeySym>(digit);
    const auto pressed = Steady::now();  // before: the server may act on it before XSync returns
    x.key(key, true);
    x.key(key, false);
    x.key(XK_Super_L, false);
    x.key(XK_Alt_L, false);
    std::vector<std::pair<Steady::time_point, XRectangle>> frames;
    auto last = pressed;
    while (Steady::now() - pressed < 3s && (frames.empty() || Steady::now() - last < kSettled)) {
      for (const auto& [e, at] : events(5ms)) {
        if (e.type != ConfigureNotify || e.xconfigure.window != ws_->frame) continue;
        frames.emplace_back(at, XRectangle{static_cast<short>(e.xconfigure.x), static_cast<short>(e.xconfigure.y),
                                                static_cast<unsigned short>(e.xconfigure.width),
                                                static_cast<unsigned short>(e.xconfigure.height)});
        last = at;
      }
    }
    if (frames.empty()) return std::nullopt;
    const XRectangle end = frames.back().second;
    for (const auto& [at, r] : frames) {
      if (r.x == end.x && r.y == end.y && r.width == end.width && r.height == end.height) return millis(at - pressed);
    }
    return std::nullopt;
  }

  std::unique_ptr<tilewick::bench::TestWindowSession> ws_;
  Display* watch_ = nullptr;
  std::filesystem::path home_dir_;
  std::string runtimeDir_;
};

}  // namespace

int main() {
  const char* pass = std::getenv("TILEWICK_BENCH_PASS");
  const bool stressed = pass != nullptr && std::string(pass) == "stress";
  const std::string where = stressed ? " (under stress-ng)" : " (idle)";
  // The first round fills the caches and writes the first configuration; it is not counted.
  const int rounds = 1 + (stressed ? 6 : 10);
  std::string error;
  auto rig = Rig::start(&error);
  if (!rig) {
    std::fprintf(stderr, "bench_startup: %s\n", error.c_str());
    return 1;
  }
  std::printf("Start-up of the program beside a bare Qt 6 program, driven and watched from outside (openbox, Xvfb "
              "2560x1440)%s; load average at the start %s\n\n",
              where.c_str(), loadAverage().c_str());
  std::printf("| goal | Tilewick | peer in the same run | limit | result |\n|---|---|---|---|---|\n");

  std::vector<double> peer, ready, first, warm;
  int starts = 0, unready = 0, unanswered = 0;
  for (int round = 0; round < rounds; ++round) {
    const auto peerTime = rig->peerStart();
    const Rig::Start start = rig->programStart(round);
    if (round == 0) continue;
    ++starts;
    if (peerTime) peer.push_back(*peerTime);
    if (!start.ready) {
      ++unready;
      std::fprintf(stderr, "bench_startup: a start never said \"Hotkeys on\":\n%s\n", start.log.c_str());
      continue;
    }
    ready.push_back(*start.ready);
    if (start.firstSnap) {
      first.push_back(*start.firstSnap);
    } else {
      ++unanswered;
    }
    warm.insert(warm.end(), start.warmSnaps.begin(), start.warmSnaps.end());
  }
  const std::string count = std::to_string(starts) + " starts";

  const double ready50 = percentile(ready, 0.5), peer50 = percentile(peer, 0.5);
  bool met = unready == 0 && !peer.empty() && ready50 <= 1.25 * peer50;
  printRow("spawn → \"Hotkeys on\" in its log, p50 of " + count + where + "; max " + ms(percentile(ready, 1.0)) +
               (unready > 0 ? "; " + std::to_string(unready) + " never ready" : std::string()),
           ms(ready50) + " (" + ratio(ready50, peer50) + ")", "bare Qt 6 app, spawn → its window mapped " + ms(peer50),
           "≤ 1.25× peer", met);

  const double first50 = percentile(first, 0.5), warm50 = percentile(warm, 0.5);
  met = unready == 0 && unanswered == 0 && !warm.empty() && first50 <= 2 * warm50;
  printRow("first hotkey snap pressed at \"Hotkeys on\" (key → frame settles), p50 of " + count + where + "; max " +
               ms(percentile(first, 1.0)) +
               (unanswered > 0 ? "; " + std::to_string(unanswered) + " never answered" : std::string()),
           ms(first50) + " (" + ratio(first50, warm50) + ")", "warm snap of the same starts " + ms(warm50),
           "≤ 2× peer", met);

  const auto [hangs, starved] = rig->hangReports();
  printRow("hang reports written while starting, over " + count + where + "; the machine's (a starved main thread) " +
               std::to_string(starved),
           std::to_string(hangs), "—", "0", hangs == 0);
  std::printf("\nload average at the end %s\n", loadAverage().c_str());
  rig.reset();
  return 0;
}
