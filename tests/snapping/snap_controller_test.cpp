/*
 * Runs the snap controller on a simulated desktop with two displays, a fake clock and recording
 * overlays. Work for windows is queued: a test calls the controller, drains the queues with
 * runAll, then reads window frames, log lines, beeps and metrics. The tests go from the screen
 * model and flashes through zone queries and hotkey snaps to the end of a drag and the records
 * kept of placements. Drags aren't played through events; their state is written straight into the
 * controller before finishDrag. Zone ids start at 0, while log texts show them plus one.
 */
#include "app/snapping/snap_controller.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "platform/fake_time.hpp"
#include "platform/sim/recording_overlay.hpp"
#include "platform/sim/sim_desktop.hpp"
#include "sim_desktop_wiring.hpp"
#include "snapping/snap_controller_internals.hpp"

namespace tilewick {
namespace {

using quire::Layout;
using quire::Rect;
using quire::Uuid;
using sim::SimWindow;

constexpr Pid kEditor = 10;
constexpr Pid kViewer = 20;

// Each layout gets a random id, so an assignment has to use the id of the very object put into the
// configuration.
Layout grid(const char* name, quire::GridSpec spec) { return Layout(Uuid::random(), name, std::move(spec), 0); }

// Builds equal columns in the order of the ids, in fractions of the display. The ids may have
// gaps: {0, 2, 5} gives thirds at x = 0, 1/3 and 2/3, with id 5 on the right.
Layout canvas(const char* name, std::vector<int64_t> ids) {
  std::vector<quire::Zone> zones;
  double x = 0;
  for (int64_t id : ids) {
    zones.push_back(quire::Zone{id, Rect(x, 0, 1.0 / static_cast<double>(ids.size()), 1)});
    x += 1.0 / static_cast<double>(ids.size());
  }
  return Layout(Uuid::random(), name, Layout::Kind::canvas(zones), 0);
}

class SnapControllerTest : public ::testing::Test, public SimDesktopWiring {
 protected:
  // Both applications must be known to the desktop, since log texts use their names and snaps
  // report their bundle ids.
  SnapControllerTest() {
    desktop.addApp(kEditor, "org.example.editor", "Editor");
    desktop.addApp(kViewer, "org.example.viewer", "Viewer");
    service = std::make_unique<WindowService>(WindowService::Executors{main, queue, scan, list},
                                              desktop.windowAccessFactory(), desktop.windowCreationSource(),
                                              desktop.applications(), clock);
  }

  void makeController(std::vector<Layout> layouts, std::map<std::string, Uuid> assignments = {}) {
    quire::AppConfig config(std::move(layouts), std::move(assignments));
    // Replacing an existing controller this way builds the new one before the old one is
    // destroyed; a test that wants them apart resets the pointer first.
    controller = std::make_unique<SnapController>(
        *service, metrics, config,
        SnapControllerPorts{desktop.displays(), desktop.applications(), overlayWindows, desktop.beeper(),
                            desktop.logger(), clock, scheduler, [](int64_t) { return Rgba{0, 0.5, 1, 1}; },
                            [](const std::string&, double) { return ImageRef(); }});
    controller->rebuildScreens();
  }
  // Made anew on each call, so it follows the controller when a test replaces it.
  SnapControllerInternals inside() { return SnapControllerInternals(*controller); }
  // Halves on the built-in display, Grid 2×2 on the external one.
  void makeStandard() {
    auto halves = grid("Halves", quire::GridSpec::evenColumns(2));
    auto quarters = grid("Grid 2\u00D72", quire::GridSpec::evenGrid(2, 2));
    // The first layout in the list serves a display without an assignment, which is how the
    // built-in one gets its halves.
    makeController({halves, quarters}, {{"display-2", quarters.id}});
  }

