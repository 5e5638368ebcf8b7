#include "platform/linux/hang_watchdog.hpp"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <utility>

namespace tilewick {

bool HangDetector::tick(Nanos now) {
  if (pingSentAt_) return false;
  pingSentAt_ = now;
  return true;
}

std::optional<Nanos> HangDetector::answered(Nanos at) {
  if (!pingSentAt_) return std::nullopt;
  const Nanos waited = at - *pingSentAt_;
  pingSentAt_.reset();
  if (waited < threshold_) return std::nullopt;
  return waited;
}

std::string hangPayload(double seconds, long long unixTime, int pid) {
  char text[160];
  std::snprintf(text, sizeof text, "{\"type\":\"hang\",\"unresponsiveSeconds\":%.3f,\"pid\":%d,\"time\":%lld}\n",
                seconds, pid, unixTime);
  return text;
}

HangWatchdog::HangWatchdog(Executor& main, double thresholdSeconds, double intervalSeconds,
                           std::function<void(const std::string&)> deliver)
    : main_(main),
      detector_(static_cast<Nanos>(std::llround(thresholdSeconds * 1e9))),
      interval_(static_cast<Nanos>(std::llround(intervalSeconds * 1e9))),
      deliver_(std::move(deliver)),
      thread_([this] { run(); }) {}

HangWatchdog::~HangWatchdog() {
  {
    std::lock_guard lock(shared_->mutex);
    shared_->stopping = true;
  }
  shared_->wake.notify_all();
  thread_.join();
}

void HangWatchdog::run() {
  auto sinceStart = [start = start_] {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
  };
  std::unique_lock lock(shared_->mutex);
  while (!shared_->stopping) {
    std::optional<Nanos> hangFor;
    if (shared_->answeredAt) hangFor = detector_.answered(*std::exchange(shared_->answeredAt, std::nullopt));
    if (detector_.tick(sinceStart())) {
      lock.unlock();
      // The ping holds only the shared state, so it may outlive the watchdog.
      main_.post([shared = shared_, sinceStart] {
        std::lock_guard answer(shared->mutex);
        shared->answeredAt = sinceStart();
      });
      lock.lock();
    }
    if (hangFor) {
      lock.unlock();
      deliver_(hangPayload(static_cast<double>(*hangFor) / 1e9,
                           std::chrono::duration_cast<std::chrono::seconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count(),
                           static_cast<int>(getpid())));
      lock.lock();
    }
    shared_->wake.wait_for(lock, interval_, [this] { return shared_->stopping; });
  }
}

}  // namespace tilewick
