/*
 * Real clocks, a worker thread fed through a locked queue, and a queue without a thread that its
 * caller drains by hand. Posting adds a job under the mutex and wakes the worker. Shutdown sets a
 * flag under the same mutex, and the worker leaves only once the queue is empty.
 */
#include "platform/execution.hpp"

#include <utility>

namespace tilewick {

Nanos SystemClock::uptimeNanos() const {
  auto since = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<Nanos>(std::chrono::duration_cast<std::chrono::nanoseconds>(since).count());
}

std::chrono::system_clock::time_point SystemClock::now() const { return std::chrono::system_clock::now(); }

// thread_ is the last member declared, so the mutex, queue and flag exist before run() uses them.
SerialQueue::SerialQueue(std::string label) : label_(std::move(label)), thread_([this] { run(); }) {}

SerialQueue::~SerialQueue() { shutdown(); }

void SerialQueue::post(Job job) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
}

void SerialQueue::shutdown() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  // A thread cannot join itself, and a repeated call finds the thread no longer joinable.
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

bool SerialQueue::isCurrent() const { return std::this_thread::get_id() == thread_.get_id(); }

void SerialQueue::run() {
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      if (jobs_.empty()) return;  // stopping and drained
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    // The lock is released by now, so a job may post to this queue without deadlock.
    if (job) job();
  }
}

void ManualExecutor::post(Job job) { jobs_.push_back(std::move(job)); }

bool ManualExecutor::runOne() {
  if (jobs_.empty()) return false;
  Job job = std::move(jobs_.front());
  // Removed before it runs, so the job may post or discard others.
  jobs_.pop_front();
  if (job) job();
  return true;
}

size_t ManualExecutor::runAll() {
  size_t ran = 0;
  while (runOne()) ++ran;
  return ran;
}

}  // namespace tilewick
