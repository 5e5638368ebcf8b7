// What 50 managed windows that change their titles ten times a second cost the
// running program, beside what they cost the window manager in the same run:
// CPU time from /proc over the same span, as a share of one core. The windows
// belong to an installed application (a desktop entry names them), as those
// of a real one do. On Xvfb with openbox. TILEWICK_BENCH_PASS names the pass
// ("idle", or "stress" while stress-ng runs beside it).
#include "bench_support.hpp"
#include "program_process.hpp"
#include "x_session.hpp"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace tilewick;
using namespace tilewick::x11test;
using tilewick::bench::millisSince;
using tilewick::bench::Steady;

constexpr int kWindows = 50;
constexpr int kRetitlesPerSecond = 10;
constexpr int kSeconds = 10;
constexpr const char* kClass = "bench-churn";

// User and system time of a process, in clock ticks; -1 when it is gone.
long cpuTicks(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  std::getline(in, text);  // one line
  const auto close = text.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream rest(text.substr(close + 2));
  std::string field;
  long utime = 0, stime = 0;
  // state ppid pgrp session tty tpgid flags minflt cminflt majflt cmajflt utime stime
  for (int i = 0; i < 11; ++i) rest >> field;
  rest >> utime >> stime;
  return utime + stime;
}

// Every thread's: the registry and the main loop are threads of their own.
long contextSwitches(pid_t pid) { return tilewick::bench::contextSwitchesOf(pid, true); }

// The window manager the session started: a child of ours by that name.
pid_t childNamed(const std::string& name) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string pid = entry.path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(entry.path() / "stat");
    std::string text;
    std::getline(in, text);
    const auto open = text.find('('), close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    if (text.substr(open + 1, close - open - 1) != name) continue;
    std::istringstream rest(text.substr(close + 2));
    std::string state;
    long parent = 0;
    rest >> state >> parent;
    if (parent == ::getpid()) return static_cast<pid_t>(std::atol(pid.c_str()));
  }
  return -1;
}

void setTitle(Display* d, Window w, const std::string& title) {
  XStoreName(d, w, title.c_str());
  XChangeProperty(d, w, XInternAtom(d, "_NET_WM_NAME", False), XInternAtom(d, "UTF8_STRING", False), 8,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(title.data()),
                  static_cast<int>(title.size()));
}

std::vector<Window> openWindows(Display* d) {
  std::vector<Window> out;
  const long pid = ::getpid();
  const long normal = static_cast<long>(XInternAtom(d, "_NET_WM_WINDOW_TYPE_NORMAL", False));
  for (int i = 0; i < kWindows; ++i) {
    Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 40 + i * 10, 40 + i * 10, 400, 300, 0, 0,
                                   WhitePixel(d, DefaultScreen(d)));
    XClassHint cls{const_cast<char*>(kClass), const_cast<char*>(kClass)};
    XSetClassHint(d, w, &cls);
    setTitle(d, w, "churn " + std::to_string(i));
    XChangeProperty(d, w, XInternAtom(d, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    XChangeProperty(d, w, XInternAtom(d, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&normal), 1);
    XMapWindow(d, w);
    out.push_back(w);
  }
  XSync(d, False);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const char* passVariable = std::getenv("TILEWICK_BENCH_PASS");
  const std::string pass = passVariable != nullptr && *passVariable != '\0' ? passVariable : "idle";
  const std::string program = argc > 1 ? argv[1] : TILEWICK_PROGRAM;  // another build, to compare
  std::string error;
  auto session = XSession::start({"openbox", false, false}, &error);
  if (!session) {
    std::fprintf(stderr, "bench_title_churn: %s\n", error.c_str());
    return 1;
  }
  const pid_t manager = childNamed("openbox");
  auto running = tilewick::bench::ProgramProcess::start(program, session->displayName(), "tilewick-churn", &error);
  if (!running || manager < 0) {
    std::fprintf(stderr, "bench_title_churn: %s\n", manager < 0 ? "openbox not found" : error.c_str());
    return 1;
  }
  // The application is installed while the program runs, as one may be.
  const auto applications = running->home() / ".local" / "share" / "applications";
  std::filesystem::create_directories(applications);
  std::ofstream(applications / "bench-churn.desktop")
      << "[Desktop Entry]\nType=Application\nName=Churn\nStartupWMClass=" << kClass << "\nExec=true\n";

  Display* d = XOpenDisplay(session->displayName().c_str());
  if (d == nullptr) return 1;
  const auto windows = openWindows(d);
  const bool managed = session->waitUntil([&] { return session->clientList().size() >= windows.size(); },
                                          std::chrono::milliseconds(30'000));
  std::this_thread::sleep_for(std::chrono::seconds(1));  // the program has looked at them

  const long ticksPerSecond = sysconf(_SC_CLK_TCK);
  const long programBefore = cpuTicks(running->pid()), managerBefore = cpuTicks(manager);
  const long switchesBefore = contextSwitches(running->pid());
  const auto start = Steady::now();
  const auto period = std::chrono::milliseconds(1000 / kRetitlesPerSecond);
  auto next = start;
  long retitles = 0;
  for (int round = 0; round < kSeconds * kRetitlesPerSecond; ++round) {
    for (size_t i = 0; i < windows.size(); ++i) {
      setTitle(d, windows[i], "churn " + std::to_string(i) + " at " + std::to_string(round));
      ++retitles;
    }
    XFlush(d);
    next += period;
    std::this_thread::sleep_until(next);
  }
  XSync(d, False);
  const double seconds = millisSince(start) / 1000.0;
  const long programTicks = cpuTicks(running->pid()) - programBefore;
  const long managerTicks = cpuTicks(manager) - managerBefore;
  const long switches = contextSwitches(running->pid()) - switchesBefore;
  const bool alive = running->running();
  XCloseDisplay(d);
  running->stop();

  auto share = [&](long ticks) { return 100.0 * static_cast<double>(ticks) / static_cast<double>(ticksPerSecond) / seconds; };
  const double programShare = share(programTicks), managerShare = share(managerTicks);
  std::printf("%d managed windows retitled %d times a second for %.1f s (%ld titles; openbox on Xvfb), pass: %s\n",
              kWindows, kRetitlesPerSecond, seconds, retitles, pass.c_str());
  std::printf("  program CPU %.2f %% of a core, %.0f context switches/s; openbox %.2f %%%s\n", programShare,
              static_cast<double>(switches) / seconds, managerShare, managed ? "" : " (not every window was managed)");
  tilewick::bench::printRow("50 windows retitling 10\u00D7/s: program CPU (" + pass + ")",
                            tilewick::bench::figureText(programShare, "% of a core"),
                            "openbox " + tilewick::bench::figureText(managerShare, "%"), "<= 1 % of a core",
                            managed && alive && programShare <= 1.0);
  if (!alive) std::printf("  the program ended during the churn\n");
  return alive && managed ? 0 : 1;
}
