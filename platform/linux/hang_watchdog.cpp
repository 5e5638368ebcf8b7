#include "platform/linux/hang_watchdog.hpp"

#include <unistd.h>

#include <cmath>
#include <cstdio>

namespace tilewick {

HangDetector::Step HangDetector::tick(Nanos now) {
  if (!pingSentAt_) {
    pingSentAt_ = now;
    reported_ = false;
    return {true, std::nullopt};
  }
  const Nanos waited = now - *pingSentAt_;
  if (!reported_ && waited >= threshold_) {
    reported_ = true;
    return {false, waited};
  }
  return {};
}

std::string hangPayload(double seconds, long long unixTime, int pid) {
  char text[160];
  std::snprintf(text, sizeof text, "{\"type\":\"hang\",\"unresponsiveSeconds\":%.1f,\"pid\":%d,\"time\":%lld}\n",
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
  const auto start = std::chrono::steady_clock::now();
  std::unique_lock lock(shared_->mutex);
  while (!shared_->stopping) {
    if (shared_->answered) {
      shared_->answered = false;
      detector_.answered();
    }
    const Nanos now = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
    const auto step = detector_.tick(now);
    if (step.sendPing) {
      lock.unlock();
      // The ping holds only the shared state, so it may outlive the watchdog.
      main_.post([shared = shared_] {
        std::lock_guard answer(shared->mutex);
        shared->answered = true;
      });
      lock.lock();
    }
    if (step.hangFor) {
      lock.unlock();
      deliver_(hangPayload(static_cast<double>(*step.hangFor) / 1e9,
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
