#pragma once
// The program's own hang reports. The main thread's loop is watched from
// inside its own poll (glib's default context, which Qt's main-thread
// dispatcher runs): a stretch between coming back from the wait for work and
// the next wait that lasted at least the threshold was a hang, reported when
// it ends with how long it lasted. No thread and no wake-up of its own: the
// program stays asleep at rest.
#include <functional>
#include <optional>
#include <string>

#include "platform/execution.hpp"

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

class HangWatchdog {
 public:
  // Delivers each hang payload through the main executor, after the hang.
  // Only the first watchdog of a process watches.
  HangWatchdog(Executor& main, double thresholdSeconds, std::function<void(const std::string&)> deliver);
  ~HangWatchdog();
  HangWatchdog(const HangWatchdog&) = delete;
  HangWatchdog& operator=(const HangWatchdog&) = delete;

  // The two ends of the loop's wait, as its poll reports them.
  void working();
  void waiting();

 private:
  Executor& main_;
  HangDetector detector_;
  SystemClock clock_;
  std::function<void(const std::string&)> deliver_;
  bool installed_ = false;
};

// The JSON of one hang report.
std::string hangPayload(double seconds, long long unixTime, int pid);

}  // namespace tilewick
