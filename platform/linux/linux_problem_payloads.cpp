#include "platform/linux/linux_problem_payloads.hpp"

#include "platform/linux/crash_handler.hpp"
#include "platform/linux/linux_diagnostics_files.hpp"

namespace tilewick {

LinuxProblemPayloads::LinuxProblemPayloads(std::string diagnosticsFolder, Executor& main)
    : folder_(std::move(diagnosticsFolder)) {
  (void)createPrivateFolders(folder_);
  // Hangs before anyone subscribes (a slow start-up) wait for the subscriber.
  watchdog_ = std::make_unique<HangWatchdog>(main, hangThresholdSeconds, folder_,
                                             [this](ProblemKind kind, const std::string& json) {
                                               if (deliver_) deliver_(kind, json);
                                               else early_.emplace_back(kind, json);
                                             });
  // Until the loop first waits, the start-up is the main thread's work.
  watchdog_->working();
}

LinuxProblemPayloads::~LinuxProblemPayloads() = default;

void LinuxProblemPayloads::subscribe(Deliver deliver) {
  if (deliver_) return;
  for (const auto& payload : CrashHandler::collectPending(folder_)) deliver(ProblemKind::crash, payload);
  // Hangs of processes killed before the hang ended.
  for (const auto& payload : CrashHandler::collectPending(folder_, "hang")) deliver(hangKind(payload), payload);
  CrashHandler::install(folder_);
  deliver_ = std::move(deliver);
  for (const auto& [kind, json] : std::exchange(early_, {})) deliver_(kind, json);
}

}  // namespace tilewick
