// App rules and new-window observers.
#include "app/services/automation.hpp"

#include "tests/services/automation_fixture.hpp"

namespace tilewick::testing {
namespace {

using quire::AppRule;
using quire::Rect;

const Rect kStart(100, 100, 400, 300);

TEST_F(AutomationTest, FirstWindowRulePlacesOnlyTheFirstWindowOfEachProcess) {
  config.rules = {rule(kEditorId, "Editor", {1}, AppRule::Trigger::firstWindow)};
  start();
  ASSERT_EQ(automation->observers.size(), 1u);
  ASSERT_TRUE(automation->observers.count(kEditor));

  WindowHandle first = openWindow(kEditor, kStart);
  WindowHandle second = openWindow(kEditor, kStart);
  WindowHandle third = openWindow(kEditor, kStart);
  pass(1);
  EXPECT_EQ(frameOf(first), kRightHalf);
  EXPECT_EQ(frameOf(second), kStart);
  EXPECT_EQ(frameOf(third), kStart);
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(moves[0].group, "App Rule");
  EXPECT_EQ(automation->firstWindowPlaced, std::set<Pid>{kEditor});

  // A new process of the same application places its first window again.
  desktop.quitApp(kEditor);
  EXPECT_TRUE(automation->observers.empty());
  EXPECT_TRUE(automation->firstWindowPlaced.empty());
  WindowHandle fresh = launchOne(11, kEditorId, "Editor");
  ASSERT_TRUE(automation->observers.count(11));
  WindowHandle later = openWindow(11, kStart);
  pass(1);
  EXPECT_EQ(frameOf(fresh), kRightHalf);
  EXPECT_EQ(frameOf(later), kStart);
}

// A process becomes known with the windows it maps at once: the first of them
// is the first window a rule sees, and each reaches the rule once.
TEST_F(AutomationTest, ALaunchedProcessesFirstWindowsFollowItsRule) {
  struct Case {
    AppRule::Trigger trigger;
    std::vector<Rect> expected;  // the three launch windows, then one opened later
  };
  for (const Case& c : {Case{AppRule::Trigger::firstWindow, {kRightHalf, kStart, kStart, kStart}},
                        Case{AppRule::Trigger::everyWindow, {kRightHalf, kRightHalf, kRightHalf, kRightHalf}}}) {
    SCOPED_TRACE(static_cast<int>(c.trigger));
    config.rules = {rule(kEditorId, "Editor", {1}, c.trigger)};
    start();
    auto handles = launch(11, kEditorId, "Editor", {"One", "Two", "Three"});
    handles.push_back(openWindow(11, kStart));
    // Notices that come again find nothing left to deliver.
    automation->appLaunched(*desktop.applications().byPid(11));
    automation->appIdentified(*desktop.applications().byPid(11));
    pass(1);
    for (size_t i = 0; i < handles.size(); ++i) EXPECT_EQ(frameOf(handles[i]), c.expected[i]) << i;
    EXPECT_EQ(moves.size(), c.trigger == AppRule::Trigger::firstWindow ? 1u : 4u);
    desktop.quitApp(11);
    moves.clear();
    automation.reset();
  }
}

// The name may be set after the window maps: the rule is matched when it
// arrives, never against a process without one.
TEST_F(AutomationTest, ANameThatArrivesAfterTheWindowIsMatchedThen) {
  config.rules = {rule(kEditorId, "Editor", {1}, AppRule::Trigger::firstWindow)};
  start();
  WindowHandle first = launchOne(11, "", "", "Untitled");
  WindowHandle unnamed = launchOne(12, "", "", "Other");
  pass(1);
  EXPECT_EQ(frameOf(first), kStart);
  EXPECT_FALSE(automation->observers.count(11));

  identify(11, kEditorId, "Editor");
  EXPECT_TRUE(automation->observers.count(11));
  WindowHandle second = openWindow(11, kStart);
  pass(1);
  EXPECT_EQ(frameOf(first), kRightHalf);
  EXPECT_EQ(frameOf(second), kStart);
  EXPECT_EQ(frameOf(unnamed), kStart);
  EXPECT_EQ(moves.size(), 1u);
}

TEST_F(AutomationTest, EveryWindowRulePlacesEachNewWindow) {
  config.rules = {rule(kEditorId, "Editor", {0}, AppRule::Trigger::everyWindow)};
  start();
  WindowHandle a = openWindow(kEditor, kStart);
  WindowHandle b = openWindow(kEditor, Rect(300, 200, 500, 400));
  WindowHandle other = openWindow(kViewer, kStart);  // no rule, not observed
  pass(1);
  EXPECT_EQ(frameOf(a), kLeftHalf);
  EXPECT_EQ(frameOf(b), kLeftHalf);
  EXPECT_EQ(frameOf(other), kStart);
  // The rule's target is a place request on the snapping engine's placement path.
  ASSERT_EQ(moves.size(), 2u);
  EXPECT_EQ(moves[1].before, Rect(300, 200, 500, 400));
}

TEST_F(AutomationTest, RuleWhoseZonesAreGoneLeavesWindowsAlone) {
  // Logged once per new window, or once per process for a first-window rule.
  const std::string line = "Rule for Editor: zones 6+8 isn't in the current layout; left alone";
  struct Case {
    AppRule::Trigger trigger;
    size_t lines;
  };
  for (Case c : {Case{AppRule::Trigger::firstWindow, 1}, Case{AppRule::Trigger::everyWindow, 3}}) {
    SCOPED_TRACE(static_cast<int>(c.trigger));
    config.rules = {rule(kEditorId, "Editor", {5, 7}, c.trigger)};
    start();
    const size_t before = countLog(line);
    std::vector<WindowHandle> handles;
    for (int i = 0; i < 3; ++i) handles.push_back(openWindow(kEditor, kStart));
    pass(1);
    for (WindowHandle h : handles) EXPECT_EQ(frameOf(h), kStart);
    EXPECT_EQ(countLog(line) - before, c.lines);
    EXPECT_TRUE(moves.empty());
    automation.reset();
  }
}

TEST_F(AutomationTest, ObserverThatKeepsFailingIsTriedNineTimesThenLogged) {
  desktop.failObservers(kEditor, true);
  config.rules = {rule(kEditorId, "Editor", {1}, AppRule::Trigger::everyWindow)};
  start();
  pass(10);
  EXPECT_EQ(countCalls("observe pid 10"), 9u);
  EXPECT_EQ(logTexts(true), std::vector<std::string>{"Couldn't watch pid 10 for new windows after 9 tries"});
  EXPECT_EQ(automation->observeAttempts.at(kEditor), 9);
  EXPECT_EQ(scheduler.pending(), 0u);

  // The count stays: the next failure logs at once and is not retried.
  automation->appLaunched(*desktop.applications().byPid(kEditor));
  pass(2);
  EXPECT_EQ(countCalls("observe pid 10"), 10u);
  EXPECT_EQ(logTexts(true).back(), "Couldn't watch pid 10 for new windows after 10 tries");

  // Success clears the count.
  desktop.failObservers(kEditor, false);
  automation->appLaunched(*desktop.applications().byPid(kEditor));
  runAll();
  EXPECT_TRUE(automation->observers.count(kEditor));
  EXPECT_FALSE(automation->observeAttempts.count(kEditor));
}

TEST_F(AutomationTest, RetryIsSkippedWhenTheProcessNoLongerWantsAnObserver) {
  desktop.failObservers(kEditor, true);
  config.rules = {rule(kEditorId, "Editor", {1}, AppRule::Trigger::everyWindow)};
  start();
  EXPECT_EQ(countCalls("observe pid 10"), 1u);
  automation->config.rules.clear();  // the rule went away before the retry
  pass(2);
  EXPECT_EQ(countCalls("observe pid 10"), 1u);
  EXPECT_TRUE(logTexts(true).empty());
}

TEST_F(AutomationTest, DuplicateObserverRequestsKeepOneObserver) {
  config.rules = {rule(kEditorId, "Editor", {1}, AppRule::Trigger::everyWindow)};
  start();
  ASSERT_EQ(desktop.observerCount(), 1u);
  // A launch notice and a refresh both ask again while one is stored.
  automation->appLaunched(*desktop.applications().byPid(kEditor));
  automation->refreshObservers();
  runAll();
  EXPECT_EQ(desktop.observerCount(), 1u);
  EXPECT_EQ(automation->observers.size(), 1u);
  EXPECT_EQ(countCalls("observe pid 10"), 2u);
  EXPECT_EQ(countCalls("removeObserver 2"), 1u);
}

TEST_F(AutomationTest, ObservedSetFollowsTheConfigurationOnlyAfterARefresh) {
  start();
  EXPECT_TRUE(automation->observers.empty());
  automation->config.rules = {rule(kViewerId, "Viewer", {0}, AppRule::Trigger::everyWindow)};
  WindowHandle early = openWindow(kViewer, Rect(100, 100, 400, 300));
  pass(1);
  EXPECT_EQ(frameOf(early), Rect(100, 100, 400, 300));  // not observed yet

  automation->refreshObservers();
  runAll();
  EXPECT_EQ(automation->observers.size(), 1u);
  WindowHandle later = openWindow(kViewer, Rect(100, 100, 400, 300));
  pass(1);
  EXPECT_EQ(frameOf(later), kLeftHalf);

  automation->config.rules.clear();
  automation->refreshObservers();
  EXPECT_TRUE(automation->observers.empty());
  EXPECT_EQ(desktop.observerCount(), 0u);
}

TEST_F(AutomationTest, ObserverAnsweredAfterTheProcessQuitIsDiscarded) {
  config.rules = {rule(kEditorId, "Editor", {1}, AppRule::Trigger::everyWindow)};
  start();
  desktop.quitApp(kEditor);
  automation->appLaunched(RunningApp{kEditor, kEditorId, "Editor", true, false});
  runAll();
  EXPECT_TRUE(automation->observers.empty());
  EXPECT_EQ(desktop.observerCount(), 0u);
}

TEST_F(AutomationTest, ApplyRulesNowPlacesCapturedWindows) {
  struct Case {
    AppRule::Trigger trigger;
    std::vector<Rect> expected;  // the editor's two windows, front one first
  };
  const Rect a(100, 100, 400, 300), b(200, 150, 400, 300);
  for (const Case& c : {Case{AppRule::Trigger::firstWindow, {kRightHalf, b}},
                        Case{AppRule::Trigger::everyWindow, {kRightHalf, kRightHalf}}}) {
    SCOPED_TRACE(static_cast<int>(c.trigger));
    config.rules = {rule(kEditorId, "Editor", {1}, c.trigger)};
    start();
    WindowHandle second = addWindow(kEditor, b);
    WindowHandle first = addWindow(kEditor, a);  // in front: captured first
    WindowHandle viewer = addWindow(kViewer, a);
    automation->applyRulesToRunningApps();
    runAll();
    EXPECT_EQ(frameOf(first), c.expected[0]);
    EXPECT_EQ(frameOf(second), c.expected[1]);
    EXPECT_EQ(frameOf(viewer), a);
    EXPECT_TRUE(automation->firstWindowPlaced.empty());
    for (WindowHandle h : {first, second, viewer}) desktop.removeWindow(h);
    automation.reset();
  }
}

TEST_F(AutomationTest, ApplyRulesNowWithoutRulesCapturesNothing) {
  start();
  addWindow(kEditor, Rect(100, 100, 400, 300));
  desktop.clearCalls();
  automation->applyRulesToRunningApps();
  runAll();
  EXPECT_TRUE(desktop.callTexts().empty());
}

TEST_F(AutomationTest, NothingHappensOnceTheServiceOrTheEngineIsGone) {
  config.rules = {rule(kEditorId, "Editor", {1}, AppRule::Trigger::everyWindow)};
  start();
  WindowHandle w = openWindow(kEditor, Rect(100, 100, 400, 300));
  controller.reset();  // the engine goes first: nothing is placed
  pass(1);
  EXPECT_EQ(frameOf(w), Rect(100, 100, 400, 300));

  WindowHandle v = openWindow(kEditor, Rect(100, 100, 400, 300));
  automation->applyRulesToRunningApps();
  automation.reset();  // answers and timers still queued find it gone
  pass(1);
  EXPECT_EQ(frameOf(v), Rect(100, 100, 400, 300));
  EXPECT_EQ(desktop.observerCount(), 0u);
}

}  // namespace
}  // namespace tilewick::testing
