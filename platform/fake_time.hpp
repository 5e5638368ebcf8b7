#pragma once
// Virtual time for tests: a clock that moves only when told and a scheduler whose
// timers fire as that clock passes them.
#include <map>
#include <optional>
#include <utility>

#include "platform/execution.hpp"

namespace tilewick {

class FakeClock final : public Clock {
 public:
  // Each reading returns the current uptime, then moves it by the tick (0 unless set).
  Nanos uptimeNanos() const override {
    Nanos v = uptime_;
    uptime_ += tick_;
    return v;
  }
  std::chrono::system_clock::time_point now() const override;

  void advance(Nanos by) { uptime_ += by; }
  void advanceSeconds(double seconds);
  void setUptime(Nanos uptime) { uptime_ = uptime; }
  Nanos peekUptime() const { return uptime_; }
  // Wall time at uptime 0.
  void setWallEpoch(std::chrono::system_clock::time_point epoch) { epoch_ = epoch; }
  // Lets timed code see time pass between two readings.
  void setTickPerRead(Nanos tick) { tick_ = tick; }

 private:
  mutable Nanos uptime_ = 1'000'000'000;
  Nanos tick_ = 0;
  std::chrono::system_clock::time_point epoch_{};
};

// Timers on a FakeClock: advancing runs every timer that falls due, in the order
// of its due time (then of scheduling), with the clock set to that due time.
class FakeScheduler final : public Scheduler {
 public:
  explicit FakeScheduler(FakeClock& clock) : clock_(clock) {}

  TimerId after(double seconds, Job job) override;
  void cancel(TimerId id) override;

  // Moves the clock by `seconds`, running the timers that fall due on the way.
  void advance(double seconds);
  // Runs the timers already due without moving the clock.
  void runDue();
  size_t pending() const { return timers_.size(); }
  std::optional<Nanos> nextDue() const;

 private:
  bool runNextUntil(Nanos limit);

  FakeClock& clock_;
  TimerId nextId_ = 1;
  // Keyed by (due time, id) so that equal due times keep their scheduling order.
  std::map<std::pair<Nanos, TimerId>, Job> timers_;
};

}  // namespace tilewick
