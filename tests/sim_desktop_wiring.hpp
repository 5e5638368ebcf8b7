#pragma once
// The simulated desktop the service and shell fixtures start from: this program's
// own process, the built-in display (1440×900) and, right of it, a taller
// external one (1920×1080); the executors the window service runs on; virtual
// time; and the log the simulated ports write.
#include <string>
#include <vector>

#include "platform/fake_time.hpp"
#include "platform/sim/sim_desktop.hpp"

namespace tilewick {

inline constexpr Pid kOwnPid = 1;

struct SimDesktopWiring {
  SimDesktopWiring() {
    desktop.setOwnPid(kOwnPid);
    desktop.addApp(kOwnPid, "io.tilewick", "Tilewick");
    desktop.setScreens({{{quire::Rect(0, 0, 1440, 900), quire::Rect(0, 0, 1440, 900), "Built-in", 1}, std::nullopt, true},
                        {{quire::Rect(1440, 0, 1920, 1080), quire::Rect(1440, 0, 1920, 1080), "External", 2},
                         std::nullopt, false}});
  }

  // Runs every job and completion there is.
  void runAll() {
    while (queue.runAll() + list.runAll() + scan.runAll() + main.runAll() > 0) {
    }
  }
  // Lets virtual time pass in small steps, running every job that falls due.
  void pass(double seconds) {
    runAll();
    const int steps = static_cast<int>(seconds * 20 + 0.5);
    for (int i = 0; i < steps; ++i) {
      scheduler.advance(0.05);
      runAll();
    }
  }

  // The notices, or the errors, in order.
  std::vector<std::string> logTexts(bool errors = false) {
    std::vector<std::string> out;
    for (const auto& l : desktop.logLines())
      if (l.error == errors) out.push_back(l.text);
    return out;
  }
  bool logged(const std::string& prefix, bool errors = false) {
    for (const auto& t : logTexts(errors))
      if (t.rfind(prefix, 0) == 0) return true;
    return false;
  }

  sim::SimDesktop desktop;
  ManualExecutor main, queue, scan, list;
  FakeClock clock;
  FakeScheduler scheduler{clock};
};

}  // namespace tilewick
