#pragma once
// Crash and hang reports of this program: starts the main-thread hang
// watchdog at once, and on subscribing collects the crashes of earlier runs and
// installs the crash handler.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/execution.hpp"
#include "platform/linux/hang_watchdog.hpp"
#include "platform/problem_payloads.hpp"

namespace tilewick {

class LinuxProblemPayloads final : public ProblemPayloadSource {
 public:
  // A hang is the main thread not answering for 2 s.
  static constexpr double hangThresholdSeconds = 2.0;

  // On the main thread, before the work a hang report should cover.
  LinuxProblemPayloads(std::string diagnosticsFolder, Executor& main);
  ~LinuxProblemPayloads() override;

  void subscribe(Deliver deliver) override;

 private:
  std::string folder_;
  Deliver deliver_;
  std::vector<std::pair<ProblemKind, std::string>> early_;
  std::unique_ptr<HangWatchdog> watchdog_;
};

}  // namespace tilewick