  WindowHandle addWindow(Pid pid, Rect frame, std::optional<WindowNumber> number) {
    SimWindow w;
    w.pid = pid;
    w.frame = frame;
    w.number = number;
    return desktop.addWindow(w);
  }
  WindowRef ref(WindowHandle h, Pid pid, std::optional<WindowNumber> number) { return WindowRef{h, pid, number}; }
  Rect frameOf(WindowHandle h) { return desktop.window(h)->frame; }

  RecordingOverlayWindow& overlayWindow(size_t i) {
    // Both steps fail loudly: at throws for a missing overlay, and the cast throws if the panel is
    // not a recording one.
    return dynamic_cast<RecordingOverlayWindow&>(inside().overlays.at(i)->panel());
  }

  std::unique_ptr<WindowService> service;
  Metrics metrics;
  RecordingOverlayWindows overlayWindows;
  // Declared last and so destroyed first, before the service, metrics and overlay windows it was
  // given.
  std::unique_ptr<SnapController> controller;
};

// ---------------------------------------------------------------- screen model

TEST_F(SnapControllerTest, RebuildMakesOneOverlayPerDisplayAndLogsTheLayouts) {
  makeStandard();
  EXPECT_EQ(logTexts().back(), "Screens rebuilt: Built-in: Halves; External: Grid 2\u00D72");
  ASSERT_EQ(inside().overlays.size(), 2u);
  ASSERT_EQ(inside().zoneFrames.size(), 2u);
  EXPECT_EQ(inside().zoneFrames[0].at(1), Rect(720, 0, 720, 900));
  EXPECT_EQ(inside().zoneFrames[1].size(), 4u);
  // Overlay frames measure y upwards and window frames downwards from the top of the built-in
  // display. The external display, 1080 high, has its bottom at 0 here, and its top at 900 - 1080
  // = -180 in the window coordinates used further down.
  EXPECT_EQ(overlayWindow(1).scene.displayFrame, Rect(1440, 0, 1920, 1080));
  EXPECT_DOUBLE_EQ(overlayWindow(0).scene.scale, 2.0);  // no scale known for the display

  // A rebuild closes the old panels; an assignment to a layout that is gone
  // falls back to the default layout.
  inside().activeScreen = 1;
  // A copy, so the change has no effect until it is handed back with setAppConfig.
  auto config = controller->appConfig();
  config.assignments["display-2"] = Uuid::random();
  controller->setAppConfig(config);
  controller->rebuildScreens();
  EXPECT_EQ(overlayWindows.closed, 2);
  // The index of the active display is dropped, since it referred to the list of displays before
  // the rebuild.
  EXPECT_FALSE(inside().activeScreen);
  EXPECT_EQ(controller->displayLayouts()[1].name, "Halves");
  EXPECT_EQ(logTexts().back(), "Screens rebuilt: Built-in: Halves; External: Halves");
}

TEST_F(SnapControllerTest, WithoutDisplaysTheModelIsEmpty) {
  // Has to come before the controller is made, because the rebuild there reads the displays.
  desktop.setScreens({});
  makeStandard();
  EXPECT_EQ(logTexts().back(), "Screens rebuilt: ");
  EXPECT_FALSE(controller->zonesForFrame(Rect(0, 0, 100, 100)));
  EXPECT_FALSE(controller->frameForEntry(quire::Workspace::Entry{}));
  EXPECT_TRUE(controller->axZoneFrames(0).empty());
  controller->flashZones(std::nullopt, 1);  // nothing to show, nothing breaks
}

TEST_F(SnapControllerTest, NewerFlashOwnsTheHide) {
  makeStandard();
  controller->flashZones(std::nullopt, 1.5);
  EXPECT_TRUE(inside().overlays[0]->isVisible() && inside().overlays[1]->isVisible());
  // The first flash would end at 1.5 s. The second starts at 0.5 s and ends at 0.5 + 0.8 = 1.3 s,
  // so the overlays must still be up at 1.29 s and gone at 1.3 s, ahead of the first flash's own
  // time.
  scheduler.advance(0.5);
  controller->flashZones(std::nullopt, 0.8);
  scheduler.advance(0.79);
  EXPECT_TRUE(inside().overlays[0]->isVisible());
  scheduler.advance(0.01);  // 0.8 s after the second flash
  EXPECT_FALSE(inside().overlays[0]->isVisible() || inside().overlays[1]->isVisible());
  EXPECT_EQ(overlayWindow(0).levelValue, 25);
}

TEST_F(SnapControllerTest, PressCancelsTheFlashAndFlashesNeedNoButtonDown) {
  makeStandard();
  controller->flashZones(0, 1.0);
  EXPECT_TRUE(inside().overlays[0]->isVisible());
  EXPECT_FALSE(inside().overlays[1]->isVisible());
  // The press: a new token, the overlays hidden, the button down.
  controller->resetDrag();
  // The pending hide belongs to the old token, and this makes it out of date.
  ++inside().flashToken;
  for (auto& o : inside().overlays) o->hide();
  inside().mouseDown = true;
  // An ignored flash must not take a new token either, so the value is compared afterwards.
  const int64_t token = inside().flashToken;
  controller->flashZones(std::nullopt, 1.0);  // ignored while the button is down
  EXPECT_EQ(inside().flashToken, token);
  EXPECT_FALSE(inside().overlays[0]->isVisible());
  inside().overlays[0]->showByAlpha();  // as a drag would show it
  // Well past the end of the 1.0 s flash, so its timer has fired by now.
  scheduler.advance(2);
  EXPECT_TRUE(inside().overlays[0]->isVisible());  // the flash's timer left it alone
}

TEST_F(SnapControllerTest, FlashSkipsBadIndexesAndLiftsOverlaysLeftBelowAWindow) {
  makeStandard();
  // With two displays the valid indexes are 0 and 1, so this is one past the end and the next is
  // below the start.
  controller->flashZones(2, 1);
  controller->flashZones(-1, 1);
  EXPECT_FALSE(inside().overlays[0]->isVisible() || inside().overlays[1]->isVisible());

  // The state a drag leaves behind when it has put an overlay under the dragged window.
  inside().overlays[1]->belowWindow = 77;
  overlayWindow(1).setLevel(0);
  overlayWindow(1).calls.clear();
  controller->flashZones(1, 1);
  EXPECT_FALSE(inside().overlays[1]->belowWindow);
  // The level and order are put right before the alpha goes to 1, so the overlay appears already
  // on top.
  EXPECT_EQ(overlayWindow(1).calls, (std::vector<std::string>{"level 25", "front", "alpha 1"}));
}

TEST_F(SnapControllerTest, ZoneQueries) {
  makeStandard();
  using Answer = SnapController::ZonesAnswer;
  struct Case {
    const char* what;
    Rect frame;  // window-access coordinates
    std::optional<Answer> covered, forFrame;
  };
  // Frames are in window coordinates, where the external display spans x 1440 to 3360 and y -180
  // to 900. The grown frame exceeds zone 1 by 8 on each side and still counts as that zone alone.
  // The straddling frame has its centre at (1700, 90), inside the quarter that spans x 1440 to
  // 2400 and y -180 to 360.
  const Case cases[] = {
      {"left half", Rect(0, 0, 720, 900), Answer{0, {0}}, Answer{0, {0}}},
      {"whole built-in display", Rect(0, 0, 1440, 900), Answer{0, {0, 1}}, Answer{0, {0, 1}}},
      {"grown by 8", Rect(712, -8, 736, 916), Answer{0, {1}}, Answer{0, {1}}},
      // 40 % of zone 1's area: no cover, but the best overlap.
      {"partly over zone 1", Rect(720, 0, 720, 360), std::nullopt, Answer{0, {1}}},
      {"small in a corner", Rect(0, 0, 100, 100), std::nullopt, std::nullopt},
      // Straddles both displays; its centre is on the external one's top-left quarter.
      {"straddling", Rect(1000, -180, 1400, 540), std::nullopt, Answer{1, {0}}},
      {"top-right quarter", Rect(2400, -180, 960, 540), Answer{1, {1}}, Answer{1, {1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(controller->zonesCoveredByFrame(c.frame), c.covered);
    EXPECT_EQ(controller->zonesForFrame(c.frame), c.forFrame);
  }

  quire::Workspace::Entry entry;
  entry.displayKey = "display-2";
  entry.rect = Rect(0, 0, 0.5, 0.5);  // top-left quarter, y from the top
  // The rectangle is a fraction of the display: half of 1920 by 1080 is 960 by 540, placed at the
  // display's top left corner.
  EXPECT_EQ(controller->frameForEntry(entry), (SnapController::FrameAnswer{1, Rect(1440, -180, 960, 540)}));
  entry.displayKey = "elsewhere";
  // An unknown display key falls back to display 0, where the same fractions give 720 by 450.
  EXPECT_EQ(controller->frameForEntry(entry), (SnapController::FrameAnswer{0, Rect(0, 0, 720, 450)}));

  quire::AppRule rule;
  rule.displayKey = "display-2";
  rule.zones = {2, 3};
  // Several zones give the rectangle around them. Ids 2 and 3 are the lower quarters, together
  // 1920 by 540.
  EXPECT_EQ(controller->frameForRule(rule), (SnapController::FrameAnswer{1, Rect(1440, 360, 1920, 540)}));
  rule.zones = {7, 9};
  // When none of a rule's zones exist in the layout there is no answer, rather than a fallback.
  EXPECT_FALSE(controller->frameForRule(rule));

  EXPECT_EQ(controller->axZoneFrames(1).at(3), Rect(2400, 360, 960, 540));
  // Display indexes outside the list give an empty map, on both ends.
  EXPECT_TRUE(controller->axZoneFrames(2).empty());
  EXPECT_TRUE(controller->axZoneFrames(-1).empty());
}

// ---------------------------------------------------------------- hotkey snaps

TEST_F(SnapControllerTest, HotkeySnapToANumberedZone) {
  makeStandard();
  const Rect start(100, 100, 400, 300);
  auto h = addWindow(kEditor, start, 501);
  desktop.setFocusedWindow(kEditor, h);
  desktop.setFrontmostApp(kEditor);
  std::vector<std::tuple<std::string, int, ZoneSet>> snaps;
  std::vector<PlacedMove> moves;
  // The callbacks refer to locals of this test, so they must not run after its body has ended.
  controller->setOnUserSnap([&](const std::string& b, int s, const ZoneSet& z) { snaps.emplace_back(b, s, z); });
  controller->setOnPlaced([&](const PlacedMove& m) { moves.push_back(m); });

  controller->snapFocusedWindow(SnapController::KeyTarget::zoneId(1));
  // The snap is queued work; without this the window would still have its old frame.
  runAll();
  EXPECT_EQ(frameOf(h), Rect(720, 0, 720, 900));
  ASSERT_EQ(snaps.size(), 1u);
  EXPECT_EQ(snaps[0], std::make_tuple(std::string("org.example.editor"), 0, ZoneSet{1}));
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(moves[0].before, start);
  EXPECT_EQ(moves[0].after, Rect(720, 0, 720, 900));
  EXPECT_EQ(moves[0].group, "Snap");
  EXPECT_TRUE(logged("Placed: Editor via hotkey (zone 2) on display 0: "));
  // rfind with position 0 looks at the start of the text alone, so this is a test for a prefix.
  // The rest of the summary varies.
  EXPECT_EQ(metrics.lastPlacement.rfind("Editor via hotkey (zone 2) on display 0: ", 0), 0u);
  // The size before the snap is remembered for the drag out.
  EXPECT_EQ(inside().snapMemory.takeRestoreSize(501, {720, 900}), (quire::Size{400, 300}));

  // A zone the layout does not have: a log line and a beep.
  controller->snapFocusedWindow(SnapController::KeyTarget::zoneId(4));
  runAll();
  // Zone id 4 is shown as 5, and the message names the layout and its number of zones.
  EXPECT_EQ(logTexts().back(), "Hotkey: zone 5 doesn't exist in Halves (2 zones)");
  EXPECT_EQ(desktop.beeps(), 1);

  // No focused window.
  desktop.setFocusedWindow(kViewer, std::nullopt);
  // The application is passed in and takes precedence: Editor is still the frontmost one here.
  controller->snapFocusedWindow(SnapController::KeyTarget::zoneId(0),
                                RunningApp{kViewer, "org.example.viewer", "Viewer", true, false});
  runAll();
  EXPECT_EQ(metrics.lastPlacement, "No movable focused window in Viewer");
  EXPECT_EQ(logTexts().back(), "Hotkey: no movable focused window in Viewer");
  EXPECT_EQ(desktop.beeps(), 2);

  // No frontmost application: nothing at all.
  desktop.setFrontmostApp(std::nullopt);
  controller->snapFocusedWindow(SnapController::KeyTarget::nextZone());
  runAll();
  // The count is still 2, so a missing application is silent, unlike a missing window or zone.
  EXPECT_EQ(desktop.beeps(), 2);
}

TEST_F(SnapControllerTest, HotkeyNextAndPreviousStepThroughExistingIds) {
  struct Case {
    const char* what;
    bool canvasLayout;
    std::optional<int> fromSlot;  // the slot (left to right) the window fills; none: in no zone
    bool next;
    int64_t expected;
  };
  // In the canvas rows the ids are 0, 2 and 5, so stepping has to go to the neighbouring id that
  // exists. Adding one to 0 would give 1, which is no zone. Past either end it wraps around, and a
  // window in no zone starts at the first or last id depending on direction.
  const Case cases[] = {
      {"grid: next of nothing is the first", false, std::nullopt, true, 0},
      {"grid: previous of nothing is the last", false, std::nullopt, false, 2},
      {"grid: next", false, 0, true, 1},
      {"grid: next wraps", false, 2, true, 0},
      {"grid: previous wraps", false, 0, false, 2},
      {"canvas: next skips the gap", true, 0, true, 2},
      {"canvas: next from 2", true, 1, true, 5},
      {"canvas: next wraps", true, 2, true, 0},
      {"canvas: previous wraps", true, 0, false, 5},
      {"canvas: previous from 5", true, 2, false, 2},
      {"canvas: next of nothing", true, std::nullopt, true, 0},
      {"canvas: previous of nothing", true, std::nullopt, false, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The old controller goes away before its successor is built, so two never exist side by side.
    controller.reset();
    makeController({c.canvasLayout ? canvas("Sparse", {0, 2, 5}) : grid("Thirds", quire::GridSpec::evenColumns(3))});
    // A third of the 1440 wide display is 480. The other frame overlaps zone 0 by about 2 % of its
    // area, too little to count as being in it.
    const Rect start = c.fromSlot ? Rect(480.0 * *c.fromSlot, 0, 480, 900) : Rect(200, 200, 100, 100);
    auto h = addWindow(kEditor, start, std::nullopt);
    desktop.setFocusedWindow(kEditor, h);
    ZoneSet snapped;
    controller->setOnUserSnap([&](const std::string&, int, const ZoneSet& z) { snapped = z; });
    controller->snapFocusedWindow(c.next ? SnapController::KeyTarget::nextZone()
                                         : SnapController::KeyTarget::previousZone(),
                                  RunningApp{kEditor, "org.example.editor", "Editor", true, false});
    runAll();
    EXPECT_EQ(snapped, ZoneSet{c.expected});
    EXPECT_EQ(frameOf(h), controller->axZoneFrames(0).at(c.expected));
    // Each row adds its own window, so the last one is taken away to leave the desktop as it was.
    desktop.removeWindow(h);
  }
}

// ---------------------------------------------------------------- end of a drag

class DropTest : public SnapControllerTest {
 protected:
  // The two windows fill the outer thirds, x 0 to 480 and 960 to 1440, and leave zone 1 free for
  // drops without a partner.
  DropTest() {
    makeController({grid("Thirds", quire::GridSpec::evenColumns(3))});
    dragged = addWindow(kEditor, zone(0), 601);
    partner = addWindow(kViewer, zone(2), 602);
  }
  Rect zone(int64_t id) { return controller->axZoneFrames(0).at(id); }
  // A window drag of `dragged` that began in zone 0, now over `target`.
  void dragOnto(ZoneSet target, std::vector<SnapController::Occupant> occupants) {
    // These are the fields finishDrag reads and then clears, so this must run again before each
    // drop. The start time is the current fake time, which makes the logged duration 0.0s.
    inside().mouseDown = true;
    inside().isWindowDrag = true;
    inside().modifierHeld = true;
    inside().dragWindow = ref(dragged, kEditor, 601);
    inside().dragOriginFrame = zone(0);
    inside().dragStartFrame = zone(0);
    inside().dragStartNanos = clock.uptimeNanos();
    inside().activeScreen = 0;
    inside().hovered = std::move(target);
    inside().occupants[0] = std::move(occupants);
  }
  SnapController::Occupant occupant(WindowHandle h, Pid pid, WindowNumber n, ZoneSet zones) {
    // The frame is read at the time of the call, so the window must already be where the test
    // wants it. The zones are taken as given and need not match that frame.
    return {OnScreenWindow{n, pid, frameOf(h)}, std::move(zones)};
  }
  WindowHandle dragged, partner;
};

TEST_F(DropTest, DropPlacesTheWindowAndSwapsThePartnerIntoItsOldZones) {
  std::vector<PlacedMove> moves;
  controller->setOnPlaced([&](const PlacedMove& m) { moves.push_back(m); });
  dragOnto({2}, {occupant(partner, kViewer, 602, {2})});
  controller->finishDrag();
  // The drag state is already empty before the queues run, so the placements under way can't rely
  // on it.
  EXPECT_FALSE(inside().isWindowDrag || inside().mouseDown || inside().activeScreen);
  EXPECT_TRUE(inside().occupants.empty());
  runAll();
  EXPECT_EQ(frameOf(dragged), zone(2));
  EXPECT_EQ(frameOf(partner), zone(0));
  ASSERT_EQ(moves.size(), 2u);  // the drop first, then the swap
  EXPECT_EQ(moves[0].before, zone(0));
  EXPECT_EQ(moves[1].window.id, std::optional<WindowNumber>(602));
  EXPECT_EQ(moves[1].group, "Snap");
  // The drop shows zone id 2 as 3, and the dash stands for an empty list of displays, as no events
  // were played.
  EXPECT_TRUE(logged("Window drag 0.0s: modifier=yes displays=- under-window=0\u00B5s overlay-shows=0 "
                     "worst-show=0\u00B5s highlights=0 worst-highlight=0\u00B5s drop=3"));
  EXPECT_TRUE(logged("Placed: Editor via drag on display 0: "));
  EXPECT_TRUE(logged("Placed: Viewer via swap on display 0: "));
}

TEST_F(DropTest, NoSwapWithoutAnExactPartnerOrWhenDroppedWhereItWas) {
  struct Case {
    const char* what;
    ZoneSet target;
    ZoneSet partnerZones;
    bool swapOn;
  };
  // A swap needs a partner whose zones equal the target. {1, 2} against {2} isn't equal. In the
  // second row the partner is listed in zone 0, where the dragged window came from, so there would
  // be nothing to exchange.
  const Case cases[] = {
      {"partner covers more than the target", {2}, {1, 2}, true},
      {"dropped back onto its own zones", {0}, {0}, true},
      {"swap switched off", {2}, {2}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Earlier rows may have moved the windows, so both are put back before dragOnto reads the
    // partner's frame.
    desktop.edit(partner, [&](SimWindow& w) { w.frame = zone(2); });
    desktop.edit(dragged, [&](SimWindow& w) { w.frame = zone(0); });
    auto config = controller->appConfig();
    config.settings.swapOnDrop = c.swapOn;
    controller->setAppConfig(config);
    dragOnto(c.target, {occupant(partner, kViewer, 602, c.partnerZones)});
    controller->finishDrag();
    runAll();
    EXPECT_EQ(frameOf(partner), zone(2));
  }
}

TEST_F(DropTest, NoDropWhenCancelledLetGoOrTheZonesAreGone) {
  struct Case {
    const char* what;
    std::function<void(SnapController&)> change;
    const char* summaryEnd;
  };
  // The summary names the zones that were under the pointer even though nothing is placed. The
  // second row also shows that finishDrag clears the cancel flag set by the first, since its line
  // must end without that word.
  const Case cases[] = {
      {"Esc", [](SnapController& s) { SnapControllerInternals(s).cancelled = true; }, "drop=2 cancelled"},
      {"drag key let go", [](SnapController& s) { SnapControllerInternals(s).modifierHeld = false; }, "drop=2"},
      {"zones picked with keys, then gone", [](SnapController& s) {
         SnapControllerInternals inside(s);
         // The layout has ids 0 to 2, so 7 can't be resolved to a frame. It is logged as 8, with a
         // mark that keys chose it.
         inside.keyedZones = ZoneSet{7};
         inside.hovered = {7};
       }, "drop=8 (keys)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    dragOnto({1}, {});
    c.change(*controller);
    controller->finishDrag();
    runAll();
    EXPECT_EQ(frameOf(dragged), zone(0));
    const std::string last = logTexts().back();
    EXPECT_EQ(last.substr(last.size() - std::string(c.summaryEnd).size()), c.summaryEnd);
  }
  // A press that never became a window drag logs nothing.
  const size_t lines = logTexts().size();
  // Only the button is down; the previous drop has already cleared isWindowDrag.
  inside().mouseDown = true;
  controller->finishDrag();
  EXPECT_EQ(logTexts().size(), lines);
}

TEST_F(DropTest, ResetPutsOverlaysLeftBelowTheDraggedWindowBackOnTop) {
  // No drag is set up here, so finishDrag must tidy the overlays even when there is nothing to
  // drop.
  for (auto& o : inside().overlays) {
    o->belowWindow = 601;
    o->panel().setLevel(0);
    o->panel().orderBelow(601);
  }
  controller->finishDrag();
  EXPECT_FALSE(inside().overlays[0]->belowWindow);
  EXPECT_EQ(overlayWindow(0).levelValue, 25);
  EXPECT_EQ(overlayWindow(0).calls.back(), "front");
}

// ---------------------------------------------------------------- bookkeeping

TEST_F(DropTest, PlacementSummaryRecordsAndReports) {
  struct Case {
    const char* what;
    std::optional<WindowNumber> number;
    quire::Point displacement;  // where the move lands off the target
    int unreadableAfter;        // frame reads before the frame turns unreadable; -1: never
    std::optional<int> origin;
    const char* suffix;
    bool remembered, reported;
  };
  // An error of 2 points passes without remark and one of 3.4 is reported, rounded to 3. A window
  // without a number can't be remembered but its move is still reported. If the frame can't be
  // read back, neither happens.
  const Case cases[] = {
      {"exact", 700, {0, 0}, -1, 0, "[resize \u2192 move \u2192 resize]", true, true},
      {"3.4 points off", 700, {3.4, 0}, -1, 0, ", differs from zone by 3 pt", true, true},
      {"2 points off", 700, {2, 0}, -1, std::nullopt, "[resize \u2192 move \u2192 resize]", true, true},
      {"no window number", std::nullopt, {0, 0}, -1, 1, "[resize \u2192 move \u2192 resize]", false, true},
      {"frame not read back", 700, {0, 0}, 0, 0, ", couldn't read the frame back", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto h = addWindow(kEditor, Rect(10, 10, 300, 200), c.number);
    desktop.edit(h, [&](SimWindow& w) {
      if (c.displacement.x != 0) w.moveDisplacements = {c.displacement, c.displacement, c.displacement};
      // A value of 0 means that not even the first read succeeds.
      if (c.unreadableAfter >= 0) w.frameReadsLeft = c.unreadableAfter;
    });
    std::optional<PlacedMove> move;
    ZoneSet snapped;
    controller->setOnPlaced([&](const PlacedMove& m) { move = m; });
    controller->setOnUserSnap([&](const std::string&, int, const ZoneSet& z) { snapped = z; });
    PlacementRequest request;
    request.window = ref(h, kEditor, c.number);
    request.target = zone(1);
    request.reason = "drag";
    request.group = "Snap";
    request.remember = true;
    request.before = Rect(10, 10, 300, 200);
    request.screen = 0;
    request.originScreen = c.origin;
    request.zones = ZoneSet{1};
    controller->place(request);
    runAll();

    const std::string& summary = metrics.lastPlacement;
    // Without an origin, the display the window was on before.
    const std::string display = c.origin && *c.origin == 1 ? "display 1\u21920" : "display 0";
    // An origin that differs from the target display gives the form with an arrow. The third row
    // has no origin, and its earlier frame lies on display 0, so the short form is expected.
    EXPECT_EQ(summary.rfind("Editor via drag on " + display + ": ", 0), 0u) << summary;
    EXPECT_EQ(summary.substr(summary.size() - std::string(c.suffix).size()), c.suffix) << summary;
    EXPECT_EQ(metrics.placements.front().summary, summary);
    EXPECT_EQ(metrics.placements.front().appId, std::optional<std::string>("org.example.editor"));
    EXPECT_EQ(logTexts().back().rfind("Placed: " + summary + " [requested (480,0 480\u00D7900) actual ", 0), 0u);
    // Taking the size also removes it. The rows share number 700, so a leftover from an earlier
    // one would make the row without a number fail.
    EXPECT_EQ(inside().snapMemory.takeRestoreSize(700, desktop.window(h)->frame.size).has_value(),
              c.remembered);
    EXPECT_EQ(move.has_value(), c.reported);
    // Both callbacks must agree: a placement is either reported to both or to neither.
    EXPECT_EQ(!snapped.empty(), c.reported);
    desktop.removeWindow(h);
  }
}

TEST_F(DropTest, KeepsTheNewest25Placements) {
  // One more than the limit: number 0 drops out, 25 ends up at the front as the newest and 1 at
  // the back.
  for (int i = 0; i < 26; ++i) {
    PlacementRequest request;
    request.window = ref(dragged, kEditor, 601);
    request.target = zone(i % 3);
    request.reason = "tidy " + std::to_string(i);
    request.group = "Tidy";
    controller->place(request);
  }
  runAll();
  ASSERT_EQ(metrics.placements.size(), 25u);
  EXPECT_EQ(metrics.placements.front().summary.rfind("Editor via tidy 25 ", 0), 0u);
  EXPECT_EQ(metrics.placements.back().summary.rfind("Editor via tidy 1 ", 0), 0u);
  EXPECT_EQ(metrics.lastPlacement, metrics.placements.front().summary);
}

TEST_F(DropTest, AnswersAfterTheControllerIsGoneAreDropped) {
  PlacementRequest request;
  request.window = ref(dragged, kEditor, 601);
  request.target = zone(1);
  request.reason = "drag";
  request.group = "Snap";
  controller->place(request);
  // Has to be read before the reset, because zone asks the controller.
  const Rect target = zone(1);
  controller.reset();
  runAll();
  EXPECT_EQ(frameOf(dragged), target);  // still placed
  // The metrics belong to the fixture and outlive the controller. They still hold their initial
  // text, so the late answer changed nothing.
  EXPECT_EQ(metrics.lastPlacement, "none yet");
}

}  // namespace
}  // namespace tilewick
