/*
 * Keeps a bounded queue of log entries, dropping the oldest to make room, and hands out copies of
 * it. Entry count and text bytes are limited separately, and one mutex covers the queue and its
 * counters.
 */
#include "app/window/log_ring.hpp"

namespace tilewick {

namespace {
size_t sizeOf(const LogEntry& entry) { return entry.message.size() + entry.subsystem.size() + entry.category.size(); }
}  // namespace

void LogRing::append(LogEntry entry) {
  std::lock_guard lock(mutex_);
  ++total_;
  // Such an entry still counts in total_. Without this check the loop below would empty the ring
  // and the entry would then go in over the limit.
  if (capacity_ == 0 || sizeOf(entry) > byteCapacity_) return;
  while (!entries_.empty() && (entries_.size() == capacity_ || bytes_ + sizeOf(entry) > byteCapacity_)) {
    bytes_ -= sizeOf(entries_.front());
    entries_.pop_front();
  }
  bytes_ += sizeOf(entry);
  entries_.push_back(std::move(entry));
}

LogRing::Contents LogRing::contents() const {
  std::lock_guard lock(mutex_);
  return {std::vector<LogEntry>(entries_.begin(), entries_.end()), total_};
}

LogRing& processLogRing() {
  static LogRing* ring = new LogRing(5000);  // lives to the very end of the process
  return *ring;
}

}  // namespace tilewick
