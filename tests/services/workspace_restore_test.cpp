// Workspaces: capture, restore and the launches of missing applications.
#include <algorithm>

#include "app/services/automation.hpp"
#include "tests/services/automation_fixture.hpp"

namespace tilewick::testing {
namespace {

using quire::AppRule;
using quire::Rect;
using quire::Workspace;

// The launch test adds its case index to this pid, so it uses 30 to 34.
constexpr Pid kHidden = 30;
constexpr const char* kChatId = "org.example.chat";
// Matches none of the places the tests restore to, so a window still at this frame has not been
// moved.
const Rect kStart(100, 100, 400, 300);

// The id doubles as the application's name. The rect holds fractions of the display, not points.
Workspace::Entry entry(const std::string& appId, const std::string& title, Rect rect,
                       const std::string& displayKey = "display-1") {
  return Workspace::Entry{appId, appId, title, displayKey, rect};
}

// Each call makes a new id, but the name is always "Work", which the expected log lines rely on.
Workspace workspace(std::vector<Workspace::Entry> entries, bool launch = false) {
  return Workspace{quire::Uuid::random(), "Work", std::move(entries), launch};
}

const Rect kLeftFraction(0, 0, 0.5, 1);
// On the 1440 × 900 display this becomes x 720, width 720 and the full height.
const Rect kRightFraction(0.5, 0, 0.5, 1);

class WorkspaceTest : public AutomationTest {
 protected:
  std::string lastLog() { return logTexts().back(); }
  // Placements log after the restore's own line.
  std::string restoreLog() {
    auto lines = logTexts();
    // Searches from the newest line back, so a test that restores several times gets its latest
    // result. Without such a line the answer is empty, which fails the comparison.
    for (auto it = lines.rbegin(); it != lines.rend(); ++it)
      if (it->rfind("Restored workspace", 0) == 0) return *it;
    return {};
  }
  std::vector<std::string> summaryParts() {
    std::vector<std::string> parts;
    // The records come in no fixed order, so the parts are sorted before they are compared. "2 for
    // a, 1 for b" is cut at index 7, goes on at 9 and ends as "1 for b", "2 for a". For the last
    // part comma is npos, and substr then takes all that remains.
    std::string s = automation->pendingSummary();
    for (size_t at = 0;;) {
      size_t comma = s.find(", ", at);
      parts.push_back(s.substr(at, comma - at));
      if (comma == std::string::npos) break;
      at = comma + 2;
    }
    std::sort(parts.begin(), parts.end());
    return parts;
  }
};

TEST_F(WorkspaceTest, CaptureSavesVisibleWindowsAsFractionsOfTheirDisplay) {
  sim::SimApp hidden;
  hidden.pid = kHidden;
  hidden.appId = kChatId;
  hidden.hidden = true;
  desktop.addApp(hidden);
  start();
  // The first three windows must not be captured: one belongs to kOwn, one to a hidden application
  // and one is minimised. That leaves three of the six.
  addWindow(kOwn, kStart, "Own panel");
  addWindow(kHidden, kStart, "Hidden chat");
  addWindow(kEditor, kStart, "Minimised", true);
  addWindow(kViewer, Rect(1440, -180, 960, 540), "Photo");  // top left quarter of the second display
  addWindow(kEditor, Rect(0, 0, 720, 450), "Notes");
  addWindow(kEditor, Rect(-5000, -5000, 100, 100), "Far away");  // nearest display: the first

  std::optional<Workspace> made;
  // The answer comes through the callback while runAll() runs, so made is still empty right after
  // this call.
  automation->captureWorkspace("Desk", [&](Workspace w) { made = std::move(w); });
  runAll();
  ASSERT_TRUE(made);
  EXPECT_EQ(made->name, "Desk");
  EXPECT_FALSE(made->launchMissingApps);
  ASSERT_EQ(made->entries.size(), 3u);
  // Entries run from the window added last to the one added first.
  EXPECT_EQ(made->entries[0].title, "Far away");
  EXPECT_EQ(made->entries[0].displayKey, "display-1");
  EXPECT_EQ(made->entries[1], (Workspace::Entry{kEditorId, "Editor", "Notes", "display-1", Rect(0, 0, 0.5, 0.5)}));
  // The window starts at the display's own corner (1440, -180), so its origin becomes 0, 0. Its
  // size is 960 / 1920 and 540 / 1080, both 0.5.
  EXPECT_EQ(made->entries[2], (Workspace::Entry{kViewerId, "Viewer", "Photo", "display-2", Rect(0, 0, 0.5, 0.5)}));
  EXPECT_EQ(lastLog(), "Captured workspace Desk: 3 windows");
}

TEST_F(WorkspaceTest, CaptureEdges) {
  start();
  std::optional<Workspace> made;
  automation->captureWorkspace("Empty", [&](Workspace w) { made = std::move(w); });
  runAll();
  ASSERT_TRUE(made);
  EXPECT_TRUE(made->entries.empty());
  EXPECT_EQ(lastLog(), "Captured workspace Empty: 0 windows");

  // Without displays windows are left out.
  addWindow(kEditor, kStart, "Notes");
  desktop.setScreens({});
  // The controller has to rebuild its screens after the desktop's list changes; the test does this
  // by hand.
  controller->rebuildScreens();
  // Cleared so that the result of the first capture can't satisfy the checks below.
  made.reset();
  automation->captureWorkspace("Dark", [&](Workspace w) { made = std::move(w); });
  runAll();
  ASSERT_TRUE(made);
  EXPECT_TRUE(made->entries.empty());

  // The completion is never called once the engine or automation is gone.
  bool called = false;
  automation->captureWorkspace("Late", [&](Workspace) { called = true; });
  // Destroyed between the request and runAll(), the moment when the answer is still outstanding.
  // The second half does the same with automation.
  controller.reset();
  runAll();
  start();
  automation->captureWorkspace("Later", [&](Workspace) { called = true; });
  automation.reset();
  runAll();
  EXPECT_FALSE(called);
}

TEST_F(WorkspaceTest, RestorePairsSavedWindowsWithLiveOnesByTitle) {
  start();
  WindowHandle b = addWindow(kEditor, kStart, "B");
  WindowHandle c = addWindow(kEditor, kStart, "C");
  // Exact titles are paired first. "A" is listed first but must not take window B, which belongs
  // to the second entry; it gets C, the one left over, so both entries are placed.
  automation->restoreWorkspace(workspace({entry(kEditorId, "A", kLeftFraction), entry(kEditorId, "B", kRightFraction)}));
  runAll();
  EXPECT_EQ(frameOf(b), kRightHalf);
  EXPECT_EQ(frameOf(c), kLeftHalf);
  EXPECT_EQ(restoreLog(), "Restored workspace Work: placed 2, launching 0 app(s), 0 window(s) not found");
  ASSERT_EQ(moves.size(), 2u);
  EXPECT_EQ(moves[0].group, "Workspace");
  // The editor is already running, so no entry waits for a launch.
  EXPECT_TRUE(automation->pending.empty());
}

TEST_F(WorkspaceTest, RestoreCountsWhatItCouldNotPair) {
  struct Live {
    std::string title;
    bool minimized = false;
  };
  struct Case {
    const char* name;
    std::vector<std::string> saved;
    std::vector<Live> live;
    const char* log;
  };
  // Without a matching title an entry still takes any free window, so "A", "B", "C" against "Z"
  // place one and miss two. A minimised window doesn't pair even when its title matches, and
  // surplus live windows are not counted.
  const std::vector<Case> cases = {
      {"fewer live windows", {"A", "B", "C"}, {{"Z"}}, "placed 1, launching 0 app(s), 2 window(s) not found"},
      {"minimised is not captured", {"A"}, {{"A", true}}, "placed 0, launching 0 app(s), 1 window(s) not found"},
      {"surplus live windows stay", {"A"}, {{"X"}, {"A"}}, "placed 1, launching 0 app(s), 0 window(s) not found"},
      {"no live window", {"A", "B"}, {}, "placed 0, launching 0 app(s), 2 window(s) not found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    start();
    std::vector<WindowHandle> handles;
    for (const Live& l : c.live) handles.push_back(addWindow(kEditor, kStart, l.title, l.minimized));
    std::vector<Workspace::Entry> entries;
    for (const auto& t : c.saved) entries.push_back(entry(kEditorId, t, kLeftFraction));
    automation->restoreWorkspace(workspace(entries));
    runAll();
    EXPECT_EQ(restoreLog(), std::string("Restored workspace Work: ") + c.log);
    // The windows go away before the next case, whose counts would otherwise include them.
    for (WindowHandle h : handles) desktop.removeWindow(h);
    automation.reset();
  }
}

TEST_F(WorkspaceTest, RestoreTargetsTheSavedDisplayElseTheFirst) {
  start();
  WindowHandle onSecond = addWindow(kEditor, kStart, "Second");
  WindowHandle unplugged = addWindow(kEditor, kStart, "Unplugged");
  automation->restoreWorkspace(workspace({entry(kEditorId, "Second", Rect(0, 0, 0.5, 0.5), "display-2"),
                                          entry(kEditorId, "Unplugged", kRightFraction, "display-9")}));
  runAll();
  // The fractions apply to the second display's own frame: 0.5 × 1920 = 960 and 0.5 × 1080 = 540,
  // starting at (1440, -180).
  EXPECT_EQ(frameOf(onSecond), Rect(1440, -180, 960, 540));
  EXPECT_EQ(frameOf(unplugged), kRightHalf);

  // Without displays nothing is placed and the pairs count nowhere.
  desktop.setScreens({});
  controller->rebuildScreens();
  automation->restoreWorkspace(workspace({entry(kEditorId, "Second", kLeftFraction)}));
  runAll();
  EXPECT_EQ(restoreLog(), "Restored workspace Work: placed 0, launching 0 app(s), 0 window(s) not found");
}

TEST_F(WorkspaceTest, MissingApplicationsAreLaunchedOnlyWhenAskedAndKnown) {
  struct Case {
    const char* name;
    bool launchMissing;
    bool installed;
    bool runningHidden;
    bool opens;
  };
  const std::vector<Case> cases = {
      {"launched", true, true, false, true},
      {"workspace does not launch", false, true, false, false},
      {"no application for the id", true, false, false, false},
      {"a hidden app is not running", true, true, true, true},
      {"hidden and not launched", false, true, true, false},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    // Each case has its own id, location and pid. Opens recorded and applications installed by
    // earlier cases therefore can't change its counts.
    const std::string id = kChatId + std::to_string(i);
    const std::string location = "/usr/share/applications/" + id + ".desktop";
    if (c.installed) desktop.installApp(id, location);
    sim::SimApp hidden;
    hidden.pid = kHidden + static_cast<Pid>(i);
    hidden.appId = id;
    hidden.hidden = true;
    // The application is known to the desktop in each case but runs only in two of them, and then
    // it is hidden.
    hidden.running = c.runningHidden;
    desktop.addApp(hidden);
    start();
    WindowHandle notes = addWindow(kEditor, kStart, "Notes");
    // The editor's entry is placed whatever happens to the other application. The two entries of
    // the missing application lead to one launch and wait together; if nothing is launched, both
    // count as not found.
    automation->restoreWorkspace(workspace(
        {entry(kEditorId, "Notes", kLeftFraction), entry(id, "Inbox", kLeftFraction), entry(id, "", kRightFraction)},
        c.launchMissing));
    runAll();
    EXPECT_EQ(countCalls("open " + location), c.opens ? 1u : 0u);
    EXPECT_EQ(automation->pendingSummary(), c.opens ? "2 for " + id : "none");
    EXPECT_EQ(restoreLog(), c.opens ? "Restored workspace Work: placed 1, launching 1 app(s), 0 window(s) not found"
                                    : "Restored workspace Work: placed 1, launching 0 app(s), 2 window(s) not found");
    if (c.opens) {
      EXPECT_EQ(automation->pending.at(id).workspace, "Work");
      // The time limit counts from the restore, and no pass() lies between the two.
      EXPECT_EQ(automation->pending.at(id).expires, clock.now() + std::chrono::seconds(45));
    }
    desktop.removeWindow(notes);
    automation.reset();
  }
}

TEST_F(WorkspaceTest, AFailedLaunchIsLoggedAndThePendingRecordStays) {
  desktop.installApp(kChatId, "/apps/chat.desktop");
  desktop.failOpening("/apps/chat.desktop", "gio exited with status 2");
  start();
  automation->restoreWorkspace(workspace({entry(kChatId, "Inbox", kLeftFraction)}, true));
  runAll();
  // The restore has already recorded the entries when the opening fails, and the failure doesn't
  // take them back.
  EXPECT_EQ(logTexts(true), std::vector<std::string>{"Couldn't launch org.example.chat: gio exited with status 2"});
  EXPECT_EQ(automation->pendingSummary(), "1 for org.example.chat");
  // Dropped only once a refresh finds it expired.
  pass(44);
  automation->refreshObservers();
  EXPECT_EQ(automation->pendingSummary(), "1 for org.example.chat");
  // 44 + 2 = 46 seconds, past the limit of 45. The refresh at 44 seconds had to keep the record.
  pass(2);
  automation->refreshObservers();
  EXPECT_EQ(automation->pendingSummary(), "none");
}

TEST_F(WorkspaceTest, RestoringAgainReplacesThePendingRecordAndOpensAgain) {
  desktop.installApp(kChatId, "/apps/chat.desktop");
  desktop.installApp("org.example.mail", "/apps/mail.desktop");
  start();
  const Workspace w = workspace({entry(kChatId, "Inbox", kLeftFraction), entry(kChatId, "Log", kRightFraction),
                                 entry("org.example.mail", "", kLeftFraction)},
                                true);
  automation->restoreWorkspace(w);
  runAll();
  EXPECT_EQ(summaryParts(), (std::vector<std::string>{"1 for org.example.mail", "2 for org.example.chat"}));
  // With one entry left, the two found after the second restore show that the record was replaced:
  // adding to it would give three, keeping it one.
  automation->pending.at(kChatId).entries.pop_back();  // one entry used meanwhile
  // Sets the two time limits apart. The old record would expire 35 seconds from here, the new one
  // 45.
  pass(10);
  automation->restoreWorkspace(w);
  runAll();
  // A record that is still waiting doesn't hold back a second launch.
  EXPECT_EQ(countCalls("open /apps/chat.desktop"), 2u);
  EXPECT_EQ(automation->pending.at(kChatId).entries.size(), 2u);
  EXPECT_EQ(automation->pending.at(kChatId).expires, clock.now() + std::chrono::seconds(45));
}

// A launched application's windows take the saved entries, title match first,
// then follow its app rule.
TEST_F(WorkspaceTest, LaunchedApplicationWindowsTakeTheirSavedPlaces) {
  desktop.installApp(kChatId, "/apps/chat.desktop");
  // The rule sends windows to zone 0, the left half. Neither saved entry uses that place, so the
  // final frame tells whether an entry or the rule placed a window.
  config.rules = {rule(kChatId, "Chat", {0}, AppRule::Trigger::everyWindow)};
  start();
  automation->restoreWorkspace(workspace(
      {entry(kChatId, "Inbox", Rect(0, 0, 0.5, 0.5)), entry(kChatId, "Compose", kRightFraction)}, true));
  runAll();
  EXPECT_TRUE(automation->observers.empty());  // the restore does not refresh

  // "Compose" is the second entry but its window opens first. The title decides, so it gets the
  // right half and the "Inbox" entry keeps waiting.
  WindowHandle compose = launchOne(40, kChatId, "Chat", "Compose");
  ASSERT_TRUE(automation->observers.count(40));
  pass(1);
  EXPECT_EQ(frameOf(compose), kRightHalf);
  EXPECT_EQ(automation->pendingSummary(), "1 for org.example.chat");
  // No title matches here, so the window takes the one entry that is left, the top left quarter.
  WindowHandle untitled = openWindow(40, kStart, "");
  pass(1);
  EXPECT_EQ(frameOf(untitled), Rect(0, 0, 720, 450));
  EXPECT_EQ(automation->pendingSummary(), "none");
  EXPECT_TRUE(automation->observers.count(40));  // the rule keeps it observed
  // The title matches a saved entry, but the untitled window has used that entry up, so the rule
  // places this one.
  WindowHandle third = openWindow(40, kStart, "Inbox");
  pass(1);
  EXPECT_EQ(frameOf(third), kLeftHalf);
  ASSERT_EQ(moves.size(), 3u);
  EXPECT_EQ(moves[0].group, "Workspace");
  EXPECT_EQ(moves[2].group, "App Rule");
}

// Launched by the restore, the application names its window only after it maps.
TEST_F(WorkspaceTest, ALaunchedApplicationNamedLateTakesItsSavedPlace) {
  desktop.installApp(kChatId, "/apps/chat.desktop");
  start();
  automation->restoreWorkspace(workspace({entry(kChatId, "Inbox", kRightFraction)}, true));
  runAll();
  // Without an application id the window can't be matched to the waiting record, so it stays where
  // it opened until identify() supplies the id.
  WindowHandle inbox = launchOne(40, "", "", "Inbox");
  pass(1);
  EXPECT_EQ(frameOf(inbox), kStart);
  identify(40, kChatId, "Chat");
  pass(1);
  EXPECT_EQ(frameOf(inbox), kRightHalf);
  EXPECT_EQ(automation->pendingSummary(), "none");
}

TEST_F(WorkspaceTest, AnExpiredRecordGivesWayToTheRule) {
  desktop.installApp(kChatId, "/apps/chat.desktop");
  // Zone 1 is the right half while the saved entry asks for the left, so the final frame shows
  // which of the two was followed.
  config.rules = {rule(kChatId, "Chat", {1}, AppRule::Trigger::firstWindow)};
  start();
  automation->restoreWorkspace(workspace({entry(kChatId, "Inbox", kLeftFraction)}, true));
  runAll();
  pass(46);
  WindowHandle late = launchOne(40, kChatId, {}, "Inbox");
  // The test doesn't call refreshObservers() itself: the launch is enough to drop the expired
  // record.
  EXPECT_EQ(automation->pendingSummary(), "none");
  pass(1);
  EXPECT_EQ(frameOf(late), kRightHalf);
}

TEST_F(WorkspaceTest, PendingEntryIsUsedUpWhenTheEngineIsGone) {
  desktop.installApp(kChatId, "/apps/chat.desktop");
  start();
  automation->restoreWorkspace(workspace({entry(kChatId, "Inbox", kLeftFraction)}, true));
  runAll();
  WindowHandle w = launchOne(40, kChatId, {}, "Inbox");
  // The engine goes after the window has appeared but before pass(1) lets the placement happen.
  // The entry is spent although the window never moves.
  controller.reset();
  pass(1);
  EXPECT_EQ(frameOf(w), kStart);
  EXPECT_EQ(automation->pendingSummary(), "none");
  // No entry is waiting and no rule applies, so nothing keeps the application observed.
  EXPECT_TRUE(automation->observers.empty());

  // A restore answered after the engine is gone does nothing at all.
  const size_t lines = logTexts().size();
  automation->restoreWorkspace(workspace({entry(kEditorId, "A", kLeftFraction)}));
  runAll();
  // Not even the summary line of the restore is logged.
  EXPECT_EQ(logTexts().size(), lines);
}

}  // namespace
}  // namespace tilewick::testing
