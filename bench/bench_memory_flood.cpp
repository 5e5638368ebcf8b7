// Memory and speed of the whole program while another client floods the X
// server with moves of a managed window: 200,000 moves asked of the manager,
// which moves the window's frame each time, in two floods of 100,000. The
// program's resident set before and after each flood, its CPU time
// meanwhile, and the floods' pace with the program running against 50,000
// moves without it, on Xvfb with openbox.
// A flood counts only when the program heard it (it woke for it far more than
// at rest): a program that ignored the moves would keep its memory flat and
// slow nothing.
// That check is itself checked first: with the program stopped, a short
// flood must not count as heard.
#include "bench_support.hpp"
#include "program_process.hpp"
#include "x_session.hpp"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using namespace tilewick;
using namespace tilewick::x11test;
using tilewick::bench::millisSince;
using tilewick::bench::Steady;

constexpr int kMoves = 100'000;      // each of the two floods
constexpr int kAloneMoves = 50'000;  // the floods without the program, together
// A heard flood wakes the program far more often than rest does in the same
// time: here five times as often, and a hundred times at least. (Its CPU
// time tells nothing: at rest it spends as much in half a minute.)
constexpr double kHeardOverRest = 5;
constexpr long kHeardWakeups = 100;

double residentMegabytesOf(pid_t pid) {
  std::ifstream statm("/proc/" + std::to_string(pid) + "/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// `moves` moves of a managed window asked from a connection of its own, then
// one to a place far from them; ends when the manager has put it there (its
// word to the client, in root coordinates). Milliseconds; negative when the
// manager never got there.
double flood(const std::string& display, Window window, int moves) {
  Display* d = XOpenDisplay(display.c_str());
  if (d == nullptr) return -1;
  XSelectInput(d, window, StructureNotifyMask);
  XSync(d, False);
  const auto start = Steady::now();
  for (int i = 0; i < moves; ++i) {
    XMoveWindow(d, window, 20 + i % 200, 20 + (i / 200) % 200);
    if (i % 1000 == 999) XFlush(d);
  }
  XMoveWindow(d, window, 900, 700);
  XFlush(d);
  double millis = -1;
  const auto giveUp = Steady::now() + std::chrono::seconds(120);
  while (millis < 0 && Steady::now() < giveUp) {
    if (!tilewick::bench::eventWithin(d, 20)) continue;
    XEvent e;
    XNextEvent(d, &e);
    if (e.type == ConfigureNotify && e.xconfigure.send_event && e.xconfigure.x >= 800 && e.xconfigure.y >= 600) {
      millis = millisSince(start);
    }
  }
  XCloseDisplay(d);
  return millis;
}

// Each wake-up of the program to read what the server sent is one voluntary switch.
long wakeupsOf(pid_t pid) { return tilewick::bench::contextSwitchesOf(pid, false); }

struct Flood {
  double millis, cpuMillis;
  long wakeups;
};

Flood floodWatched(const std::string& display, Window window, pid_t program, int moves) {
  const double cpu = tilewick::bench::cpuMillisOf(program);
  const long wakeups = wakeupsOf(program);
  const double millis = flood(display, window, moves);
  return {millis, tilewick::bench::cpuMillisOf(program) - cpu, wakeupsOf(program) - wakeups};
}

// Whether the program woke for a flood: against its wake-ups at rest.
bool heard(const Flood& f, const Flood& rest) {
  const double atRest = rest.millis > 0 ? static_cast<double>(rest.wakeups) * f.millis / rest.millis : 0;
  return f.wakeups >= kHeardWakeups && static_cast<double>(f.wakeups) >= kHeardOverRest * atRest;
}

}  // namespace

int main() {
  std::string error;
  auto session = XSession::start({"openbox", false, false}, &error);
  if (!session) {
    std::fprintf(stderr, "bench_memory_flood: %s\n", error.c_str());
    return 1;
  }
  std::unique_ptr<TestClient> client;
  {
    tilewick::bench::ManagerNudge nudge(session->displayName());
    client = TestClient::launch(*session);
  }
  if (!client) {
    std::fprintf(stderr, "bench_memory_flood: the test client did not come up\n");
    return 1;
  }
  const Window w = client->window();
  // Without the program: half before it starts and half after it ends, so
  // that a load that changes meanwhile weighs on both sides alike.
  const double aloneBefore = flood(session->displayName(), w, kAloneMoves / 2);

  auto program =
      tilewick::bench::ProgramProcess::start(TILEWICK_PROGRAM, session->displayName(), "tilewick-bench-flood", &error);
  if (!program) {
    std::fprintf(stderr, "bench_memory_flood: %s\n", error.c_str());
    return 1;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // settled after start

  // The check of the check: a program that does not read the flood spends no
  // CPU time on it.
  constexpr int kControlMoves = 20'000;
  kill(program->pid(), SIGSTOP);
  const Flood control = floodWatched(session->displayName(), w, program->pid(), kControlMoves);
  kill(program->pid(), SIGCONT);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // the backlog read

  Flood rest{};
  {
    const long wakeups = wakeupsOf(program->pid());
    const auto start = Steady::now();
    std::this_thread::sleep_for(std::chrono::seconds(5));
    rest = {millisSince(start), 0, wakeupsOf(program->pid()) - wakeups};
  }
  const double before = residentMegabytesOf(program->pid());
  const Flood first = floodWatched(session->displayName(), w, program->pid(), kMoves);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const double afterFirst = residentMegabytesOf(program->pid());
  const Flood second = floodWatched(session->displayName(), w, program->pid(), kMoves);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const double afterSecond = residentMegabytesOf(program->pid());
  const bool alive = program->running();
  program->stop();
  const double aloneAfter = flood(session->displayName(), w, kAloneMoves / 2);
  const double alone = aloneBefore > 0 && aloneAfter > 0 ? (aloneBefore + aloneAfter) * kMoves / kAloneMoves : -1;

  std::printf(
      "Two floods of %d moves of a managed window by another client "
      "(openbox on Xvfb 2560x1440, %s)\n",
      kMoves, tilewick::bench::benchPass().c_str());
  std::printf(
      "  flood time per %d moves: without the program %.0f ms (timed "
      "over %d); with it %.0f ms and %.0f ms\n",
      kMoves, alone, kAloneMoves, first.millis, second.millis);
  std::printf(
      "  the program's CPU time during them: %.0f ms and %.0f ms; with "
      "it stopped, %.0f ms for %d moves\n",
      first.cpuMillis, second.cpuMillis, control.cpuMillis, kControlMoves);
  std::printf("  its wake-ups during them: %ld and %ld; at rest, %ld in %.0f ms; stopped, %ld\n", first.wakeups,
              second.wakeups, rest.wakeups, rest.millis, control.wakeups);
  std::printf(
      "  program RSS: %.1f MB before, %.1f MB after the first, %.1f MB "
      "after the second\n",
      before, afterFirst, afterSecond);
  const bool bothHeard = heard(first, rest) && heard(second, rest);
  const bool complete = alone > 0 && first.millis > 0 && second.millis > 0;
  char cpu[128];
  std::snprintf(cpu, sizeof cpu, "%s: %ld + %ld wake-ups, %ld in 5 s at rest", bothHeard ? "heard" : "not heard",
                first.wakeups, second.wakeups, rest.wakeups);
  const double growth = afterSecond - before;
  tilewick::bench::printRow("RSS growth after 200,000 moves of a managed window (two floods)",
                            tilewick::bench::figureText(growth, "MB") + " (" + cpu + ")", "—",
                            "≤ 1 MB, the floods heard", complete && bothHeard && growth <= 1.0);
  const double ratio = std::max(first.millis, second.millis) / alone;
  tilewick::bench::printRow(
      "flood of a managed window's moves, with the program / without",
      tilewick::bench::figureText(ratio, "×") + " (" + cpu + ")",
      "the flood without the program " + tilewick::bench::figureText(alone, "ms") + " per 100,000 moves",
      "≤ 1.25×, the floods heard", complete && bothHeard && ratio <= 1.25);
  if (!alive) std::printf("  the program ended during the floods\n");
  if (heard(control, rest) || control.millis < 0) {
    std::printf(
        "  the stopped program counted as hearing a flood: the rows "
        "above cannot fail\n");
    return 1;
  }
  return alive ? 0 : 1;
}
