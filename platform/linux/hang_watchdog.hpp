#pragma once
// The program's own hang reports: a watchdog thread pings the main thread
// and reports once per hang when a ping has waited past the threshold.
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

  struct Step {
    bool sendPing = false;
    std::optional<Nanos> hangFor;  // report a hang that has lasted this long
  };
  // One look at the time `now`.
  Step tick(Nanos now);
  // The main thread ran the ping sent last.
  void answered() { pingSentAt_.reset(); }

 private:
  Nanos threshold_;
  std::optional<Nanos> pingSentAt_;
  bool reported_ = false;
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
    bool answered = false;
  };
  Executor& main_;
  HangDetector detector_;
  std::chrono::nanoseconds interval_;
  std::function<void(const std::string&)> deliver_;
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
  std::thread thread_;
};

// The JSON of one hang report.
std::string hangPayload(double seconds, long long unixTime, int pid);

}  // namespace tilewick
