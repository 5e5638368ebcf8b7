#include "platform/linux/hang_watchdog.hpp"

#include <execinfo.h>
#include <fcntl.h>
#include <glib.h>
#include <poll.h>
#include <pthread.h>
#include <semaphore.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdio>

#include "platform/linux/crash_handler.hpp"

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

// The main thread's stack, taken by the main thread itself when signalled.
const int stackSignal = SIGRTMIN + 5;
constexpr int maxFrames = 64;
void* stackFrames[maxFrames];
std::atomic<int> stackFrameCount{0};
sem_t stackTaken;

void onStackSignal(int) {
  const int savedErrno = errno;
  stackFrameCount.store(backtrace(stackFrames, maxFrames));
  sem_post(&stackTaken);
  errno = savedErrno;
}

// The whole of a small /proc file; empty when it cannot be read.
std::string readSmallFile(const char* path) {
  std::string text;
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char chunk[512];
  ssize_t n = 0;
  while ((n = read(fd, chunk, sizeof chunk)) > 0 || (n < 0 && errno == EINTR))
    if (n > 0) text.append(chunk, static_cast<size_t>(n));
  close(fd);
  return text;
}

double seconds(Nanos n) { return static_cast<double>(n) / 1e9; }

std::string number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", value);
  return text;
}

void writeWhole(int fd, const std::string& text) {
  if (ftruncate(fd, 0) != 0) return;
  size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = pwrite(fd, text.data() + written, text.size() - written, static_cast<off_t>(written));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    written += static_cast<size_t>(n);
  }
}

// The part of `wall` neither on a CPU nor counted as waiting for one.
Nanos uncounted(Nanos wall, ThreadTimes spent) {
  const Nanos counted = spent.cpu + spent.runQueue;
  return wall > counted ? wall - counted : 0;
}

// The times spent between two readings; none when a reading failed.
ThreadTimes spentSince(ThreadTimes before, ThreadTimes now) {
  if (now.cpu < before.cpu || now.runQueue < before.runQueue) return {};
  return {now.cpu - before.cpu, now.runQueue - before.runQueue};
}

// The threshold's quarter: when the measuring starts.
Nanos lookAfter(Nanos threshold) { return threshold / 4; }

}  // namespace

std::optional<Nanos> HangDetector::waiting(Nanos now) {
  if (!since_) return std::nullopt;
  const Nanos busy = now - *std::exchange(since_, std::nullopt);
  if (busy < threshold_) return std::nullopt;
  return busy;
}

HangState hangState(Nanos wall, ThreadTimes spent, bool runnableNow) {
  if (wall == 0) return HangState::unmeasured;
  const Nanos rest = uncounted(wall, spent);
  const Nanos waiting = spent.runQueue + (runnableNow ? rest : 0);
  const Nanos blocked = runnableNow ? 0 : rest;
  if (waiting > spent.cpu && waiting > blocked) return HangState::starved;
  return spent.cpu >= blocked ? HangState::running : HangState::blocked;
}

const char* hangStateName(HangState state) {
  switch (state) {
    case HangState::running: return "running";
    case HangState::blocked: return "blocked";
    case HangState::starved: return "starved";
    case HangState::unmeasured: return "unmeasured";
  }
  return "unmeasured";
}

ProblemKind hangKind(HangState state) {
  return state == HangState::starved ? ProblemKind::starvedHang : ProblemKind::hang;
}

ProblemKind hangKind(const std::string& json) {
  return json.find("\"state\":\"starved\"") != std::string::npos ? ProblemKind::starvedHang : ProblemKind::hang;
}

HangWatchdog::HangWatchdog(Executor& main, double thresholdSeconds, std::string folder, Deliver deliver)
    : main_(main),
      threshold_(static_cast<Nanos>(std::llround(thresholdSeconds * 1e9))),
      folder_(std::move(folder)),
      deliver_(std::move(deliver)),
      detector_(threshold_) {
  HangWatchdog* none = nullptr;
  if (!watching.compare_exchange_strong(none, this)) return;
  timer_ = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
  events_ = eventfd(0, EFD_CLOEXEC);
  if (timer_ < 0 || events_ < 0) {
    if (timer_ >= 0) close(timer_);
    if (events_ >= 0) close(events_);
    watching.store(nullptr);
    return;
  }
  mainTid_ = static_cast<pid_t>(syscall(SYS_gettid));
  // The first backtrace loads its unwinder; that must not happen in the handler.
  void* warmUp[2];
  backtrace(warmUp, 2);
  sem_init(&stackTaken, 0, 0);
  struct sigaction action {};
  action.sa_handler = onStackSignal;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  sigaction(stackSignal, &action, nullptr);

  thread_ = std::thread([this] { watch(); });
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
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  const uint64_t one = 1;
  (void)!write(events_, &one, sizeof one);
  thread_.join();
  close(timer_);
  close(events_);
  // A process that ends normally leaves no report behind.
  if (pendingFd_ >= 0) {
    unlink(pendingPath_.c_str());
    close(pendingFd_);
  }
  watching.store(nullptr);
}

