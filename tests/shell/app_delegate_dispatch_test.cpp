// The one command dispatch and the command-line flags.
#include "tests/shell/shell_fixture.hpp"

namespace tilewick {
namespace {

using quire::AppCommand;
using DispatchTest = ShellFixture;

// With trust withheld, launch() gets no further than the status item and the disabled notice. Once
// the services run, an undo with no history and an unknown layout beep and settings opens a
// window, so a command that slipped through would show in one of the two checks.
TEST_F(DispatchTest, BeforeTheServicesRunPerformDoesNothingAtAll) {
  trust.trusted = false;
  launch();
  delegate->perform(AppCommand::simple(AppCommand::Case::undo));
  delegate->perform(AppCommand::layout("nothing", AppCommand::DisplayTarget::main()));
  delegate->perform(AppCommand::simple(AppCommand::Case::settings));
  EXPECT_EQ(desktop.beeps(), 0);
  EXPECT_EQ(frontEnd.calls, (std::vector<std::string>{"statusItem", "disabled"}));
}

TEST_F(DispatchTest, LayoutCommandsFindTheLayoutAndTheDisplayOrBeep) {
  struct Case {
    const char* name;
    AppCommand::DisplayTarget display;
    // Matters to the pointer() rows. The built-in display is 1440 wide, so x = 2000 falls on the
    // external one.
    quire::Point pointer;
    int beeps;
    const char* builtIn;
    const char* external;
    const char* logLine;  // none when it beeps
  };
  // "thirds" finds Thirds, so names match whatever their case. Indexes start at 0, so with two
  // displays 2 and -1 are both out of range; they beep and are not clamped to a neighbour, unlike
  // a pointer off every display.
  const Case cases[] = {
      {"thirds", AppCommand::DisplayTarget::main(), {10, 10}, 0, "Thirds", "Halves", "Layout Thirds on Built-in"},
      {"Quarters", AppCommand::DisplayTarget::index(1), {10, 10}, 0, "Halves", "Quarters", "Layout Quarters on External"},
      {"Quarters", AppCommand::DisplayTarget::pointer(), {2000, 500}, 0, "Halves", "Quarters", "Layout Quarters on External"},
      // Off every display: the nearest one.
      {"Quarters", AppCommand::DisplayTarget::pointer(), {-500, -500}, 0, "Quarters", "Halves", "Layout Quarters on Built-in"},
      {"Quarters", AppCommand::DisplayTarget::index(2), {10, 10}, 1, "Halves", "Halves", nullptr},
      {"Quarters", AppCommand::DisplayTarget::index(-1), {10, 10}, 1, "Halves", "Halves", nullptr},
      {"Fifths", AppCommand::DisplayTarget::main(), {10, 10}, 1, "Halves", "Halves", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " beeps " + std::to_string(c.beeps));
    // The old delegate goes before the file is rewritten, so a row starts with Halves on both
    // displays and not with the layout the row before it applied.
    delegate.reset();
    writeConfig(standardConfig());
    launch();
    // Beeps and log lines pile up over the rows, so both are compared as the difference from here.
    const int before = desktop.beeps();
    const size_t logged = lines("Layout ").size();
    pointer.at = c.pointer;
    delegate->perform(AppCommand::layout(c.name, c.display));
    EXPECT_EQ(desktop.beeps() - before, c.beeps);
    EXPECT_EQ(delegate->shell().snap()->displayLayouts().at(0).name, c.builtIn);
    EXPECT_EQ(delegate->shell().snap()->displayLayouts().at(1).name, c.external);
    const auto all = lines("Layout ");
    EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<long>(logged), all.end()),
              c.logLine ? std::vector<std::string>{c.logLine} : std::vector<std::string>{});
  }
}

TEST_F(DispatchTest, ALongBatchOfUrlsRunsASliceAtATimeWithOneConfigWriteEach) {
  launch();
  const int writes = files.writesTo[configPath()];
  std::vector<std::string> urls;
  // Neighbours name different layouts, so the layout changes with each URL and the single write
  // per slice can't come from having nothing to save.
  for (int i = 0; i < 200; ++i)
    urls.push_back(i % 2 ? "tilewick://layout/thirds?display=0" : "tilewick://layout/quarters?display=0");
  // The first slice runs inside this call: of the 200 URLs 64 are done on return and 136 are
  // queued.
  delegate->handleURLs(urls);
  EXPECT_EQ(lines("URL command").size(), AppDelegate::urlSlice) << "the rest waits for the event loop";
  EXPECT_EQ(files.writesTo[configPath()], writes + 1);
  // URLs arriving meanwhile join the end of the batch.
  delegate->handleURLs({"tilewick://layout/halves?display=0"});
  // The count stands still because the new URL must not overtake the 136 ahead of it, or an older
  // one would have the last word on the layout.
  EXPECT_EQ(lines("URL command").size(), AppDelegate::urlSlice);
  // Works off the remaining 137 URLs as slices of 64, 64 and 9. With the first slice that makes
  // four, hence four writes in all.
  runAll();
  const auto performed = lines("URL command");
  ASSERT_EQ(performed.size(), 201u);
  EXPECT_EQ(performed.back(), "URL command tilewick://layout/halves?display=0");
  EXPECT_EQ(files.writesTo[configPath()], writes + 4) << "201 URLs in slices of 64";
  EXPECT_EQ(delegate->shell().snap()->displayLayouts().at(0).name, "Halves");
  // Decoding the file shows that the last write came after the last command; the number of writes
  // alone wouldn't reveal a file one step behind the store.
  const auto saved = quire::AppConfig::decoded(files.files.at(configPath()));
  ASSERT_TRUE(saved);
  EXPECT_EQ(*saved, delegate->shell().store().config());
}

