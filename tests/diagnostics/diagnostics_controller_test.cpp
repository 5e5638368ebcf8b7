/*
 * Runs DiagnosticsController against simulated files, settings, alerts and time, from the check
 * for new problem reports to the finished zip. A check compares report times with the stored time
 * of the last check, logs what it found and may prompt. Accepting the prompt queues the report on
 * the background executor, and its result comes back through the main one. Nothing runs by itself:
 * a test moves the clock, queues the alert answers beforehand and drains the executors in that
 * order.
 */
#include <gtest/gtest.h>

#include "app/diagnostics/diagnostics_controller.hpp"
#include "app/diagnostics/diagnostics_formats.hpp"
#include "diagnostics_fixture.hpp"
#include "platform/sim/sim_user_defaults.hpp"

namespace tilewick {
namespace {

using namespace testing;

// Takes the clock, files, logger and diagnostics from DiagnosticsFixture. As a base class it is
// built before the members here that use them.
class DiagnosticsControllerTest : public ::testing::Test, public DiagnosticsFixture {
 protected:
  sim::SimUserDefaults defaults;
  ScriptedAlerts alerts;
  RecordingReportSharing sharing;
  SimProblemPayloadSource payloads;
  FakeScheduler scheduler{clock};
  ManualExecutor main;
  ManualExecutor background;
  // Declared after the ports it is given, so they exist when it is built and outlive it.
  DiagnosticsController controller{{diagnostics, defaults, alerts, sharing, payloads, scheduler, main, background,
                                    clock, logger},
                                   "help@example.org"};

