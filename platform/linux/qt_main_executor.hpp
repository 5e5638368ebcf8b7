#pragma once
// The main thread's executor and timers, on the Qt event loop.
#include <QObject>

#include <map>
#include <memory>

#include "platform/execution.hpp"

class QTimer;

namespace tilewick {

// Posts jobs to the thread of the QCoreApplication; callable from any thread,
// always asynchronous.
class QtMainExecutor final : public Executor {
 public:
  void post(Job job) override;
};

// Main-thread timers; jobs run on the event loop after their delay.
class QtScheduler final : public Scheduler {
 public:
  QtScheduler();
  ~QtScheduler() override;
  TimerId after(double seconds, Job job) override;
  void cancel(TimerId id) override;

 private:
  std::unique_ptr<QObject> context_;
  std::map<TimerId, QTimer*> timers_;
  TimerId next_ = 1;
};

}  // namespace tilewick
