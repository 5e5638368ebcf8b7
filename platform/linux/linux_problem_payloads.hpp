#pragma once
// Crash and hang reports of this program: collects the crashes of earlier runs,
// installs the crash handler and starts the main-thread hang watchdog.
#include <memory>
#include <string>

#include "platform/execution.hpp"
#include "platform/linux/hang_watchdog.hpp"
#include "platform/problem_payloads.hpp"

namespace tilewick {

class LinuxProblemPayloads final : public ProblemPayloadSource {
 public:
  // A hang is the main thread not answering for 2 s.
  static constexpr double hangThresholdSeconds = 2.0;

  LinuxProblemPayloads(std::string diagnosticsFolder, Executor& main);

  void subscribe(Deliver deliver) override;

 private:
  std::string folder_;
  Executor& main_;
  std::unique_ptr<HangWatchdog> watchdog_;
};

}  // namespace tilewick
