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
  sim::SimApp again;
  again.pid = 11;
  again.appId = kEditorId;
  again.name = "Editor";
  desktop.launchApp(again);
  runAll();
  ASSERT_TRUE(automation->observers.count(11));
  WindowHandle fresh = openWindow(11, kStart);
  WindowHandle later = openWindow(11, kStart);
  pass(1);
  EXPECT_EQ(frameOf(fresh), kRightHalf);
  EXPECT_EQ(frameOf(later), kStart);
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

}  // namespace
}  // namespace tilewick::testing
