#pragma once
// The system's sleep as a test scripts it.
#include <functional>
#include <vector>

#include "platform/sleep_events.hpp"

namespace tilewick {

class ScriptedSleep final : public SleepEvents {
 public:
  void onSleep(std::function<void()> handler) override { handlers.push_back(std::move(handler)); }
  void fire() {
    for (auto& h : handlers) h();
  }
  std::vector<std::function<void()>> handlers;
};

}  // namespace tilewick
