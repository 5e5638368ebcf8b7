#include "platform/linux/hang_watchdog.hpp"

#include <glib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>
#include <utility>

namespace tilewick {
namespace {

std::atomic<HangWatchdog*> watching{nullptr};
GPollFunc previousPoll = nullptr;
std::thread::id loopThread;

// glib's poll for the default context, with the watchdog told around the wait.
gint watchedPoll(GPollFD* fds, guint count, gint timeout) {
  HangWatchdog* watchdog = watching.load();
  // Only the thread that runs the main loop is watched.
  if (watchdog == nullptr || std::this_thread::get_id() != loopThread) return previousPoll(fds, count, timeout);
  watchdog->waiting();
  const gint result = previousPoll(fds, count, timeout);
  watchdog->working();
  return result;
}

}  // namespace

std::optional<Nanos> HangDetector::waiting(Nanos now) {
  if (!since_) return std::nullopt;
  const Nanos busy = now - *std::exchange(since_, std::nullopt);
  if (busy < threshold_) return std::nullopt;
  return busy;
}

std::string hangPayload(double seconds, long long unixTime, int pid) {
  char text[160];
  std::snprintf(text, sizeof text, "{\"type\":\"hang\",\"unresponsiveSeconds\":%.3f,\"pid\":%d,\"time\":%lld}\n",
                seconds, pid, unixTime);
  return text;
}

HangWatchdog::HangWatchdog(Executor& main, double thresholdSeconds, std::function<void(const std::string&)> deliver)
    : main_(main),
      detector_(static_cast<Nanos>(std::llround(thresholdSeconds * 1e9))),
      deliver_(std::move(deliver)) {
  HangWatchdog* none = nullptr;
  if (!watching.compare_exchange_strong(none, this)) return;
  GMainContext* context = g_main_context_default();
  loopThread = std::this_thread::get_id();
  previousPoll = g_main_context_get_poll_func(context);
  g_main_context_set_poll_func(context, watchedPoll);
  installed_ = true;
}

HangWatchdog::~HangWatchdog() {
  if (!installed_) return;
  GMainContext* context = g_main_context_default();
  if (g_main_context_get_poll_func(context) == watchedPoll) g_main_context_set_poll_func(context, previousPoll);
  watching.store(nullptr);
}

void HangWatchdog::working() { detector_.working(clock_.uptimeNanos()); }

void HangWatchdog::waiting() {
  const auto hang = detector_.waiting(clock_.uptimeNanos());
  if (!hang) return;
  // Not from inside the loop's poll: the report goes out as the loop's next task.
  const long long unixTime =
      std::chrono::duration_cast<std::chrono::seconds>(clock_.now().time_since_epoch()).count();
  main_.post([deliver = deliver_, json = hangPayload(static_cast<double>(*hang) / 1e9, unixTime,
                                                     static_cast<int>(getpid()))] { deliver(json); });
}

}  // namespace tilewick
