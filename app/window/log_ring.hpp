#pragma once
// The newest log lines of this process, kept in memory for the diagnostics
// report (the system keeps no log of its own that a process could read back).
// Thread-safe.
#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace tilewick {

enum class LogLevel { undefined, debug, info, notice, error, fault };

struct LogEntry {
  std::chrono::system_clock::time_point time;
  LogLevel level = LogLevel::notice;
  std::string subsystem;
  std::string category;
  std::string message;
};

class LogRing {
 public:
  // At most `capacity` entries holding at most `byteCapacity` bytes of text.
  static constexpr size_t defaultByteCapacity = 4 * 1024 * 1024;
  static constexpr size_t messageLimit = 16 * 1024;  // the logger cuts longer lines
  explicit LogRing(size_t capacity, size_t byteCapacity = defaultByteCapacity)
      : capacity_(capacity), byteCapacity_(byteCapacity) {}

  void append(LogEntry entry);

  struct Contents {
    std::vector<LogEntry> entries;  // oldest first
    uint64_t total = 0;             // every entry ever appended
  };
  Contents contents() const;
  size_t capacity() const { return capacity_; }

 private:
  size_t capacity_;
  size_t byteCapacity_;
  size_t bytes_ = 0;
  mutable std::mutex mutex_;
  std::deque<LogEntry> entries_;
  uint64_t total_ = 0;
};

// The program's own subsystem and category in the ring.
inline constexpr const char* logSubsystem = "tilewick";
inline constexpr const char* logCategory = "app";

// Every line that went through log() since the process started, the newest
// 5000 of them (fewer when they hold more than 4 MB).
LogRing& processLogRing();

}  // namespace tilewick
