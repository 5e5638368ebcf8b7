/*
 * Tests how the arranger records window positions, saves them and puts them back, with a simulated
 * desktop, fake time and an in-memory state file. A capture goes to its completion callback and,
 * if conditions are settled, into the history, newest first, and into the display memory, which is
 * written to the state file under the current display set. A display change waits for quiet,
 * adopts the new set and may restore what was remembered for it. Captures finish only when the
 * test runs the pending work, so many tests change something between the request and runAll().
 */
#include <gtest/gtest.h>

#include "core/json_support.hpp"
#include "tests/services/arranger_fixture.hpp"

namespace tilewick {
namespace {

using quire::Arrangement;
using quire::Rect;

constexpr Pid kEditor = 10;
constexpr Pid kViewer = 20;

// Starts with one editor window on the primary display and one viewer window on the external one.
class ArrangerCaptureTest : public ArrangerFixture {
 protected:
  void SetUp() override {
    desktop.addApp(kEditor, "org.example.editor", "Editor");
    desktop.addApp(kViewer, "org.example.viewer", "Viewer");
    editor = addWindow(kEditor, Rect(0, 0, 720, 900), 7, "notes.txt");
    viewer = addWindow(kViewer, Rect(1440, 0, 960, 540), 8, "photo");
  }
  // Starts past the launch capture, with history and the state file empty.
  void startQuietly() {
    start();
    // The launch capture comes about two seconds after the start, so this lets it happen before
    // its traces are cleared.
    pass(2.1);
    arranger->history.clear();
    arranger->memory = {};
    stateFile.writes.clear();
  }
  std::vector<std::string> historyLabels() {
    std::vector<std::string> out;
    for (const auto& a : arranger->history) out.push_back(a.label);
    return out;
  }

