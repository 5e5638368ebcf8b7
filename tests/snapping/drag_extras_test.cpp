// What rides on a drag: the size given back on drag-out, the windows already in
// zones, and neighbours following an edge the user resized.
#include "drag_fixture.hpp"

#include <algorithm>

namespace tilewick::dragtest {
namespace {

TEST_F(DragTest, ASnappedWindowDraggedOutGetsItsSizeBackOnce) {
  start();
  const Rect snapped = zone(0, 0);  // 480×900
  desktop.edit(editor, [&](sim::SimWindow& w) { w.frame = snapped; });
  inside().snapMemory.rememberSnap(kEditorNumber, Rect(100, 100, 640, 480), snapped);

  pressAt({240, 100});  // half-way across the title
  dragTo({340, 120});
  ASSERT_TRUE(inside().isWindowDrag);
  EXPECT_EQ(frameOf(editor).size, (quire::Size{640, 480}));
  EXPECT_DOUBLE_EQ(frameOf(editor).midX(), 340) << "the grab point stays under the pointer";
  EXPECT_EQ(inside().dragStartFrame, Rect(0, 0, 640, 480)) << "measured from the press with the size given back";
  EXPECT_EQ(inside().dragOriginFrame, snapped);
  EXPECT_TRUE(logged("Restored size 640\u00D7480 on drag-out ("));
  input.leftUp();
  runAll();

  // Taken: a second drag-out keeps the size.
  desktop.edit(editor, [&](sim::SimWindow& w) { w.frame = snapped; });
  pressAt({240, 100});
  dragTo({340, 120});
  EXPECT_EQ(frameOf(editor).size, snapped.size);
}

// Most managers' stock bindings move a window on a plain title-bar drag only:
// with the drag key down from the press on, the window stays and the manager
// is asked to move it, once. One that starts its own move on that drag moves
// the window from the second motion on, and is not asked.
TEST_F(DragTest, ADragKeyHeldAtThePressAsksTheManagerToMoveTheWindow) {
  struct Case {
    const char* what;
    uint64_t flagsAtPress;
    Point press, to;
    int requests;
    bool onTitleBar;
    bool managerMoves = false;
  };
  const Case cases[] = {
      {"drag key held, on the title bar", kShift, {240, 110}, {250, 115}, 1, true},
      {"drag key held, inside the window", kShift, {240, 250}, {250, 255}, 0, false},
      {"no drag key", 0, {240, 110}, {250, 115}, 0, false},
      {"drag key held, the pointer barely moved", kShift, {240, 110}, {244, 112}, 0, false},
      {"drag key held, the manager moves the window itself", kShift, {240, 110}, {250, 115}, 0, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    controller.reset();
    const std::string asked = "Drag key held at the press: asked the window manager to move the window";
    auto askedLines = [&] {
      const auto texts = logTexts();
      return std::count(texts.begin(), texts.end(), asked);
    };
    const auto askedBefore = askedLines();
    desktop.edit(editor, [](sim::SimWindow& w) {
      w.frame = Rect(100, 100, 400, 300);
      w.titleBarHeight = 24;
    });
    start();
    input.setFlags(c.flagsAtPress);
    pressAt(c.press);
    const size_t before = desktop.callTexts().size();
    for (int i = 0; i < 3; ++i) {
      if (c.managerMoves && i == 1) desktop.edit(editor, [](sim::SimWindow& w) { w.frame.origin.x += 10; });
      clock.advance(31 * kMillis);
      input.leftDragged({c.to.x, c.to.y + i});
      runAll();
    }
    int requests = 0;
    const auto calls = desktop.callTexts();
    for (size_t i = before; i < calls.size(); ++i) requests += calls[i].rfind("beginMove", 0) == 0 ? 1 : 0;
    EXPECT_EQ(requests, c.requests);
    EXPECT_EQ(askedLines() - askedBefore, c.onTitleBar ? 1 : 0);
    EXPECT_EQ(inside().isWindowDrag, c.managerMoves);
    input.leftUp();
    input.setFlags(0);
    runAll();
  }
}

// With a manager whose bindings are known, a title-bar drag with the drag key
// held from the press is a window drag at the first motion that leaves the
// press: no frame read and no wait for the manager comes before the zones.
TEST_F(DragTest, AKnownManagerMakesADragKeyDragAWindowDragWithNoRead) {
  struct Case {
    const char* what;
    bool managerMoves;
    Point to;
    bool answerAfterTheMotion;
    int requests;
    bool windowDrag;
  };
  const Case cases[] = {
      {"the manager is asked to move the window", false, {700, 450}, false, 1, true},
      {"the manager moves the window itself", true, {700, 450}, false, 0, true},
      {"the pointer barely moved", false, {244, 112}, false, 0, false},
      {"the press's answer comes after the motion", false, {700, 450}, true, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    restartWithTitleBar(c.managerMoves);
    input.setFlags(kShift);
    input.leftDown({240, 110});
    if (!c.answerAfterTheMotion) runAll();
    const size_t before = desktop.callTexts().size();
    input.leftDragged(c.to);
    runAll();
    int requests = 0, reads = 0;
    const auto calls = desktop.callTexts();
    for (size_t i = before; i < calls.size(); ++i) {
      requests += calls[i].rfind("beginMove", 0) == 0 ? 1 : 0;
      reads += calls[i].rfind("awaitManager", 0) == 0 || calls[i].rfind("frame", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(requests, c.requests);
    EXPECT_EQ(reads, c.answerAfterTheMotion ? 1 : 0) << "only the press's own frame read";
    EXPECT_EQ(inside().isWindowDrag, c.windowDrag);
    EXPECT_EQ(shown(0), c.windowDrag);
    input.leftUp();
    input.setFlags(0);
    runAll();
  }
  desktop.setManagerMovesTitleBarDrag(std::nullopt);
}

// A move the manager was asked for is ended at the release, before the drop
// is placed: begun once the button was already up, it would hold the pointer.
TEST_F(DragTest, AMoveAskedForIsEndedAtTheReleaseBeforeTheDrop) {
  for (const bool managerMoves : {false, true}) {
    SCOPED_TRACE(managerMoves ? "the manager moves the window itself" : "the manager is asked");
    restartWithTitleBar(managerMoves);
    input.setFlags(kShift);
    pressAt({240, 110});
    input.leftDragged({700, 450});
    runAll();
    const size_t before = desktop.callTexts().size();
    input.leftUp();
    runAll();
    const auto calls = desktop.callTexts();
    const auto from = calls.begin() + static_cast<std::ptrdiff_t>(before);
    const auto end = std::find_if(from, calls.end(), [](const std::string& t) { return t.rfind("endMove", 0) == 0; });
    const auto write = std::find_if(from, calls.end(), [](const std::string& t) { return t.rfind("setFrame", 0) == 0; });
    EXPECT_EQ(end != calls.end(), !managerMoves);
    EXPECT_NE(write, calls.end());
    if (!managerMoves) {
      EXPECT_LT(end, write);
    }
    EXPECT_EQ(frameOf(editor), zone(0, 1));
    input.setFlags(0);
  }
  desktop.setManagerMovesTitleBarDrag(std::nullopt);
}

TEST_F(DragTest, NoSizeComesBackWhenResizedSinceTheSnapOrTurnedOff) {
  struct Case {
    const char* what;
    bool restoreOn;
    double widthSinceSnap;
  };
  for (const Case& c : {Case{"resized by hand", true, 480 + 4}, Case{"restore off", false, 480}}) {
    SCOPED_TRACE(c.what);
    controller.reset();
    start([&](quire::Settings& s) { s.restoreSizeOnDrag = c.restoreOn; });
    const Rect snapped = zone(0, 0);
    inside().snapMemory.rememberSnap(kEditorNumber, Rect(100, 100, 640, 480), snapped);
    desktop.edit(editor, [&](sim::SimWindow& w) { w.frame = Rect(snapped.origin, {c.widthSinceSnap, 900}); });
    pressAt({240, 100});
    dragTo({340, 120});
    EXPECT_EQ(frameOf(editor).size, (quire::Size{c.widthSinceSnap, 900}));
    input.leftUp();
    runAll();
  }
}

TEST_F(DragTest, OccupantsAreTheOtherRegularWindowsInZonesFrontFirst) {
  start();
  input.setFlags(kShift);
  const WindowHandle back = addWindow(kViewer, zone(0, 2), 602);
  const WindowHandle front = addWindow(kEditor, zone(0, 2), 603);
  addWindow(kAgent, zone(0, 1), 604);                       // not a regular application
  addWindow(kViewer, Rect(200, 200, 300, 300), 605);        // in no zone
  addWindow(kViewer, zone(1, 3), 606);                      // on the external display
  desktop.edit(editor, [&](sim::SimWindow& w) { w.frame = zone(0, 0); });
  desktop.raiseToFront(editor);
  (void)back;
  (void)front;

  pressAt({240, 100});
  dragTo({260, 120});
  ASSERT_TRUE(inside().isWindowDrag);
  ASSERT_EQ(inside().occupants.size(), 2u);
  const auto& here = inside().occupants.at(0);
  ASSERT_EQ(here.size(), 2u);
  EXPECT_EQ(here[0].window.id, 603u);
  EXPECT_EQ(here[1].window.id, 602u);
  EXPECT_EQ(here[0].zones, ZoneSet{2});
  EXPECT_EQ(inside().occupants.at(1).at(0).zones, ZoneSet{3});

  ASSERT_EQ(overlayWindow(0).strips.size(), 1u);
  const OverlayIconStrip& strip = overlayWindow(0).strips[0];
  EXPECT_EQ(strip.zoneId, 2);
  EXPECT_EQ(strip.icons, (std::vector<ImageRef>{icon("org.example.editor"), icon("org.example.viewer")}));

  // The release clears them, and the icons with them.
  input.leftUp();
  runAll();
  EXPECT_TRUE(inside().occupants.empty());
  EXPECT_TRUE(overlayWindow(0).strips.empty());
}

TEST_F(DragTest, AnOnScreenListAnsweringAfterTheReleaseRecordsNoOccupants) {
  start();
  addWindow(kViewer, zone(0, 2), 602);
  pressAt({150, 150});
  desktop.edit(editor, [](sim::SimWindow& w) { w.frame.origin.x += 40; });
  clock.advance(31 * kMillis);
  input.leftDragged({190, 150});
  queue.runAll();
  main.runAll();  // the read's answer asks for the list
  ASSERT_TRUE(inside().isWindowDrag);
  input.leftUp();
  runAll();
  EXPECT_TRUE(inside().occupants.empty());
  EXPECT_TRUE(overlayWindow(0).strips.empty());
}

// ------------------------------------------------------------------ linked edges

class LinkedEdgesTest : public DragTest {
 protected:
  void SetUp() override {
    start();
    left = zone(0, 0);
    desktop.edit(editor, [&](sim::SimWindow& w) { w.frame = left; });
    middle = addWindow(kViewer, zone(0, 1), 602);
    other = addWindow(kViewer, Rect(1440, 0, 480, 540), 603);  // a zone of the external display
    controller->setOnPlaced([this](const PlacedMove& m) { moves.push_back(m); });
  }
  // The user drags the right edge of the snapped editor by `by` points.
  void resizeRightEdge(double by) {
    pressAt({left.maxX() - 2, 450});
    desktop.edit(editor, [&](sim::SimWindow& w) { w.frame.size.width += by; });
    clock.advance(31 * kMillis);
    input.leftDragged({left.maxX() - 2 + by, 450});
    runAll();
    input.leftUp();
    runAll();
  }

  Rect left;
  WindowHandle middle, other;
  std::vector<PlacedMove> moves;
};

TEST_F(LinkedEdgesTest, AResizeOfMoreThanTwoPointsMovesTheNeighbourInOneUndoStep) {
  resizeRightEdge(30);
  EXPECT_EQ(frameOf(middle), Rect(510, 0, 450, 900));
  EXPECT_EQ(frameOf(other), Rect(1440, 0, 480, 540)) << "another display's windows stay";
  ASSERT_EQ(moves.size(), 2u);
  EXPECT_EQ(moves[0].group, "Resize");
  EXPECT_EQ(moves[0].before, left);
  EXPECT_EQ(moves[0].after, Rect(0, 0, 510, 900));
  EXPECT_EQ(moves[0].appId, "org.example.editor");
  EXPECT_EQ(moves[1].group, "Resize");
  EXPECT_TRUE(logged("Linked edges: resizing 1 neighbour(s)"));
  EXPECT_TRUE(logged("Placed: Viewer via linked edge on display 0:"));
}

TEST_F(LinkedEdgesTest, SmallResizesAndPlainClicksMoveNothing) {
  for (double by : {0.0, 2.0}) {
    SCOPED_TRACE(by);
    resizeRightEdge(by);
    EXPECT_EQ(frameOf(middle), zone(0, 1));
    EXPECT_TRUE(moves.empty());
    desktop.edit(editor, [&](sim::SimWindow& w) { w.frame = left; });
  }
  resizeRightEdge(3);
  EXPECT_EQ(frameOf(middle), Rect(483, 0, 477, 900));
}

TEST_F(LinkedEdgesTest, OffWhenTheSettingIsOffOrTheWindowWasInNoZone) {
  auto config = controller->appConfig();
  config.settings.linkedEdges = false;
  controller->setAppConfig(config);
  resizeRightEdge(30);
  EXPECT_EQ(frameOf(middle), zone(0, 1));

  config.settings.linkedEdges = true;
  controller->setAppConfig(config);
  desktop.edit(editor, [&](sim::SimWindow& w) { w.frame = Rect(0, 0, 400, 900); });
  left = Rect(0, 0, 400, 900);
  resizeRightEdge(30);
  EXPECT_EQ(frameOf(middle), zone(0, 1));
  EXPECT_TRUE(moves.empty());
}

}  // namespace
}  // namespace tilewick::dragtest
