#pragma once
// Helpers of the end-to-end benchmarks on a private X server.
#include <X11/Xlib.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tilewick::bench {

using Steady = std::chrono::steady_clock;

inline double millisSince(Steady::time_point start) {
  return std::chrono::duration<double, std::milli>(Steady::now() - start).count();
}

inline double millis(Steady::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

inline std::string ms(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.1f ms", v);
  return b;
}

// The load average over one, five and fifteen minutes.
inline std::string loadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

// Nearest rank.
inline double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t rank = static_cast<size_t>(std::ceil(p * static_cast<double>(v.size())));
  return v[std::min(v.size() - 1, rank == 0 ? 0 : rank - 1)];
}

// The resident set of this process, in megabytes.
inline double residentMegabytes() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * 4096.0 / (1024.0 * 1024.0);
}

// Openbox reads a client's MapRequest only when some other event wakes it
// (seen on Xvfb): while a client comes up, a property on the root changes
// every few milliseconds, from a connection of its own.
class ManagerNudge {
 public:
  explicit ManagerNudge(const std::string& display) : thread_([this, display] { run(display); }) {}
  ~ManagerNudge() {
    stop_ = true;
    thread_.join();
  }
  ManagerNudge(const ManagerNudge&) = delete;
  ManagerNudge& operator=(const ManagerNudge&) = delete;

 private:
  void run(const std::string& name) {
    Display* d = XOpenDisplay(name.c_str());
    if (d == nullptr) return;
    const Atom nudge = XInternAtom(d, "_TILEWICK_BENCH_NUDGE", False);
    long value = 0;
    while (!stop_) {
      ++value;
      XChangeProperty(d, DefaultRootWindow(d), nudge, XInternAtom(d, "CARDINAL", False), 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(&value), 1);
      XSync(d, False);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    XDeleteProperty(d, DefaultRootWindow(d), nudge);
    XCloseDisplay(d);
  }
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Xvfb's screen is memory of its own process that nothing has drawn on since
// it forked its keymap compiler: the first drawing on each page of it costs
// the server a page fault, 15-25 ms for an overlay of outlines spread over
// the screen. A desktop in use has long paid that; a bench's screen is drawn
// on once before it measures.
inline void drawOnWholeScreen(const std::string& display) {
  Display* d = XOpenDisplay(display.c_str());
  if (d == nullptr) return;
  XSetWindowAttributes attributes{};
  attributes.background_pixel = BlackPixel(d, DefaultScreen(d));
  attributes.override_redirect = True;
  const Window w =
      XCreateWindow(d, DefaultRootWindow(d), 0, 0, static_cast<unsigned>(DisplayWidth(d, DefaultScreen(d))),
                    static_cast<unsigned>(DisplayHeight(d, DefaultScreen(d))), 0, CopyFromParent, InputOutput,
                    CopyFromParent, CWBackPixel | CWOverrideRedirect, &attributes);
  XMapWindow(d, w);
  XDestroyWindow(d, w);
  XSync(d, False);
  XCloseDisplay(d);
}

// Which pass of `make bench` this is: "idle", or "stress" while stress-ng
// keeps every core busy. Named in the lines a bench prints besides its rows.
inline std::string benchPass() {
  const char* pass = std::getenv("TILEWICK_BENCH_PASS");
  return pass != nullptr && *pass != '\0' ? pass : "idle";
}

// How often the threads of another process have been switched out so far:
// voluntary switches count its waits for input (each wake-up to read what the
// server sent is one); with `preempted`, the switches forced on it count too.
inline long contextSwitchesOf(pid_t pid, bool preempted) {
  long total = 0;
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    std::ifstream in(task.path() / "status");
    std::string line;
    while (std::getline(in, line)) {
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0 ||
          (preempted && line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)) {
        total += std::atol(line.substr(line.find(':') + 1).c_str());
      }
    }
  }
  return total;
}

// The CPU time another process has spent so far, user and system, in
// milliseconds (the kernel counts it in clock ticks).
inline double cpuMillisOf(pid_t pid) {
  std::FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
  if (f == nullptr) return 0;
  char text[1024] = {};
  const size_t n = std::fread(text, 1, sizeof text - 1, f);
  std::fclose(f);
  const std::string stat(text, n);
  const size_t after = stat.rfind(')');
  if (after == std::string::npos) return 0;
  // The fields after the name, from the third: user time is the 14th, system
  // time the 15th.
  unsigned long long user = 0, system = 0;
  if (std::sscanf(stat.c_str() + after + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &user, &system) !=
      2) {
    return 0;
  }
  return static_cast<double>(user + system) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The manager's frame of a client: its child of the root.
inline Window topLevelOf(Display* d, Window w) {
  for (;;) {
    Window root = None, parent = None, *children = nullptr;
    unsigned int n = 0;
    if (XQueryTree(d, w, &root, &parent, &children, &n) == 0) return w;
    if (children != nullptr) XFree(children);
    if (parent == root || parent == None) return w;
    w = parent;
  }
}

// Where a hand grips a managed window to drag it: the middle of its title
// bar, between the top of the manager's frame and the client's.
inline std::optional<std::pair<int, int>> titleBarPoint(Display* d, Window client) {
  const Window frame = topLevelOf(d, client);
  Window root = None, child = None;
  int fx = 0, fy = 0, cx = 0, cy = 0;
  unsigned fw = 0, fh = 0, border = 0, depth = 0;
  if (!XGetGeometry(d, frame, &root, &fx, &fy, &fw, &fh, &border, &depth) ||
      !XTranslateCoordinates(d, client, root, 0, 0, &cx, &cy, &child) || cy <= fy) {
    return std::nullopt;
  }
  return std::pair{fx + static_cast<int>(fw) / 2, (fy + cy) / 2};
}

// Waits at most `millis` for an event on the connection: whether one is there.
inline bool eventWithin(Display* d, int millis) {
  if (XPending(d) > 0) return true;
  pollfd p{ConnectionNumber(d), POLLIN, 0};
  poll(&p, 1, millis);
  return XPending(d) > 0;
}

// A row of the goals table that `make bench` gathers from every bench.
inline void printRow(const std::string& goal, const std::string& figure, const std::string& peer,
                     const std::string& limit, bool met) {
  std::printf("| %s | %s | %s | %s | %s |\n", goal.c_str(), figure.c_str(), peer.c_str(), limit.c_str(),
              met ? "MET" : "NOT MET");
}

inline std::string figureText(double value, const char* unit) {
  char b[48];
  std::snprintf(b, sizeof b, "%.2f %s", value, unit);
  return b;
}

// One figure beside its goal, with no peer of its own.
inline void printFigure(const std::string& what, double value, const char* unit, const char* goal, bool met) {
  printRow(what, figureText(value, unit), "—", goal, met);
}

}  // namespace tilewick::bench
