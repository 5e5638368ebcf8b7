#pragma once
// How work moves between threads and through time. Services receive these as
// constructor arguments so that tests can run every job and timer by hand.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "platform/ids.hpp"

namespace tilewick {

using Job = std::function<void()>;

class Executor {
 public:
  virtual ~Executor() = default;
  virtual void post(Job job) = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual Nanos uptimeNanos() const = 0;  // monotonic
  virtual std::chrono::system_clock::time_point now() const = 0;
};

using TimerId = uint64_t;

// Runs jobs on the main thread after a delay.
class Scheduler {
 public:
  virtual ~Scheduler() = default;
  virtual TimerId after(double seconds, Job job) = 0;
  virtual void cancel(TimerId id) = 0;
};

// The real clocks.
class SystemClock final : public Clock {
 public:
  Nanos uptimeNanos() const override;
  std::chrono::system_clock::time_point now() const override;
};

// One worker thread running its jobs in the order they were posted, each exactly
// once. Shutting down runs the jobs already posted, refuses later ones and joins.
class SerialQueue final : public Executor {
 public:
  explicit SerialQueue(std::string label = {});
  ~SerialQueue() override;
  SerialQueue(const SerialQueue&) = delete;
  SerialQueue& operator=(const SerialQueue&) = delete;

  // Jobs posted after shutdown are dropped.
  void post(Job job) override;
  // Idempotent; must not be called from the queue's own thread.
  void shutdown();
  bool isCurrent() const;
  const std::string& label() const { return label_; }

 private:
  void run();

  std::string label_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> jobs_;
  bool stopping_ = false;
  std::thread thread_;
};

// Holds posted jobs until a test runs them; used on one thread.
class ManualExecutor final : public Executor {
 public:
  void post(Job job) override;
  // Runs the oldest job; false when there was none.
  bool runOne();
  // Runs jobs, also those posted meanwhile, until none is left; returns how many ran.
  size_t runAll();
  size_t pending() const { return jobs_.size(); }
  void discardAll() { jobs_.clear(); }

 private:
  std::deque<Job> jobs_;
};

}  // namespace tilewick
