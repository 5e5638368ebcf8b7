/*
 * Hands out one process-wide logger that cuts each line to the ring's message limit, stores it in
 * the ring and then passes the same text to the current sink. The sink pointer can be replaced
 * while other threads log, so a mutex guards it, held only while the pointer is copied or swapped.
 */
#include "app/window/log.hpp"

#include <cstdio>
#include <mutex>
#include <string>

#include "app/window/log_ring.hpp"
#include "core/text.hpp"

namespace tilewick {

namespace {

class StandardErrorLogger final : public Logger {
 public:
  void notice(std::string_view line) override { write("notice", line); }
  void error(std::string_view line) override { write("error", line); }

 private:
  static void write(const char* level, std::string_view line) {
    // The explicit length is needed because a string_view need not end in a null byte.
    std::fprintf(stderr, "tilewick %s: %.*s\n", level, static_cast<int>(line.size()), line.data());
  }
};

// A line may quote outside input of any length.
std::string bounded(std::string_view line) { return quire::text::shortened(line, LogRing::messageLimit); }

class SharedLogger final : public Logger {
 public:
  void notice(std::string_view line) override {
    const std::string text = bounded(line);
    keep(LogLevel::notice, text);
    sink()->notice(text);
  }
  void error(std::string_view line) override {
    const std::string text = bounded(line);
    keep(LogLevel::error, text);
    sink()->error(text);
  }

  void install(std::shared_ptr<Logger> sink) {
    std::lock_guard lock(mutex_);
    sink_ = sink ? std::move(sink) : std::make_shared<StandardErrorLogger>();
  }

 private:
  static void keep(LogLevel level, std::string_view line) {
    processLogRing().append(
        {std::chrono::system_clock::now(), level, logSubsystem, logCategory, std::string(line)});
  }
  // The returned copy keeps the sink alive while a line is written, even if install() replaces it
  // meanwhile, and lets that write run without mutex_ held.
  std::shared_ptr<Logger> sink() {
    std::lock_guard lock(mutex_);
    return sink_;
  }
  std::mutex mutex_;
  std::shared_ptr<Logger> sink_ = std::make_shared<StandardErrorLogger>();
};

SharedLogger& shared() {
  static SharedLogger* logger = new SharedLogger();  // lives to the very end of the process
  return *logger;
}

}  // namespace

Logger& log() { return shared(); }

void installLogSink(std::shared_ptr<Logger> sink) { shared().install(std::move(sink)); }

}  // namespace tilewick
