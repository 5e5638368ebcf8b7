#pragma once
// The program's own hang reports. The main thread's loop is watched from
// inside its own poll (glib's default context, which Qt's main-thread
// dispatcher runs): a stretch between coming back from the wait for work and
// the next wait that lasts the threshold is a hang.
//
// A timer armed only while the loop is out of its poll wakes the watchdog's
// thread, which otherwise sleeps: nothing wakes at rest. A quarter of the
// threshold into a stretch the thread notes the main thread's CPU and
// run-queue times; at the threshold it measures again, takes the main
// thread's stack (a signal the main thread answers) and the load average, and
// writes the report into this process's pending file. When the hang ends the
// report gets its length and the times up to its end (all counted by then,
// which decide the state of a hang that looked starved at the threshold) and
// is delivered; a process killed during the hang leaves the pending file to
// the next start.
#include <sys/types.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/execution.hpp"
#include "platform/problem_payloads.hpp"

namespace tilewick {

// The watchdog's decisions, on the main thread's monotonic time.
class HangDetector {
 public:
  explicit HangDetector(Nanos threshold) : threshold_(threshold) {}

  // The loop is back from its wait for work at `now`.
  void working(Nanos now) { since_ = now; }
  // The loop is about to wait again at `now`: how long it was busy when that
  // was a hang.
  std::optional<Nanos> waiting(Nanos now);

 private:
  Nanos threshold_;
  std::optional<Nanos> since_;
};

// A thread's time on a CPU and waiting in a run queue for one, as the kernel
// counts them. The kernel adds a wait when the thread next runs, so a thread
// waiting now has that wait still uncounted.
struct ThreadTimes {
  Nanos cpu = 0;
  Nanos runQueue = 0;
};

// What the main thread mostly did over a measured stretch: ran, waited for a
// CPU it was given too little of, or was blocked in a call.
enum class HangState { running, blocked, starved, unmeasured };

// The largest of the three shares of `wall`. The time neither on a CPU nor
// counted as waiting is waiting when the thread is runnable now, else blocked;
// `unmeasured` when nothing was measured.
HangState hangState(Nanos wall, ThreadTimes spent, bool runnableNow);
const char* hangStateName(HangState state);
// A starved hang is the machine's, not the program's.
ProblemKind hangKind(HangState state);
// The kind of a report by the state it names.
ProblemKind hangKind(const std::string& json);

class HangWatchdog {
 public:
  using Deliver = std::function<void(ProblemKind, const std::string&)>;
  // Delivers each hang report through the main executor, after the hang; its
  // pending file lies in `folder`. Only the first watchdog of a process watches.
  HangWatchdog(Executor& main, double thresholdSeconds, std::string folder, Deliver deliver);
  ~HangWatchdog();
  HangWatchdog(const HangWatchdog&) = delete;
  HangWatchdog& operator=(const HangWatchdog&) = delete;

  // The two ends of the loop's wait, as its poll reports them; `working` also
  // marks the start of work before the loop first waits (the start-up).
  void working();
  void waiting();

 private:
  struct Look {
    Nanos stretch = 0;  // the start of the stretch it belongs to
    Nanos at = 0;
    ThreadTimes times;
  };
  void watch();
  void arm(Nanos at);
  void check();
  void report(Nanos stretch, Nanos now, bool stillHung);
  void finish(Nanos stretch, Nanos end);
  ThreadTimes mainTimes() const;

  Executor& main_;
  Nanos threshold_;
  std::string folder_;
  Deliver deliver_;
  HangDetector detector_;
  SystemClock clock_;
  bool installed_ = false;
  pid_t mainTid_ = 0;
  int timer_ = -1;
  int events_ = -1;

  // Shared by the main thread and the watchdog's thread.
  std::atomic<Nanos> busySince_{0};  // 0 while the loop waits
  std::atomic<bool> armed_{false};
  std::mutex mutex_;
  std::vector<std::pair<Nanos, Nanos>> ended_;  // hangs ended: their start and end
  bool stop_ = false;

  // The watchdog's thread alone.
  Look look_;
  Nanos reported_ = 0;  // the stretch of the report written
  HangState reportedState_ = HangState::unmeasured;
  std::string reportBody_;  // the report's members after its state
  int pendingFd_ = -1;
  std::string pendingPath_;
  std::thread thread_;
};

}  // namespace tilewick
