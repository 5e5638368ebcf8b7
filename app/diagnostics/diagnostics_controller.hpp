#pragma once
// The problem check after launch, the prompt that offers a diagnostics report
// and the life of one report. Main thread; the report itself is made on the
// background executor.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/diagnostics/diagnostics.hpp"
#include "app/diagnostics/problem_payload_sink.hpp"
#include "platform/alerts.hpp"
#include "platform/execution.hpp"
#include "platform/logger.hpp"
#include "platform/problem_payloads.hpp"
#include "platform/report_sharing.hpp"
#include "platform/user_defaults.hpp"

namespace tilewick {

class DiagnosticsController {
 public:
  struct Ports {
    Diagnostics& diagnostics;
    UserDefaults& defaults;
    Alerts& alerts;
    ReportSharing& sharing;
    ProblemPayloadSource& payloads;
    Scheduler& scheduler;
    Executor& main;        // the main thread
    Executor& background;  // where reports are made
    const Clock& clock;
    Logger& logger;
  };

  static constexpr const char* lastCheckedKey = "diagnostics.lastChecked";
  static constexpr const char* dontAskKey = "diagnostics.dontAskAfterProblem";
  static constexpr double checkDelaySeconds = 10.0;

  explicit DiagnosticsController(Ports ports, std::string supportAddress);
  ~DiagnosticsController();
  DiagnosticsController(const DiagnosticsController&) = delete;
  DiagnosticsController& operator=(const DiagnosticsController&) = delete;

  // The running program's account of itself for the report's summary.
  std::function<std::string()> appSummary = [] { return std::string(); };
  // The configuration file the report may include.
  std::function<std::optional<std::string>()> configURL = [] { return std::optional<std::string>(); };
  bool busy() const { return busy_; }

  // Once, when launching has finished: subscribes to the crash and hang
  // reports and checks for problems 10 s later.
  void start();
  void checkForProblems();
  void offerReport(bool afterProblem);
  void startReport(bool includeConfig);
  void showReportSaved(const std::string& archive);

 private:
  void reportFinished(const quire::Result<std::string, Diagnostics::ReportError>& result);

  Ports ports_;
  std::string supportAddress_;
  std::shared_ptr<ProblemPayloadSink> sink_;
  bool busy_ = false;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace tilewick