TEST_F(DispatchTest, CommandsWithNothingToActOnBeep) {
  launch();
  const AppCommand commands[] = {
      AppCommand::simple(AppCommand::Case::undo),
      AppCommand::simple(AppCommand::Case::redo),
      AppCommand::workspace("Nowhere"),
      AppCommand::moveApp("zzzzqqq", 1),
      AppCommand::simple(AppCommand::Case::restoreDisplays),
  };
  for (const auto& command : commands) {
    SCOPED_TRACE(quire::forLog(command));
    const int before = desktop.beeps();
    delegate->perform(command);
    // Drains the event loop before counting, so a beep that comes late, or a second one, is seen
    // too.
    runAll();
    EXPECT_EQ(desktop.beeps() - before, 1);
  }
}

// The callback gets nullopt when the command was done and a sentence saying why when it wasn't. An
// asker gets that sentence in place of the alert that meeting mode shows when no one is waiting
// for an answer.
TEST_F(DispatchTest, AnAskerHearsOnceWhetherTheCommandWasDoneAndNeverWaitsOnAnAlert) {
  launch();
  const auto h = addWindow(kEditorPid, quire::Rect(100, 100, 400, 300), 7);
  desktop.setFrontmostApp(kEditorPid);
  desktop.setFocusedWindow(kEditorPid, h);
  struct Case {
    AppCommand command;
    std::optional<std::string> failure;
    int beeps;
    const char* logged;  // the line it leaves, if any
  };
  // The rows share one delegate and their order counts: redo comes while there is no history, the
  // snap then places the window and the undo takes back that very step. Zones are counted from 0
  // in the command and from 1 in the texts, so snap(8) is refused as zone 9 and snap(1) lands in
  // zone 2. The meeting row fails without a beep.
  const Case cases[] = {
      {AppCommand::simple(AppCommand::Case::redo), "There is no window move to redo.", 1, nullptr},
      {AppCommand::snap(8), "Zone 9 doesn't exist in Halves (2 zones).", 1, nullptr},
      {AppCommand::snap(1), std::nullopt, 0, "via URL (zone 2) on display 0:"},
      {AppCommand::simple(AppCommand::Case::undo), std::nullopt, 0, "via undo on display 0:"},
      {AppCommand::workspace("Nowhere"), "There is no workspace called \u201CNowhere\u201D.", 1, nullptr},
      {AppCommand::moveApp("zzzzqqq", 1), "No open app matches \u201Czzzzqqq\u201D.", 1, nullptr},
      {AppCommand::layout("Thirds", AppCommand::DisplayTarget::index(5)),
       "There is no display 5; displays are numbered 0 to 1.", 1, nullptr},
      {AppCommand::layout("Fifths", AppCommand::DisplayTarget::main()), "There is no layout called \u201CFifths\u201D.",
       1, nullptr},
      {AppCommand::simple(AppCommand::Case::restoreDisplays), "No arrangement is remembered for these displays yet.", 1,
       nullptr},
      {AppCommand::meetingCommand(AppCommand::Meeting::toggle),
       "Meeting mode isn't set up. Choose the workspace to arrange on calls in Settings \u203A Meeting Mode.", 0,
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(quire::forLog(c.command));
    const int before = desktop.beeps();
    const size_t placed = lines("Placed: ").size();
    // A list and not a single value, so that an answer given twice, or not at all, fails the
    // comparison.
    std::vector<std::optional<std::string>> heard;
    // "URL" names who asked. It comes back in the log as "via URL (zone 2)" and at the head of a
    // refusal, while the undo keeps its own "via undo".
    delegate->perform(c.command, "URL", [&](const std::optional<std::string>& failure) { heard.push_back(failure); });
    runAll();
    EXPECT_EQ(heard, std::vector<std::optional<std::string>>{c.failure});
    EXPECT_EQ(desktop.beeps() - before, c.beeps);
    const auto all = lines("Placed: ");
    ASSERT_EQ(all.size(), placed + (c.logged ? 1 : 0));
    if (c.logged) {
      EXPECT_NE(all.back().find(c.logged), std::string::npos) << all.back();
    }
  }
  EXPECT_EQ(std::count_if(frontEnd.calls.begin(), frontEnd.calls.end(),
                          [](const std::string& call) { return call.rfind("alert", 0) == 0; }),
            0);
  // A refusal is logged with who asked.
  EXPECT_TRUE(logged("URL: zone 9 doesn't exist in Halves (2 zones)"));
}

TEST_F(DispatchTest, UndoAppliesTheRecordedStepOnceThenBeeps) {
  launch();
  const auto h = addWindow(kEditorPid, quire::Rect(100, 100, 400, 300), 7);
  desktop.setFrontmostApp(kEditorPid);
  desktop.setFocusedWindow(kEditorPid, h);
  delegate->perform(AppCommand::snap(1));
  runAll();
  // Zone index 1 of Halves is the right half of the 1440 by 900 display: x from 720, 720 wide.
  EXPECT_EQ(desktop.window(h)->frame, quire::Rect(720, 0, 720, 900));
  delegate->perform(AppCommand::simple(AppCommand::Case::undo));
  runAll();
  EXPECT_EQ(desktop.window(h)->frame, quire::Rect(100, 100, 400, 300));
  const int before = desktop.beeps();
  // The first undo used up the recorded step, so the second finds none. The beep comes within the
  // call, with no need to run the event loop.
  delegate->perform(AppCommand::simple(AppCommand::Case::undo));
  EXPECT_EQ(desktop.beeps() - before, 1);
}

TEST_F(DispatchTest, MoveAppTakesTheBestScoringRunningApplicationEarliestOnTies) {
  desktop.addApp(40, "org.example.Notes", "Notes");
  desktop.editApp(40, [](sim::SimApp& a) { a.hidden = true; });  // hidden: still a candidate
  desktop.addApp(41, "org.example.Notes2", "Notes");
  make();
  EXPECT_EQ(delegate->bestRunningApp("term")->pid, kTermPid);
  EXPECT_EQ(delegate->bestRunningApp("notes")->pid, 40);
  EXPECT_FALSE(delegate->bestRunningApp("Tilewick"));  // this process is never one
}

TEST_F(DispatchTest, ShowZonesFlashesAndSettingsOpensTheWindow) {
  launch();
  // The token goes up with a flash. It is read after launch() so that a flash at the start can't
  // count.
  const auto token = SnapControllerInternals(*delegate->shell().snap()).flashToken;
  delegate->perform(AppCommand::simple(AppCommand::Case::showZones));
  EXPECT_GT(SnapControllerInternals(*delegate->shell().snap()).flashToken, token);
  delegate->perform(AppCommand::simple(AppCommand::Case::settings));
  EXPECT_EQ(frontEnd.calls.back(), "settings");
  EXPECT_EQ(desktop.beeps(), 0);
}

TEST_F(DispatchTest, FlagsActInTheirOrderAndTheMenuWaitsHalfASecond) {
  launch({"tilewick", "--open-menu", "--open-debug", "--light", "--open-settings"});
  // The flags act in a fixed order, settings, debug, light, and not in the order typed, where
  // settings came last. The menu was typed first but isn't among the calls yet.
  EXPECT_EQ(frontEnd.calls, (std::vector<std::string>{"statusItem", "settings", "debug", "light"}));
  pass(0.4);
  EXPECT_EQ(frontEnd.calls.back(), "light");
  pass(0.2);
  EXPECT_EQ(frontEnd.calls.back(), "menu");
}

TEST_F(DispatchTest, OpenEditorTakesOnlyADecimalNumberAfterIt) {
  struct Case {
    std::vector<std::string> args;
    bool opens;
  };
  // A sign is accepted, so +0 is display 0. The number must fill the whole argument, which rules
  // out 1a and 0.5, and must name an existing display, which rules out 5 and -1. The last value is
  // beyond 64 bits and has to be refused like the other bad numbers, not wrapped round to a valid
  // index.
  const Case cases[] = {
      {{"tilewick", "--open-editor", "1"}, true},
      {{"tilewick", "--open-editor", "+0"}, true},
      {{"tilewick", "--open-editor"}, false},
      {{"tilewick", "--open-editor", "1a"}, false},
      {{"tilewick", "--open-editor", "0.5"}, false},
      {{"tilewick", "--open-editor", "5"}, false},
      {{"tilewick", "--open-editor", "-1"}, false},
      {{"tilewick", "--open-editor", "99999999999999999999"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    delegate.reset();
    // Clears the recorded opening, or a row that must not open would see the one from an earlier
    // row.
    frontEnd.editor.reset();
    launch(c.args);
    EXPECT_EQ(frontEnd.editor.has_value(), c.opens);
  }
}

TEST_F(DispatchTest, ListWindowsLogsADryRunAndStoresNothing) {
  addWindow(kEditorPid, quire::Rect(0, 0, 400, 300), 1);
  addWindow(kEditorPid, quire::Rect(400, 0, 400, 300), 2);
  addWindow(kTermPid, quire::Rect(0, 400, 400, 300), 3);
  launch({"tilewick", "--list-windows"});
  EXPECT_EQ(lines("Dry run"), std::vector<std::string>{"Dry run: 3 windows: Editor \u00D72, Terminal \u00D71"});
  EXPECT_TRUE(delegate->shell().store().config().workspaces.empty());
}

}  // namespace
}  // namespace tilewick

namespace tilewick {
namespace {

using quire::AppCommand;
using MeetingTest = ShellFixture;

TEST_F(MeetingTest, WithoutAMeetingWorkspaceTheCommandExplainsItselfAndChangesNothing) {
  launch();
  delegate->perform(AppCommand::meetingCommand(AppCommand::Meeting::start));
  EXPECT_EQ(frontEnd.calls.back(), "alert Meeting mode isn't set up");
  EXPECT_FALSE(delegate->shell().meeting()->inMeeting());
  EXPECT_EQ(desktop.beeps(), 0);
}

TEST_F(MeetingTest, StartEndAndToggleFollowTheMeetingState) {
  auto config = standardConfig();
  quire::Workspace calls;
  // The workspace is called Calls and the setting says calls: the lookup ignores case, or start
  // would bring up the alert and leave the state false.
  calls.name = "Calls";
  config.workspaces.push_back(calls);
  config.settings.meetingWorkspace = "calls";
  writeConfig(config);
  launch();
  auto& meeting = *delegate->shell().meeting();
  struct Step {
    AppCommand::Meeting action;
    bool inMeetingAfter;
  };
  // Ending without a meeting and starting twice must both leave the state alone; toggle flips it
  // either way.
  const Step steps[] = {{AppCommand::Meeting::end, false},    {AppCommand::Meeting::start, true},
                        {AppCommand::Meeting::start, true},   {AppCommand::Meeting::toggle, false},
                        {AppCommand::Meeting::toggle, true},  {AppCommand::Meeting::end, false}};
  for (const auto& step : steps) {
    delegate->perform(AppCommand::meetingCommand(step.action));
    runAll();
    EXPECT_EQ(meeting.inMeeting(), step.inMeetingAfter) << AppCommand::rawValue(step.action);
  }
  EXPECT_EQ(frontEnd.calls, std::vector<std::string>{"statusItem"});  // no alert
}

}  // namespace
}  // namespace tilewick

namespace tilewick {
namespace {

using DebugWindowTest = ShellFixture;

TEST_F(DebugWindowTest, ThePlacementOrderLivesInTheSnapControllerAndIsLogged) {
  trust.trusted = false;
  launch({"tilewick", "--open-debug"});
  delegate->presentDebug();
  ASSERT_TRUE(frontEnd.debugModel);
  // A copy, used again after the delegate is destroyed, so its functions have to cope with missing
  // services and with a missing delegate.
  auto model = *frontEnd.debugModel;
  // Before the services: only logged, and the default answers.
  model.setStrategy(PlacementStrategy::moveThenResize);
  EXPECT_EQ(model.getStrategy(), PlacementStrategy::sizeMoveSize);
  trust.trusted = true;
  pass(1);
  model.setStrategy(PlacementStrategy::moveThenResize);
  EXPECT_EQ(delegate->shell().snap()->strategy(), PlacementStrategy::moveThenResize);
  EXPECT_EQ(model.getStrategy(), PlacementStrategy::moveThenResize);
  // Two equal lines, one per call: the choice made before the services ran was logged too, though
  // it took no effect and had to be made again.
  EXPECT_EQ(lines("Placement order set to"),
            (std::vector<std::string>{"Placement order set to move \u2192 resize", "Placement order set to move \u2192 resize"}));
  delegate->shell().metrics().highlightUpdates = 4;
  model.resetStats();
  EXPECT_EQ(delegate->shell().metrics().highlightUpdates, 0);
  delegate.reset();
  // With the delegate gone the model falls back to the default, not to the moveThenResize set
  // last.
  EXPECT_EQ(model.getStrategy(), PlacementStrategy::sizeMoveSize);
  model.resetStats();  // nothing once the delegate is gone
}

}  // namespace
}  // namespace tilewick
