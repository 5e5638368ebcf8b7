/*
 * Drives a diagnostics report from the first hint of trouble to the saved archive. A delayed check
 * counts reports newer than a stored stamp and may open the offer; a yes collects text on the
 * calling thread, builds the archive in the background and comes back to show the outcome. The
 * flag busy_ covers the stretch from startReport to reportFinished, and callbacks hold a weak
 * pointer to alive_ so that one arriving after the controller has gone does nothing.
 */
#include "app/diagnostics/diagnostics_controller.hpp"

#include "app/diagnostics/diagnostics_formats.hpp"
#include "app/window/support.hpp"

#include <filesystem>

namespace tilewick {

namespace {

constexpr const char* commonPromptText =
    "The report is a zip in your Desktop folder (your home folder when there is none). It has this session's log, any crash reports from the last 30 days, the "
    "app and Linux versions, your computer model and your display setup. You can open it and check it before you "
    "send it. Nothing is sent until you send it.";
constexpr const char* problemPromptText =
    "It quit unexpectedly or stopped responding since you last used it. A diagnostics report helps get that fixed.";

}  // namespace

DiagnosticsController::DiagnosticsController(Ports ports, std::string supportAddress)
    : ports_(ports),
      supportAddress_(std::move(supportAddress)),
      sink_(std::make_shared<ProblemPayloadSink>(ports.diagnostics)) {}

DiagnosticsController::~DiagnosticsController() = default;

void DiagnosticsController::start() {
  ports_.diagnostics.setLaunchDate(ports_.clock.now());
  // The subscription captures the shared sink and not the controller, so a payload delivered after
  // the controller is destroyed still has a live sink to go to. The sink refers to the Diagnostics
  // object, which has to outlive the subscription.
  ports_.payloads.subscribe(
      [sink = sink_](ProblemKind kind, const std::string& json) { sink->receiveProblemPayload(kind, json); });
  std::weak_ptr<int> alive = alive_;
  ports_.scheduler.after(checkDelaySeconds, [this, alive] {
    if (alive.lock()) checkForProblems();
  });
}

void DiagnosticsController::checkForProblems() {
  const auto now = ports_.clock.now();
  const auto stored = ports_.defaults.stringValue(lastCheckedKey);
  const auto lastChecked = stored ? DiagnosticsFormats::parseInternetTime(*stored) : std::nullopt;
  // Without a readable stamp, as on a first run, there is nothing to compare with. The check then
  // only sets the starting point, so reports that already exist don't trigger a prompt.
  if (!lastChecked) {
    ports_.defaults.setString(lastCheckedKey, DiagnosticsFormats::internetTime(now));
    return;
  }
  // The reports are counted against the old stamp before it is replaced. The new stamp is the time
  // taken at the top, so a report that turns up during the check still falls after it and is found
  // next time.
  const size_t count = ports_.diagnostics.reportsSince(*lastChecked).size();
  ports_.defaults.setString(lastCheckedKey, DiagnosticsFormats::internetTime(now));
  if (count == 0) return;
  ports_.logger.notice("Found " + std::to_string(count) + " new problem report(s)");
  // This comes after the stamp is written and the count logged, so turning the prompt off silences
  // only the question.
  if (ports_.defaults.boolValue(dontAskKey) == true) return;
  offerReport(true);
}

void DiagnosticsController::offerReport(bool afterProblem) {
  if (busy_) return;
  AlertRequest request;
  request.message = afterProblem ? "Tilewick ran into a problem" : "Create a diagnostics report?";
  request.informativeText =
      afterProblem ? std::string(problemPromptText) + "\n\n" + commonPromptText : std::string(commonPromptText);
  request.buttons = {"Create Report", afterProblem ? "Not Now" : "Cancel"};
  request.accessory = AlertCheckbox{"Include my layouts and settings",
                                    "Adds config.json, which helps reproduce problems with a particular layout.", true};
  if (afterProblem) request.suppressionTitle = "Don't ask after a problem";

  std::weak_ptr<int> alive = alive_;
  // The question leaves busy_ unset, which is why the answer tests it again. The "don't ask"
  // choice is saved whichever button was pressed. Button 0 is "Create Report", the first in
  // request.buttons.
  ports_.alerts.ask(request, [this, alive, afterProblem](const AlertAnswer& answer) {
    if (!alive.lock()) return;
    if (afterProblem && answer.suppressionChecked) ports_.defaults.setBool(dontAskKey, true);
    // One report at a time: another offer may have been answered meanwhile.
    if (answer.button == 0 && !busy_) startReport(answer.accessoryChecked);
  });
}

// Doesn't test busy_ itself, so a caller must make sure that no report is under way.
void DiagnosticsController::startReport(bool includeConfig) {
  busy_ = true;
  // The summary and the config path are gathered here, before the job is posted, because
  // appSummary and configURL read the running program and must not be called from the background
  // thread.
  const std::string summary = ports_.diagnostics.systemSummary() + "\n" + (appSummary ? appSummary() : "");
  const std::optional<std::string> config = includeConfig && configURL ? configURL() : std::nullopt;
  std::weak_ptr<int> alive = alive_;
  Diagnostics& diagnostics = ports_.diagnostics;
  Executor& main = ports_.main;
  // The background part uses the captured references and values and leaves the controller's
  // members alone, since the controller may be gone by then. Diagnostics and the main executor
  // must outlive the job. The token is tested only back on the main thread.
  ports_.background.post([this, alive, &diagnostics, &main, summary, config] {
    auto result = diagnostics.makeReport(summary, config);
    onMain(main, [this, alive, result = std::move(result)] {
      if (alive.lock()) reportFinished(result);
    });
  });
}

void DiagnosticsController::reportFinished(const quire::Result<std::string, Diagnostics::ReportError>& result) {
  // Cleared before either alert is shown, so a failed report doesn't block the next attempt.
  busy_ = false;
  if (!result) {
    const std::string description = result.error().errorDescription.value_or("");
    ports_.logger.error("Diagnostics report failed: " + description);
    AlertRequest request;
    request.style = AlertRequest::Style::warning;
    request.message = "Couldn't create the report";
    request.informativeText = description;
    ports_.alerts.ask(request);
    return;
  }
  ports_.logger.notice("Diagnostics report saved: " + fileName(*result));
  showReportSaved(*result);
}

void DiagnosticsController::showReportSaved(const std::string& archive) {
  AlertRequest request;
  // The folder it really went to: the Desktop folder, or home without one.
  request.message = "Report saved in " + std::filesystem::path(archive).parent_path().string();
  request.informativeText =
      "\u201C" + fileName(archive) + "\u201D\n\nPlease email it to " + supportAddress_ + ".";
  // Asked once and captured, because the answer is a button index that must be read against the
  // buttons really shown. With email the order is 0 email, 1 show, 2 done; without it, 0 show, 1
  // done.
  const bool canEmail = ports_.sharing.canEmail(archive);
  if (canEmail) request.buttons.emplace_back("Email\u2026");
  request.buttons.emplace_back("Show in File Manager");
  request.buttons.emplace_back("Done");

  std::weak_ptr<int> alive = alive_;
  ports_.alerts.ask(request, [this, alive, archive, canEmail](const AlertAnswer& answer) {
    if (!alive.lock()) return;
    const size_t show = canEmail ? 1 : 0;
    if (canEmail && answer.button == 0) {
      ports_.sharing.email(supportAddress_, "Tilewick " + Diagnostics::appVersionString() + " diagnostics",
                           "What were you doing when the problem happened?\n\n", archive);
    } else if (answer.button == show) {
      ports_.sharing.showInFileManager(archive);
    }
  });
}

}  // namespace tilewick
