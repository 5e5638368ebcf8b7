#include "app/window/log_ring.hpp"

namespace tilewick {

void LogRing::append(LogEntry entry) {
  std::lock_guard lock(mutex_);
  ++total_;
  if (capacity_ == 0) return;
  if (entries_.size() == capacity_) entries_.pop_front();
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