  WindowHandle editor, viewer;
};

TEST_F(ArrangerCaptureTest, StartReadsTheDisplayMemoryAndCapturesAtLaunch) {
  struct Case {
    const char* name;
    std::optional<std::string> file;
    size_t remembered;
  };
  const Case cases[] = {
      {"no file", std::nullopt, 0},
      {"empty memory", std::string(R"({"arrangements": {}})"), 0},
      {"malformed", std::string("{\"arrangements\": "), 0},
      {"one display set",
       std::string(R"({"arrangements":{"display-1":{"date":10,"displaySet":"display-1","entries":[],"label":"Snap"}}})"),
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The file is loaded at start, so the old arranger goes before the contents change.
    arranger.reset();
    stateFile.contents = c.file;
    start();
    EXPECT_EQ(arranger->displaySet, "display-1+display-2");
    EXPECT_EQ(arranger->memory.arrangements.size(), c.remembered);
  }

  // Goes on with the arranger of the last case. The capture is still due at 1.9 s and done at 2.1
  // s.
  arranger->history.clear();
  pass(1.9);
  EXPECT_TRUE(arranger->history.empty());
  pass(0.2);
  ASSERT_EQ(historyLabels(), std::vector<std::string>{"Launch"});
  // The malformed file or the old memory is replaced by the stored capture.
  const Arrangement& a = arranger->history[0];
  ASSERT_EQ(a.entries.size(), 2u);
  EXPECT_EQ(a.displaySet, "display-1+display-2");
  EXPECT_EQ(a.entries[0].entry.appId, "org.example.editor");
  EXPECT_EQ(a.entries[0].entry.appName, "Editor");
  EXPECT_EQ(a.entries[0].entry.title, "notes.txt");
  EXPECT_EQ(a.entries[0].entry.displayKey, "display-1");
  // Positions are kept as fractions of the display: 720 of 1440 points wide gives 0.5, and 900 of
  // 900 high gives 1.
  EXPECT_EQ(a.entries[0].entry.rect, Rect(0, 0, 0.5, 1));
  EXPECT_EQ(a.entries[0].windowID, 7u);
  EXPECT_EQ(a.entries[1].entry.displayKey, "display-2");
  // The external display's top lies 180 points above the primary display's.
  EXPECT_EQ(a.entries[1].entry.rect, Rect(0, 180.0 / 1080, 0.5, 0.5));
}

TEST_F(ArrangerCaptureTest, TheStateFileIsCompactWithSortedKeysAndReadsBack) {
  startQuietly();
  arranger->captureArrangement("Snap");
  runAll();
  ASSERT_EQ(stateFile.writes.size(), 1u);
  const std::string& bytes = stateFile.writes[0];
  // No line breaks and no space after a colon, neither of which occurs in the captured titles and
  // names.
  EXPECT_EQ(bytes.find('\n'), std::string::npos);
  EXPECT_EQ(bytes.find(": "), std::string::npos);
  // Finds the first use of each key, and these must come in alphabetical order.
  EXPECT_LT(bytes.find("\"date\""), bytes.find("\"displaySet\""));
  EXPECT_LT(bytes.find("\"displaySet\""), bytes.find("\"entries\""));
  auto decoded = quire::json::decode(bytes, [](const quire::json::Node& n) { return quire::DisplayMemory::decode(n); });
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded.value(), arranger->memory);
  EXPECT_EQ(arranger->rememberedArrangement(), arranger->history[0]);
  // The date counts seconds since 1 January 2001.
  EXPECT_NEAR(quire::Arrangement::dateOf(std::chrono::system_clock::from_time_t(978307200 + 42)), 42.0, 1e-6);
  // The fraction survives the way back: 42.5 becomes 42 seconds and 500 milliseconds.
  EXPECT_EQ(quire::Arrangement::timeOf(42.5), std::chrono::system_clock::from_time_t(978307200 + 42) + std::chrono::milliseconds(500));
}

TEST_F(ArrangerCaptureTest, AStateFileThatCannotBeReadIsNotWrittenOverUntilItCanBe) {
  arranger.reset();
  stateFile.contents =
      std::string(R"({"arrangements":{"display-9":{"date":10,"displaySet":"display-9","entries":[],"label":"Snap"}}})");
  // Set before the start, so the load at launch already fails.
  stateFile.readError = "Permission denied";
  startQuietly();
  arranger->captureArrangement("Snap");
  runAll();
  // Writing now would wipe out display-9, which the arranger has never been able to read.
  EXPECT_TRUE(stateFile.writes.empty());
  EXPECT_EQ(arranger->memory.arrangements.count("display-1+display-2"), 1u) << "kept in memory meanwhile";
  EXPECT_TRUE(logged("Display memory can't be read (Permission denied)", true));

  // Readable again: what the file holds joins the memory before it is written.
  stateFile.readError.reset();
  arranger->captureArrangement("Snap");
  runAll();
  ASSERT_EQ(stateFile.writes.size(), 1u);
  auto written = quire::json::decode(stateFile.writes[0],
                                     [](const quire::json::Node& n) { return quire::DisplayMemory::decode(n); });
  ASSERT_TRUE(written);
  // The set found in the file and the one captured meanwhile must both be in the result.
  EXPECT_EQ(written.value().arrangements.count("display-9"), 1u);
  EXPECT_EQ(written.value().arrangements.count("display-1+display-2"), 1u);
}

// Another writer's state.json (a sync client, a hand edit) since the last
// save is taken first; the capture goes on top of it, and a broken one is kept aside.
TEST_F(ArrangerCaptureTest, AStateFileChangedSinceTheLastSaveIsTakenBeforeTheCapture) {
  startQuietly();
  arranger->captureArrangement("Snap");
  runAll();
  ASSERT_EQ(stateFile.writes.size(), 1u);
  const std::string other =
      R"({"arrangements":{"display-9":{"date":10,"displaySet":"display-9","entries":[],"label":"Snap"}}})";
  // Replaces the file behind the arranger's back, as another program would.
  stateFile.contents = other;
  arranger->captureArrangement("Snap");
  runAll();
  ASSERT_EQ(stateFile.writes.size(), 2u);
  auto written = quire::json::decode(stateFile.writes[1],
                                     [](const quire::json::Node& n) { return quire::DisplayMemory::decode(n); });
  ASSERT_TRUE(written);
  EXPECT_EQ(written.value().arrangements.count("display-9"), 1u);
  EXPECT_EQ(written.value().arrangements.at("display-1+display-2"), arranger->history[0]);

  // This can't be merged, so it moves to a sibling file and the capture is then written as the
  // third save.
  stateFile.contents = "[broken";
  arranger->captureArrangement("Snap");
  runAll();
  ASSERT_EQ(stateFile.siblings.size(), 1u);
  EXPECT_EQ(stateFile.siblings.begin()->second, "[broken");
  EXPECT_EQ(stateFile.writes.size(), 3u);
}

TEST_F(ArrangerCaptureTest, MovesInARowLeadToOneCaptureAfterTheLast) {
  startQuietly();
  const WindowRef w = ref(editor, kEditor, 7);
  // The first rectangle is the new frame, the second the one the window came from.
  drop(w, Rect(720, 0, 720, 900), Rect(0, 0, 720, 900));
  pass(0.5);
  drop(w, Rect(0, 0, 720, 900), Rect(720, 0, 720, 900));
  pass(0.4);
  drop(w, Rect(720, 0, 720, 900), Rect(0, 0, 720, 900));
  // By now 2.3 s have passed since the first drop but only 1.4 s since the last. A wait that
  // didn't restart with each drop would have captured already.
  pass(1.4);
  EXPECT_TRUE(arranger->history.empty());
  pass(0.2);
  EXPECT_EQ(historyLabels(), std::vector<std::string>{"Snap"});
  // The last drop put the window at x 720 of 1440, hence 0.5.
  EXPECT_EQ(arranger->history[0].entries[0].entry.rect, Rect(0.5, 0, 0.5, 1));
  EXPECT_EQ(stateFile.writes.size(), 1u);
}

TEST_F(ArrangerCaptureTest, TheSameWindowsRefreshOnlyTheNewestHistoryDate) {
  startQuietly();
  arranger->captureArrangement("Snap");
  runAll();
  const double firstDate = arranger->history[0].date;
  clock.advanceSeconds(60);
  // A new title alone doesn't make it a different arrangement, so no second history item appears.
  desktop.edit(editor, [](sim::SimWindow& w) { w.title = "renamed.txt"; });
  arranger->captureArrangement("Periodic");
  runAll();
  ASSERT_EQ(historyLabels(), std::vector<std::string>{"Snap"});
  EXPECT_NEAR(arranger->history[0].date, firstDate + 60, 1e-3);
  // The history item keeps its old title and label; only its date moves.
  EXPECT_EQ(arranger->history[0].entries[0].entry.title, "notes.txt");
  // The display memory holds the newer capture with its own label, written again.
  EXPECT_EQ(arranger->memory.arrangements.at("display-1+display-2").label, "Periodic");
  EXPECT_EQ(arranger->memory.arrangements.at("display-1+display-2").entries[0].entry.title, "renamed.txt");
  EXPECT_EQ(stateFile.writes.size(), 2u);
}

TEST_F(ArrangerCaptureTest, HistoryKeepsTheTwelveNewest) {
  startQuietly();
  for (int i = 0; i < 13; ++i) {
    // Each round moves the window by 10 points, because an unchanged arrangement would only
    // refresh the newest item.
    desktop.edit(editor, [i](sim::SimWindow& w) { w.frame = Rect(10.0 * i, 0, 400, 300); });
    arranger->captureArrangement("Capture " + std::to_string(i));
    runAll();
  }
  ASSERT_EQ(arranger->history.size(), 12u);
  // Thirteen captures were made, numbered 0 to 12, and number 0 has dropped out.
  EXPECT_EQ(arranger->history.front().label, "Capture 12");
  EXPECT_EQ(arranger->history.back().label, "Capture 1");
}

// Captures taken while conditions are unsettled reach their completion but are not stored.
TEST_F(ArrangerCaptureTest, UnsettledCapturesAreHandedOnButNotStored) {
  struct Case {
    const char* name;
    std::function<void(ArrangerCaptureTest&)> before;
    bool stored;
  };
  // The wait after a screen change is still on at 5 s and over at 8.5 s. A restore begins such a
  // wait too, even one with no entries, and a capture without windows is never worth storing.
  const Case cases[] = {
      {"calm", [](ArrangerCaptureTest&) {}, true},
      {"5 s after a screen change",
       [](ArrangerCaptureTest& t) {
         t.arranger->scheduleDisplayCheck();
         t.clock.advanceSeconds(5);
       },
       false},
      {"8.5 s after a screen change",
       [](ArrangerCaptureTest& t) {
         t.arranger->scheduleDisplayCheck();
         t.clock.advanceSeconds(8.5);
       },
       true},
      {"during a restore",
       [](ArrangerCaptureTest& t) {
         t.arranger->restoreArrangement(Arrangement{}, "Arrangement");
         t.clock.advanceSeconds(3);
       },
       false},
      {"no windows", [](ArrangerCaptureTest& t) { t.desktop.quitApp(kEditor), t.desktop.quitApp(kViewer); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    arranger.reset();
    startQuietly();
    // Applied after the quiet start, so the launch capture isn't affected by it.
    c.before(*this);
    std::optional<Arrangement> handed;
    arranger->captureArrangement("Before meeting", [&](const Arrangement& a) { handed = a; });
    runAll();
    // The completion gets the arrangement in every case, including the ones that aren't stored.
    ASSERT_TRUE(handed);
    EXPECT_EQ(handed->label, "Before meeting");
    // History and state file go together: either both receive the capture or neither does.
    EXPECT_EQ(!arranger->history.empty(), c.stored);
    EXPECT_EQ(!stateFile.writes.empty(), c.stored);
  }
}

TEST_F(ArrangerCaptureTest, ACaptureOutlastedByADisplayChangeIsNotStored) {
  startQuietly();
  std::optional<Arrangement> handed;
  arranger->captureArrangement("Snap", [&](const Arrangement& a) { handed = a; });
  // The capture has been requested but not finished. It keeps the display set it began with, which
  // no longer matches, so storing it would mix up two sets.
  arranger->displaySet = "display-1";  // adopted while the windows were read
  runAll();
  ASSERT_TRUE(handed);
  EXPECT_EQ(handed->displaySet, "display-1+display-2");
  EXPECT_TRUE(arranger->history.empty());
}

TEST_F(ArrangerCaptureTest, AGoneArrangerDropsItsCaptureAndCompletion) {
  startQuietly();
  bool called = false;
  arranger->captureArrangement("Snap", [&](const Arrangement&) { called = true; });
  // Destroyed with the capture still under way. The work and timers left over must neither touch
  // the arranger nor call back.
  arranger.reset();
  runAll();
  pass(200);
  EXPECT_FALSE(called);
}

TEST_F(ArrangerCaptureTest, PeriodicCapturesSkipTicksWhileAButtonIsHeldAndSleepCaptures) {
  startQuietly();
  pointer.pressed = true;
  // With the 2.1 s of the quiet start this reaches 180.1 s, with the button held all along.
  pass(178);
  EXPECT_TRUE(arranger->history.empty());
  pointer.pressed = false;
  pass(180);
  EXPECT_EQ(historyLabels(), std::vector<std::string>{"Periodic"});

  // The window has to move, or the sleep capture would only refresh the date of the periodic one
  // and its label wouldn't show.
  desktop.edit(editor, [](sim::SimWindow& w) { w.frame = Rect(30, 30, 400, 300); });
  sleep.fire();
  runAll();
  EXPECT_EQ(historyLabels(), (std::vector<std::string>{"Before sleep", "Periodic"}));
}

TEST_F(ArrangerCaptureTest, AFailedWriteIsLoggedAndTheMemoryKept) {
  startQuietly();
  int changes = 0;
  arranger->onSaveProblemChange = [&] { ++changes; };
  stateFile.writeError = "No such file or directory";
  arranger->captureArrangement("Snap");
  runAll();
  EXPECT_TRUE(logged("Couldn't save display memory: No such file or directory", true));
  EXPECT_EQ(arranger->saveProblem(), "Window state couldn't be saved: No such file or directory");
  // A failed save takes nothing back: the capture stays in the memory and in the history.
  EXPECT_EQ(arranger->memory.arrangements.size(), 1u);
  EXPECT_EQ(arranger->history.size(), 1u);

  // The next save that works clears the problem. The callback has then run twice, once when the
  // problem came up and once when it went away.
  stateFile.writeError.reset();
  arranger->captureArrangement("Snap");
  runAll();
  EXPECT_FALSE(arranger->saveProblem());
  EXPECT_EQ(changes, 2);
}

TEST_F(ArrangerCaptureTest, AStateFileThatCannotBeLoadedIsKeptAsideAndLogged) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string reason;
  };
  // The reason is the start of the logged explanation. The last case is valid JSON with a list
  // where an object belongs, so the log names the key instead.
  const Case cases[] = {
      {"malformed", "{\"arrangements\": ", "Not valid JSON"},
      {"invalid UTF-8", "{\"arrangements\": {\"\xff\xfe\": 1}}", "Not valid JSON"},
      {"the wrong shape", "{\"arrangements\": []}", "arrangements"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    arranger.reset();
    stateFile.siblings.clear();
    stateFile.contents = c.bytes;
    start();
    // The broken file is moved during the start itself, before any capture could write over it.
    ASSERT_EQ(stateFile.siblings.size(), 1u);
    const auto& [keptAs, kept] = *stateFile.siblings.begin();
    EXPECT_EQ(kept, c.bytes);
    EXPECT_TRUE(keptAs.starts_with("state.broken-") && keptAs.ends_with("Z.json")) << keptAs;
    EXPECT_FALSE(stateFile.contents) << "moved, not copied";
    const std::string line = logTexts(true).back();
    EXPECT_TRUE(line.starts_with("Display memory couldn't be loaded (" + c.reason)) << line;
    EXPECT_TRUE(line.ends_with("state.json was kept as " + keptAs)) << line;
  }

  // A file that cannot be kept aside is not written over, and the user is told.
  arranger.reset();
  stateFile.siblings.clear();
  stateFile.contents = "{ broken";
  // Moving the file fails as well, so leaving it alone is the only way to keep its contents.
  stateFile.moveError = "Read-only file system";
  startQuietly();
  arranger->captureArrangement("Snap");
  runAll();
  EXPECT_EQ(stateFile.contents, "{ broken");
  EXPECT_TRUE(stateFile.writes.empty());
  ASSERT_TRUE(arranger->saveProblem());
  EXPECT_NE(arranger->saveProblem()->find("nor kept aside"), std::string::npos) << *arranger->saveProblem();
}

// ------------------------------------------------------------ display changes

class ArrangerDisplayTest : public ArrangerCaptureTest {
 protected:
  // The screens are rebuilt before the notification goes out, so whoever reacts to it already
  // finds the new layout.
  void unplugExternal() {
    desktop.setScreens(
        {{{Rect(0, 0, 1440, 900), Rect(0, 0, 1440, 900), "Built-in", 1}, std::nullopt, true}});
    snap->rebuildScreens();
    desktop.fireDisplayChange();
  }
  void plugExternal() {
    desktop.setScreens({{{Rect(0, 0, 1440, 900), Rect(0, 0, 1440, 900), "Built-in", 1}, std::nullopt, true},
                        {{Rect(1440, 0, 1920, 1080), Rect(1440, 0, 1920, 1080), "External", 2}, std::nullopt, false}});
    snap->rebuildScreens();
    desktop.fireDisplayChange();
  }
};

TEST_F(ArrangerDisplayTest, ANewDisplaySetIsAdoptedAfterTheNotificationsSettle) {
  quire::AppConfig config = standardConfig();
  // Restoring is switched off to watch the adoption of the new set by itself.
  config.settings.restoreOnDisplayChange = false;
  start(config);
  pass(2.1);
  // This is the launch capture; the count must still be one at the end.
  ASSERT_EQ(stateFile.writes.size(), 1u);

  // A pending capture after a placement is dropped by the notification.
  arranger->scheduleCapture("Snap");
  unplugExternal();
  // The pending capture would have recorded windows in the middle of being rearranged.
  EXPECT_FALSE(arranger->captureWork);
  pass(2.9);
  EXPECT_EQ(arranger->displaySet, "display-1+display-2");
  unplugExternal();  // a burst restarts the wait
  // 5.8 s after the first notification but 2.9 s after the second, and the wait of about three
  // seconds counts from the latest one.
  pass(2.9);
  EXPECT_FALSE(logged("Display set changed"));
  pass(0.2);
  EXPECT_EQ(arranger->displaySet, "display-1");
  EXPECT_EQ(logTexts().back(), "Display set changed (1 display(s))");
  // Adopting a display set saves nothing, and nothing is remembered for the new set yet.
  EXPECT_EQ(stateFile.writes.size(), 1u);
  EXPECT_FALSE(arranger->rememberedArrangement());
}

TEST_F(ArrangerDisplayTest, ReconnectingARememberedSetPutsItsWindowsBack) {
  startQuietly();
  arranger->captureArrangement("Snap");
  runAll();
  ASSERT_TRUE(arranger->rememberedArrangement());

  unplugExternal();
  pass(3.1);
  ASSERT_EQ(arranger->displaySet, "display-1");
  // The window manager moved the viewer onto the remaining display; the editor stays.
  desktop.edit(viewer, [](sim::SimWindow& w) { w.frame = Rect(700, 100, 600, 400); });
  // Only one point off its saved place, to show that small differences are tolerated.
  desktop.edit(editor, [](sim::SimWindow& w) { w.frame = Rect(1, 1, 720, 899); });
  pass(20);

  plugExternal();
  pass(3.1);
  EXPECT_EQ(arranger->displaySet, "display-1+display-2");
  // The saved top was 180/1080 of the display, whose top edge lies at -180, which leads back to y
  // 0. Half of 1920 by 1080 gives the size.
  EXPECT_EQ(frameOf(viewer), Rect(1440, 0, 960, 540));
  EXPECT_EQ(frameOf(editor), Rect(1, 1, 720, 899));  // within 2 points: left alone
  // A single reason means a single placement: the editor wasn't moved at all.
  EXPECT_EQ(placementReasons(), std::vector<std::string>{"display restore"});
  ASSERT_TRUE(arranger->lastRestoreNote);
  // Only the beginning of the note is compared; the rest is left open.
  EXPECT_EQ(arranger->lastRestoreNote->rfind("Display Restore: moved 1 of 2 window(s), ", 0), 0u)
      << *arranger->lastRestoreNote;
  // The whole restore can be undone as one step under its own name.
  ASSERT_EQ(arranger->undo.undoSteps().size(), 1u);
  EXPECT_EQ(arranger->undo.undoSteps()[0].group, "Display Restore");
}

TEST_F(ArrangerDisplayTest, RestoringPairsWindowsAndFallsBackToTheFirstDisplay) {
  startQuietly();
  // Saved on a display that is not connected, at fractions of its visible frame.
  Arrangement saved;
  saved.displaySet = "display-9";
  quire::ArrangementEntry entry;
  entry.entry = quire::Workspace::Entry{"org.example.editor", "Editor", "notes.txt", "display-9",
                                        Rect(0.5, 0.5, 0.5, 0.5)};
  // No window has this id, so the entry has to find its window by what else it holds.
  entry.windowID = 99;
  saved.entries.push_back(entry);
  // The same entry again for an app that isn't running. It counts towards the total of two but
  // can't be moved.
  entry.entry.appId = "org.example.absent";
  saved.entries.push_back(entry);

  arranger->restoreArrangement(saved, "Arrangement");
  runAll();
  // Display-9 isn't connected, so the fractions apply to the first display: half of 1440 by 900 is
  // 720 by 450, for position and size alike.
  EXPECT_EQ(frameOf(editor), Rect(720, 450, 720, 450));
  EXPECT_EQ(placementReasons(), std::vector<std::string>{"arrangement"});
  EXPECT_EQ(arranger->lastRestoreNote->rfind("Arrangement: moved 1 of 2 window(s), ", 0), 0u);
  EXPECT_TRUE(logged(*arranger->lastRestoreNote));

  // The capture the restore's placement schedules comes within the quiet time.
  pass(1.6);
  EXPECT_TRUE(arranger->history.empty());
}

TEST_F(ArrangerDisplayTest, ARestoreWithoutDisplaysOrMatchesMovesNothing) {
  startQuietly();
  Arrangement saved;
  quire::ArrangementEntry entry;
  // The display is there but the app isn't, so nothing can be paired.
  entry.entry = quire::Workspace::Entry{"org.example.absent", "Absent", "", "display-1", Rect(0, 0, 1, 1)};
  saved.entries.push_back(entry);
  arranger->restoreArrangement(saved, "Meeting Ended");
  runAll();
  EXPECT_EQ(arranger->lastRestoreNote->rfind("Meeting Ended: moved 0 of 1 window(s), ", 0), 0u);

  desktop.setScreens({});
  snap->rebuildScreens();
  // Now the app has a window, so the lack of any display is the only reason left for moving
  // nothing.
  saved.entries[0].entry.appId = "org.example.editor";
  arranger->restoreArrangement(saved, "Meeting Ended");
  runAll();
  EXPECT_EQ(arranger->lastRestoreNote->rfind("Meeting Ended: moved 0 of 1 window(s), ", 0), 0u);
  // Covers both restores, as placements are collected over the whole test.
  EXPECT_TRUE(placementReasons().empty());
}

}  // namespace
}  // namespace tilewick
