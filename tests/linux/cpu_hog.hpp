#pragma once
// A thread that keeps one CPU busy while it lives, and a thread put beside it
// at the idle priority: runnable, but given next to no CPU.
#include <pthread.h>
#include <sched.h>
#include <sys/types.h>

#include <atomic>
#include <thread>

namespace tilewick {

class CpuHog {
 public:
  explicit CpuHog(int cpu) {
    CPU_ZERO(&one_);
    CPU_SET(cpu, &one_);
    thread_ = std::thread([this] {
      pthread_setaffinity_np(pthread_self(), sizeof one_, &one_);
      while (!stop_) {
      }
    });
  }
  ~CpuHog() { stop(); }
  CpuHog(const CpuHog&) = delete;
  CpuHog& operator=(const CpuHog&) = delete;

  void stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  // The thread `tid` (0: the calling one) on the hog's CPU at the idle
  // priority; false when the system refuses.
  bool starve(pid_t tid) const {
    sched_param idle {};
    return sched_setaffinity(tid, sizeof one_, &one_) == 0 && sched_setscheduler(tid, SCHED_IDLE, &idle) == 0;
  }

 private:
  cpu_set_t one_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace tilewick
