#pragma once
// The system is about to sleep, or its screens went to sleep. Main thread.
#include <functional>

namespace tilewick {

class SleepEvents {
 public:
  virtual ~SleepEvents() = default;
  // Every handler runs on each such event; handlers stay for the process's life.
  virtual void onSleep(std::function<void()> handler) = 0;
};

}  // namespace tilewick