void HangWatchdog::working() {
  const Nanos now = clock_.uptimeNanos();
  detector_.working(now);
  busySince_.store(now);
  // Armed once per busy spell: the watchdog's thread arms it again while the loop stays busy.
  if (!armed_.exchange(true)) arm(now + lookAfter(threshold_));
}

void HangWatchdog::waiting() {
  busySince_.store(0);
  const Nanos now = clock_.uptimeNanos();
  const auto hang = detector_.waiting(now);
  if (!hang) return;
  {
    std::lock_guard lock(mutex_);
    ended_.emplace_back(now - *hang, now);
  }
  const uint64_t one = 1;
  (void)!write(events_, &one, sizeof one);
}

void HangWatchdog::arm(Nanos at) {
  itimerspec when {};
  when.it_value.tv_sec = static_cast<time_t>(at / 1'000'000'000);
  when.it_value.tv_nsec = static_cast<long>(at % 1'000'000'000);
  // Zero would disarm it: a time already past fires at once.
  if (when.it_value.tv_sec == 0 && when.it_value.tv_nsec == 0) when.it_value.tv_nsec = 1;
  timerfd_settime(timer_, TFD_TIMER_ABSTIME, &when, nullptr);
}

ThreadTimes HangWatchdog::mainTimes() const {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/task/%d/schedstat", static_cast<int>(mainTid_));
  const std::string text = readSmallFile(path);
  unsigned long long cpu = 0, queued = 0;
  if (std::sscanf(text.c_str(), "%llu %llu", &cpu, &queued) != 2) return {};
  return {static_cast<Nanos>(cpu), static_cast<Nanos>(queued)};
}

void HangWatchdog::watch() {
  pthread_setname_np(pthread_self(), "hang-watchdog");
  for (;;) {
    pollfd fds[2] = {{timer_, POLLIN, 0}, {events_, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) continue;
    uint64_t count = 0;
    if ((fds[1].revents & POLLIN) != 0) {
      (void)!read(events_, &count, sizeof count);
      std::vector<std::pair<Nanos, Nanos>> ended;
      bool stop = false;
      {
        std::lock_guard lock(mutex_);
        ended.swap(ended_);
        stop = stop_;
      }
      for (const auto& [stretch, end] : ended) finish(stretch, end);
      if (stop) return;
    }
    if ((fds[0].revents & POLLIN) != 0) {
      (void)!read(timer_, &count, sizeof count);
      check();
    }
  }
}

void HangWatchdog::check() {
  const Nanos stretch = busySince_.load();
  if (stretch == 0) {
    armed_.store(false);
    // The loop may have come back meanwhile and left the arming to us.
    const Nanos again = busySince_.load();
    if (again != 0 && !armed_.exchange(true)) arm(again + lookAfter(threshold_));
    return;
  }
  const Nanos now = clock_.uptimeNanos();
  if (now - stretch < lookAfter(threshold_)) return arm(stretch + lookAfter(threshold_));
  if (look_.stretch != stretch) {
    look_ = {stretch, now, mainTimes()};
    return arm(std::max(stretch + threshold_, now + lookAfter(threshold_)));
  }
  const Nanos due = std::max(stretch + threshold_, look_.at + lookAfter(threshold_));
  if (now < due) return arm(due);
  if (reported_ != stretch) report(stretch, now, true);
  // The hang's end comes as an event; the loop's next busy spell arms again.
  armed_.store(false);
  const Nanos again = busySince_.load();
  if (again != 0 && again != stretch && !armed_.exchange(true)) arm(again + lookAfter(threshold_));
}

namespace {

// The thread's state letter in /proc ("R" runnable or running, "S", "D" blocked…).
std::string procState(pid_t tid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/task/%d/stat", static_cast<int>(tid));
  const std::string stat = readSmallFile(path);
  const auto afterName = stat.rfind(") ");
  return afterName != std::string::npos && afterName + 2 < stat.size() ? std::string(1, stat[afterName + 2])
                                                                         : std::string();
}

std::string timesJson(Nanos wall, ThreadTimes spent, bool runnableNow) {
  const Nanos rest = uncounted(wall, spent);
  return "\"measuredSeconds\":" + number(seconds(wall)) + ",\"cpuSeconds\":" + number(seconds(spent.cpu)) +
         ",\"waitingSeconds\":" + number(seconds(spent.runQueue + (runnableNow ? rest : 0))) +
         ",\"blockedSeconds\":" + number(seconds(runnableNow ? 0 : rest));
}

}  // namespace

void HangWatchdog::report(Nanos stretch, Nanos now, bool stillHung) {
  // A look taken as the hang was ending measures nothing.
  const bool measured = look_.stretch == stretch && look_.at < now;
  // Read before the stack's signal makes the thread runnable.
  const std::string state = procState(mainTid_);
  const bool runnable = state == "R";
  const ThreadTimes spent = spentSince(look_.times, mainTimes());
  const Nanos wall = measured ? now - look_.at : 0;

  // The stack counts only when the main thread answered while still in this stretch.
  std::vector<uintptr_t> stack;
  if (stillHung) {
    while (sem_trywait(&stackTaken) == 0) {
    }
    if (syscall(SYS_tgkill, getpid(), mainTid_, stackSignal) == 0) {
      timespec until {};
      clock_gettime(CLOCK_MONOTONIC, &until);
      until.tv_sec += 1;
      int waited = 0;
      while ((waited = sem_clockwait(&stackTaken, CLOCK_MONOTONIC, &until)) != 0 && errno == EINTR) {
      }
      if (waited == 0 && busySince_.load() == stretch) {
        const int count = stackFrameCount.load();
        for (int i = 0; i < count; ++i) stack.push_back(reinterpret_cast<uintptr_t>(stackFrames[i]));
      }
    }
  }
  double load[3] = {0, 0, 0};
  const int loads = getloadavg(load, 3);
  const long long unixTime =
      std::chrono::duration_cast<std::chrono::seconds>(clock_.now().time_since_epoch()).count();

  std::string body = "\"pid\":" + std::to_string(getpid()) + ",\"time\":" + std::to_string(unixTime) +
                     ",\"thresholdSeconds\":" + number(seconds(threshold_)) + ",\"mainThread\":{";
  body += "\"procState\":\"" + state + "\"";
  // Measured from the first look a quarter of the threshold in.
  if (measured)
    body += ",\"measuredFromSeconds\":" + number(seconds(look_.at - stretch)) + "," + timesJson(wall, spent, runnable);
  body += "},\"loadAverage\":[";
  for (int i = 0; i < 3; ++i) body += (i > 0 ? "," : "") + number(loads > i ? load[i] : 0);
  body += "],\"stack\":[";
  for (size_t i = 0; i < stack.size(); ++i) {
    char address[32];
    std::snprintf(address, sizeof address, "%s\"0x%" PRIxPTR "\"", i > 0 ? "," : "", stack[i]);
    body += address;
  }
  body += "]" + CrashHandler::loadedObjects();

  reported_ = stretch;
  reportedState_ = hangState(wall, spent, runnable);
  reportBody_ = body;
  if (pendingFd_ < 0) {
    pendingPath_ = folder_ + "/" + CrashHandler::pendingName("hang");
    pendingFd_ = open(pendingPath_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    // Held while the process lives: a later start collects the file once it is free.
    if (pendingFd_ >= 0) flock(pendingFd_, LOCK_EX | LOCK_NB);
  }
  if (pendingFd_ >= 0) {
    writeWhole(pendingFd_, "{\"type\":\"hang\",\"state\":\"" + std::string(hangStateName(reportedState_)) + "\"," +
                               body + ",\"ended\":false}\n");
    fsync(pendingFd_);
  }
}

void HangWatchdog::finish(Nanos stretch, Nanos end) {
  // A hang that ended before the thread got to it is reported without a stack.
  if (reported_ != stretch) report(stretch, end, false);
  // By now the main thread has run again, so its waits are all counted: a
  // hang that looked starved at the threshold is judged again on the whole.
  // One that ran or was blocked then stays so, whatever came after.
  HangState state = reportedState_;
  std::string untilEnd;
  if (look_.stretch == stretch && look_.at < end) {
    const ThreadTimes spent = spentSince(look_.times, mainTimes());
    if (state == HangState::starved) state = hangState(end - look_.at, spent, false);
    untilEnd = ",\"untilEnd\":{" + timesJson(end - look_.at, spent, false) + "}";
  }
  const std::string json = "{\"type\":\"hang\",\"state\":\"" + std::string(hangStateName(state)) + "\"," +
                           reportBody_ + ",\"ended\":true,\"unresponsiveSeconds\":" +
                           number(seconds(end - stretch)) + untilEnd + "}\n";
  main_.post([deliver = deliver_, kind = hangKind(state), json] { deliver(kind, json); });
  // Delivered from here on: a later start must not find it again.
  if (pendingFd_ >= 0) (void)!ftruncate(pendingFd_, 0);
  reportBody_.clear();
}

}  // namespace tilewick
