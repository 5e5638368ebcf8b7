#pragma once
// The program's own hang reports: a watchdog thread pings the main thread;
// when a ping was answered only after the threshold, the hang is reported with
// how long it lasted.
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/execution.hpp"

namespace tilewick {

// The watchdog's decisions, on its own monotonic time.
class HangDetector {
 public:
  explicit HangDetector(Nanos threshold) : threshold_(threshold) {}

  // One look at the time `now`: true when a ping is to be sent.
  bool tick(Nanos now);
  // The main thread ran the ping sent last at `at`: how long it was blocked
  // when that was a hang (the ping waited at least the threshold).
  std::optional<Nanos> answered(Nanos at);

 private:
  Nanos threshold_;
  std::optional<Nanos> pingSentAt_;
};

class HangWatchdog {
 public:
  // Delivers each hang payload on the watchdog's thread.
  HangWatchdog(Executor& main, double thresholdSeconds, double intervalSeconds,
               std::function<void(const std::string&)> deliver);
  ~HangWatchdog();
  HangWatchdog(const HangWatchdog&) = delete;
  HangWatchdog& operator=(const HangWatchdog&) = delete;

 private:
  void run();

  struct Shared {
    std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    std::optional<Nanos> answeredAt;  // on the watchdog's clock
  };
  Executor& main_;
  HangDetector detector_;
  std::chrono::nanoseconds interval_;
  std::function<void(const std::string&)> deliver_;
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::thread thread_;
};

// The JSON of one hang report.
std::string hangPayload(double seconds, long long unixTime, int pid);

}  // namespace tilewick
