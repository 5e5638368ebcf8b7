/*
 * Timers sit in a map sorted by due time. Both advance and runDue fire them through runNextUntil,
 * which brings the shared clock up to the due time before the job runs. No timer fires until one
 * of the two is called.
 */
#include "platform/fake_time.hpp"

#include <cmath>

namespace tilewick {

namespace {
Nanos toNanos(double seconds) {
  // Written as !(seconds > 0) so that NaN gives 0, as zero and negative delays do; 0.25 gives
  // 250,000,000.
  if (!(seconds > 0) || !std::isfinite(seconds)) return 0;
  return static_cast<Nanos>(std::llround(seconds * 1e9));
}
}  // namespace

std::chrono::system_clock::time_point FakeClock::now() const {
  return epoch_ + std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::nanoseconds(uptime_));
}

void FakeClock::advanceSeconds(double seconds) { uptime_ += toNanos(seconds); }

TimerId FakeScheduler::after(double seconds, Job job) {
  TimerId id = nextId_++;
  // Peeking reads the clock without adding its tick per read.
  timers_.emplace(std::make_pair(clock_.peekUptime() + toNanos(seconds), id), std::move(job));
  return id;
}

void FakeScheduler::cancel(TimerId id) {
  for (auto it = timers_.begin(); it != timers_.end(); ++it) {
    if (it->first.second == id) {
      timers_.erase(it);
      return;
    }
  }
}

bool FakeScheduler::runNextUntil(Nanos limit) {
  if (timers_.empty() || timers_.begin()->first.first > limit) return false;
  // Out of the map before it runs: the job may add or cancel timers.
  const Nanos at = timers_.begin()->first.first;
  Job job = std::move(timers_.begin()->second);
  timers_.erase(timers_.begin());
  // A timer that is already overdue runs without turning the clock back.
  if (at > clock_.peekUptime()) clock_.setUptime(at);
  if (job) job();
  return true;
}

void FakeScheduler::advance(double seconds) {
  Nanos target = clock_.peekUptime() + toNanos(seconds);
  // From uptime 1 s, advance(2) fixes the target at 3 s; a job at 2 s that adds a 0.5 s timer sees
  // it run at 2.5 s within this call.
  while (runNextUntil(target)) {
  }
  if (clock_.peekUptime() < target) clock_.setUptime(target);
}

void FakeScheduler::runDue() {
  while (runNextUntil(clock_.peekUptime())) {
  }
}

std::optional<Nanos> FakeScheduler::nextDue() const {
  if (timers_.empty()) return std::nullopt;
  return timers_.begin()->first.first;
}

}  // namespace tilewick
