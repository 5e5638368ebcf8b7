#include "platform/linux/linux_problem_payloads.hpp"

#include "platform/linux/crash_handler.hpp"
#include "platform/linux/linux_diagnostics_files.hpp"

namespace tilewick {

LinuxProblemPayloads::LinuxProblemPayloads(std::string diagnosticsFolder, Executor& main)
    : folder_(std::move(diagnosticsFolder)), main_(main) {}

void LinuxProblemPayloads::subscribe(Deliver deliver) {
  if (watchdog_) return;
  (void)createPrivateFolders(folder_);
  for (const auto& payload : CrashHandler::collectPending(folder_)) deliver(ProblemKind::crash, payload);
  // Hangs of processes killed before the hang ended.
  for (const auto& payload : CrashHandler::collectPending(folder_, "hang")) deliver(hangKind(payload), payload);
  CrashHandler::install(folder_);
  watchdog_ = std::make_unique<HangWatchdog>(main_, hangThresholdSeconds, folder_, std::move(deliver));
}

}  // namespace tilewick
