// Memory and speed of the whole program while another client floods the X
// server with ConfigureNotify: 200,000 moves of an unmanaged top-level window,
// twice. The program's resident set before and after each flood, and the
// flood's own time with and without the program running, on Xvfb with openbox.
#include "bench_support.hpp"
#include "program_process.hpp"
#include "x_session.hpp"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

namespace {

using namespace tilewick;
using namespace tilewick::x11test;
using tilewick::bench::millisSince;
using tilewick::bench::Steady;

constexpr int kMoves = 200'000;

double residentMegabytesOf(pid_t pid) {
  std::ifstream statm("/proc/" + std::to_string(pid) + "/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// 200,000 moves of an override-redirect window of a connection of its own;
// ends when the server has done them all.
double flood(const std::string& display) {
  Display* d = XOpenDisplay(display.c_str());
  if (d == nullptr) return -1;
  XSetWindowAttributes attrs{};
  attrs.override_redirect = True;
  Window w = XCreateWindow(d, DefaultRootWindow(d), 0, 0, 100, 100, 0, CopyFromParent, InputOutput, CopyFromParent,
                           CWOverrideRedirect, &attrs);
  XMapWindow(d, w);
  XSync(d, False);
  const auto start = Steady::now();
  for (int i = 0; i < kMoves; ++i) {
    XMoveWindow(d, w, i % 200, (i / 200) % 200);
    if (i % 1000 == 999) XFlush(d);
  }
  XSync(d, False);
  const double millis = millisSince(start);
  XDestroyWindow(d, w);
  XCloseDisplay(d);
  return millis;
}
}  // namespace

int main() {
  std::string error;
  auto session = XSession::start({"openbox", false, false}, &error);
  if (!session) {
    std::fprintf(stderr, "bench_memory_flood: %s\n", error.c_str());
    return 1;
  }
  const double alone = flood(session->displayName());

  auto program = tilewick::bench::ProgramProcess::start(TILEWICK_PROGRAM, session->displayName(),
                                                       "tilewick-bench", &error);
  if (!program) {
    std::fprintf(stderr, "bench_memory_flood: %s\n", error.c_str());
    return 1;
  }
  const double startup = program->startupMillis();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // settled after start
  const double before = residentMegabytesOf(program->pid());
  const double first = flood(session->displayName());
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const double afterFirst = residentMegabytesOf(program->pid());
  const double second = flood(session->displayName());
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const double afterSecond = residentMegabytesOf(program->pid());
  const bool alive = program->running();
  program->stop();

  std::printf("ConfigureNotify floods of %d moves by another client (openbox on Xvfb 2560x1440)\n", kMoves);
  std::printf("  start-up to \"Services started\": %.0f ms (polled from its log)\n", startup);
  std::printf("  flood time: without the program %.0f ms; with it %.0f ms and %.0f ms\n", alone, first, second);
  std::printf("  program RSS: %.1f MB before, %.1f MB after the first, %.1f MB after the second\n", before, afterFirst,
              afterSecond);
  tilewick::bench::printFigure("RSS growth after two floods", afterSecond - before, "MB", "<= 1",
                               afterSecond - before <= 1.0);
  tilewick::bench::printFigure("flood with the program / without", std::max(first, second) / alone, "x",
                               "~1 (no slow-down)", std::max(first, second) / alone <= 1.25);
  if (!alive) std::printf("  the program ended during the floods\n");
  return alive ? 0 : 1;
}