  void setLastChecked(std::chrono::system_clock::time_point time) {
    // The time is stored as text, in the same format the controller writes, so the tests compare
    // strings.
    defaults.values[DiagnosticsController::lastCheckedKey] = DiagnosticsFormats::internetTime(time);
  }
  std::string lastChecked() { return defaults.stringValue(DiagnosticsController::lastCheckedKey).value_or(""); }
  // Start, then the check 10 s later.
  void startAndWait() {
    controller.start();
    // Moves the shared clock as well, so after this the current time is 10 s later.
    scheduler.advance(10);
  }
  void finishReport() {
    // The order matters: the background work has to run first, because that is what queues the
    // result on the main executor.
    background.runAll();
    main.runAll();
  }
  size_t linesContaining(const std::string& text) {
    return std::count_if(logger.lines.begin(), logger.lines.end(),
                         [&](const LogLine& l) { return l.text.find(text) != std::string::npos; });
  }
};

TEST_F(DiagnosticsControllerTest, FirstLaunchOnlyRemembersTheTime) {
  files.putFile(folder() + "/crash-old.json", "{}", march5 - 24h);
  // A missing time and one that can't be read are treated alike: there is nothing to compare with,
  // so the day-old crash file is not reported and the current time is stored.
  for (const std::optional<std::string>& stored : {std::optional<std::string>(), std::optional<std::string>("soon")}) {
    if (stored) defaults.setString(DiagnosticsController::lastCheckedKey, *stored);
    controller.checkForProblems();
    EXPECT_EQ(lastChecked(), DiagnosticsFormats::internetTime(now()));
    EXPECT_TRUE(alerts.shown.empty());
    EXPECT_EQ(linesContaining("Found"), 0u);
    defaults.values.clear();
  }
}

TEST_F(DiagnosticsControllerTest, StartSubscribesAndChecksTenSecondsLater) {
  setLastChecked(march5 - 1h);
  // Half an hour old, and so newer than the last check an hour ago; that makes it a new report.
  files.putFile(folder() + "/Tilewick-2024-03-05-133000.hang", "", march5 - 30min);
  controller.start();
  EXPECT_EQ(payloads.subscriptions, 1);
  scheduler.advance(9.9);
  EXPECT_TRUE(alerts.shown.empty());
  // An answer holds the button's index, the state of the checkbox and whether suppression was
  // ticked. It must be queued before the time step that opens the prompt.
  alerts.answers.push_back({1, true, false});  // "Not Now"
  scheduler.advance(0.1);

  EXPECT_EQ(linesContaining("Found 1 new problem report(s)"), 1u);
  ASSERT_EQ(alerts.shown.size(), 1u);
  const AlertRequest& prompt = alerts.shown[0];
  EXPECT_EQ(prompt.message, "Tilewick ran into a problem");
  EXPECT_TRUE(prompt.informativeText.starts_with(
      "It quit unexpectedly or stopped responding since you last used it. A diagnostics report helps get that "
      "fixed.\n\nThe report is a zip in your Desktop folder (your home folder when there is none)."));
  EXPECT_EQ(prompt.buttons, (std::vector<std::string>{"Create Report", "Not Now"}));
  ASSERT_TRUE(prompt.accessory);
  EXPECT_EQ(prompt.accessory->title, "Include my layouts and settings");
  EXPECT_TRUE(prompt.accessory->checked);
  EXPECT_EQ(prompt.suppressionTitle, "Don't ask after a problem");
  // The stored time is that of the check, not of the start.
  EXPECT_EQ(lastChecked(), DiagnosticsFormats::internetTime(march5 + 10s));
  EXPECT_EQ(background.pending(), 0u);  // "Not Now" starts nothing
}

TEST_F(DiagnosticsControllerTest, PayloadsDeliveredAfterStartAreSavedAndCountedNextTime) {
  setLastChecked(march5 - 1h);
  startAndWait();
  EXPECT_TRUE(alerts.shown.empty());
  // Puts the delivery after the check at 10 s, so the next check sees the file as new.
  clock.advanceSeconds(5);
  payloads.deliver(ProblemKind::hang, R"({"type":"hang"})");
  ASSERT_EQ(diagnostics.problemPayloadFiles().size(), 1u);
  EXPECT_TRUE(fileName(diagnostics.problemPayloadFiles()[0].path).starts_with("hang-"));

  clock.advanceSeconds(60);
  controller.checkForProblems();
  // One line in total: the first check had found nothing and logged nothing.
  EXPECT_EQ(linesContaining("Found 1 new problem report(s)"), 1u);
  EXPECT_EQ(alerts.shown.size(), 1u);
}

TEST_F(DiagnosticsControllerTest, SuppressionStopsLaterPromptsButNotTheMenu) {
  setLastChecked(march5 - 1h);
  files.putFile(folder() + "/hang-a.json", "{}", march5 - 30min);
  alerts.answers.push_back({1, true, true});  // "Not Now", suppression ticked
  controller.checkForProblems();
  // Ticking suppression is stored even when the answer is "Not Now".
  EXPECT_EQ(defaults.boolValue(DiagnosticsController::dontAskKey), true);

  clock.advanceSeconds(60);
  // Added after the first check, which makes it the one new report; hang-a.json is older than that
  // check and isn't counted again.
  files.putFile(folder() + "/crash-b.json", "{}", now());
  clock.advanceSeconds(60);
  controller.checkForProblems();
  // The second check still logs its find, while the number of alerts stays at 1.
  EXPECT_EQ(linesContaining("Found 1 new problem report(s)"), 2u);
  EXPECT_EQ(alerts.shown.size(), 1u);

  alerts.answers.push_back({1, true, false});
  // A report asked for by hand ignores the stored suppression. It gets its own message, "Cancel"
  // instead of "Not Now", and no suppression checkbox.
  controller.offerReport(false);
  ASSERT_EQ(alerts.shown.size(), 2u);
  EXPECT_EQ(alerts.shown[1].message, "Create a diagnostics report?");
  EXPECT_EQ(alerts.shown[1].buttons, (std::vector<std::string>{"Create Report", "Cancel"}));
  EXPECT_FALSE(alerts.shown[1].suppressionTitle);
  EXPECT_TRUE(alerts.shown[1].informativeText.starts_with("The report is a zip in your Desktop folder"));
}

TEST_F(DiagnosticsControllerTest, ReportRunsInTheBackgroundAndIsBusyMeanwhile) {
  files.putFile("/home/user/.config/Tilewick/config.json", "{}", march5);
  controller.appSummary = [] { return std::string("\n## Status"); };
  controller.configURL = [] { return std::optional<std::string>("/home/user/.config/Tilewick/config.json"); };
  alerts.answers.push_back({0, false, false});  // "Create Report" without the configuration
  controller.offerReport(false);
  // Busy from the moment the report is queued, before any of its work has run.
  EXPECT_TRUE(controller.busy());
  EXPECT_EQ(background.pending(), 1u);

  controller.offerReport(false);  // while busy: nothing
  EXPECT_EQ(alerts.shown.size(), 1u);

  // Queued before the executors are drained, because the result alert opens while the main one
  // runs.
  alerts.answers.push_back({2, false, false});  // "Done"
  finishReport();
  EXPECT_FALSE(controller.busy());
  const std::string zip = files.desktopFolder() + "/Tilewick Diagnostics 2024-03-05 14.07.09.zip";
  const auto entries = SimDiagnosticsFiles::zipEntries(files.contents(zip).value_or(""));
  // The configuration exists and its path is known, so its absence comes from the unticked
  // checkbox alone. Entries sit in a folder named like the zip.
  EXPECT_EQ(entries.count("Tilewick Diagnostics 2024-03-05 14.07.09/config.json"), 0u);
  // The text from appSummary is appended after the report's own lines, with its leading line feed
  // giving the blank line.
  EXPECT_TRUE(entries.at("Tilewick Diagnostics 2024-03-05 14.07.09/summary.txt")
                  .ends_with("Window access: on\n\n## Status"));
  EXPECT_EQ(logger.lines.back(), (LogLine{false, "Diagnostics report saved: Tilewick Diagnostics 2024-03-05 14.07.09.zip"}));

  ASSERT_EQ(alerts.shown.size(), 2u);
  EXPECT_EQ(alerts.shown[1].message, "Report saved in " + files.desktopFolder());
  EXPECT_EQ(alerts.shown[1].informativeText,
            "\u201CTilewick Diagnostics 2024-03-05 14.07.09.zip\u201D\n\nPlease email it to help@example.org.");
  EXPECT_EQ(alerts.shown[1].buttons, (std::vector<std::string>{"Email\u2026", "Show in File Manager", "Done"}));
  EXPECT_TRUE(sharing.emails.empty());
  EXPECT_TRUE(sharing.shown.empty());

  // The prompt opens again once the report is finished.
  alerts.answers.push_back({1, true, false});
  controller.offerReport(false);
  EXPECT_EQ(alerts.shown.size(), 3u);
}

TEST_F(DiagnosticsControllerTest, ResultAlertAnswers) {
  struct Case {
    bool canEmail;
    size_t button;
    bool emails;
    bool shows;
  };
  // Without email the first button is missing and the others move up: index 0 is then "Show in
  // File Manager" and 1 is "Done". The same index thus leads to different actions, depending on
  // canEmail.
  const std::vector<Case> cases = {
      {true, 0, true, false}, {true, 1, false, true}, {true, 2, false, false},
      {false, 0, false, true}, {false, 1, false, false},
  };
  for (const auto& c : cases) {
    // New fakes for each row, so the counts below belong to a single answer.
    RecordingReportSharing fresh;
    fresh.emailAvailable = c.canEmail;
    ScriptedAlerts scripted;
    scripted.answers.push_back({c.button, false, false});
    DiagnosticsController other({diagnostics, defaults, scripted, fresh, payloads, scheduler, main, background, clock,
                                 logger},
                                "help@example.org");
    other.showReportSaved("/home/user/Desktop/r.zip");
    EXPECT_EQ(scripted.shown[0].buttons.front(), c.canEmail ? "Email\u2026" : "Show in File Manager");
    // Stops the test on a wrong count, since the lines below read element 0.
    ASSERT_EQ(fresh.emails.size(), c.emails ? 1u : 0u) << c.canEmail << c.button;
    if (c.emails) {
      EXPECT_EQ(fresh.emails[0].recipient, "help@example.org");
      EXPECT_EQ(fresh.emails[0].subject, "Tilewick " + Diagnostics::appVersionString() + " diagnostics");
      EXPECT_EQ(fresh.emails[0].body, "What were you doing when the problem happened?\n\n");
      EXPECT_EQ(fresh.emails[0].attachment, "/home/user/Desktop/r.zip");
    }
    EXPECT_EQ(fresh.shown, c.shows ? std::vector<std::string>{"/home/user/Desktop/r.zip"} : std::vector<std::string>{});
  }
}

TEST_F(DiagnosticsControllerTest, FailedReportShowsItsErrorAndClearsBusy) {
  files.failOn(SimDiagnosticsFiles::Operation::zip, files.temporaryFolder(), "Not enough space");
  // Starts the report without a prompt, so the failure alert is the first and only one shown.
  controller.startReport(true);
  finishReport();
  // A failure has to clear the busy state too, or no further report could be offered.
  EXPECT_FALSE(controller.busy());
  EXPECT_EQ(logger.lines.back(),
            (LogLine{true, "Diagnostics report failed: Couldn't make the zip (Not enough space)."}));
  ASSERT_EQ(alerts.shown.size(), 1u);
  EXPECT_EQ(alerts.shown[0].style, AlertRequest::Style::warning);
  EXPECT_EQ(alerts.shown[0].message, "Couldn't create the report");
  EXPECT_EQ(alerts.shown[0].informativeText, "Couldn't make the zip (Not enough space).");
  EXPECT_TRUE(alerts.shown[0].buttons.empty());
}

TEST_F(DiagnosticsControllerTest, AResultArrivingAfterTheControllerIsGoneIsDropped) {
  auto other = std::make_unique<DiagnosticsController>(
      DiagnosticsController::Ports{diagnostics, defaults, alerts, sharing, payloads, scheduler, main, background, clock,
                                   logger},
      "help@example.org");
  other->startReport(false);
  // The work is done and its result waits on the main executor when the controller is destroyed in
  // the next step.
  background.runAll();
  other.reset();
  // The queued callback now runs without its controller. It has to notice this and neither use the
  // destroyed object nor show an alert.
  main.runAll();
  EXPECT_TRUE(alerts.shown.empty());
}

}  // namespace
}  // namespace tilewick
