// The target while the drag key is held: the display under the pointer, zones and
// spans, digits, Esc, the timing of each highlight, and keys kept from the
// application where only grabs can keep them.
#include "drag_fixture.hpp"

namespace tilewick::dragtest {
namespace {

class TargetTest : public DragTest {
 protected:
  // Shift goes down before any press, so a drag begun afterwards has its target as soon as it is
  // recognised as a window drag.
  void startWithSpan(double spanDistance) {
    start([spanDistance](quire::Settings& s) { s.spanDistance = spanDistance; });
    input.setFlags(kShift);
  }
};

TEST_F(TargetTest, ThePointerPicksAZoneOrTheSpanNearASharedEdge) {
  struct Case {
    const char* what;
    double span;
    Point at;
    int screen;
    ZoneSet expected;
  };
  // Zones 0 and 1 meet at x 480. With a span distance of 24, x 470 is 10 points away and takes
  // both zones, while 455 is 25 away and takes only its own. At distance 0 the edge itself belongs
  // to the zone on its right. Left of the displays the nearest one becomes active, and x -20 still
  // reaches zone 0 because that zone begins within 24 points.
  const Case cases[] = {
      {"inside zone 1", 24, {700, 450}, 0, {1}},
      {"near the edge of zones 0 and 1", 24, {470, 450}, 0, {0, 1}},
      {"just beyond the span distance", 24, {455, 450}, 0, {0}},
      {"span distance 0 left of the edge", 0, {479, 450}, 0, {0}},
      {"span distance 0 on the edge", 0, {480, 450}, 0, {1}},
      {"external display, corner of four zones", 24, {1440 + 960, 900 - 540}, 1, {0, 1, 2, 3}},
      {"left of every display: the nearest, outside its zones", 24, {-300, 450}, 0, {}},
      {"left of every display, within the span distance", 24, {-20, 450}, 0, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The previous case may have dropped the window into a zone, and the span distance is handed
    // over at the start, so each case needs a new controller and the same starting frame.
    controller.reset();
    desktop.edit(editor, [](sim::SimWindow& w) { w.frame = Rect(100, 100, 400, 300); });
    startWithSpan(c.span);
    windowDragTo(c.at);
    EXPECT_EQ(inside().activeScreen, c.screen);
    EXPECT_TRUE(shown(static_cast<size_t>(c.screen)));
    EXPECT_EQ(inside().hovered, c.expected);
    EXPECT_EQ(inside().overlays[static_cast<size_t>(c.screen)]->highlighted(), c.expected);
    input.leftUp();
    runAll();
  }
}

TEST_F(TargetTest, AGapWiderThanTwiceTheSpanDistanceHighlightsNothing) {
  start([](quire::Settings& s) { s.spanDistance = 0; });
  input.setFlags(kShift);
  // The frames are replaced after the start, leaving a gap from x 400 to 500. The pointer at 450
  // is 50 points from either zone and the reach is 0, so the overlay shows without a target and
  // the release keeps the window's size.
  inside().zoneFrames[0] = {{0, quire::Rect(0, 0, 400, 900)}, {1, quire::Rect(500, 0, 400, 900)}};
  windowDragTo({450, 450});
  EXPECT_TRUE(shown(0));
  EXPECT_TRUE(inside().hovered.empty());
  input.leftUp();
  runAll();
  EXPECT_EQ(frameOf(editor).size, (quire::Size{400, 300})) << "nothing dropped";
}

TEST_F(TargetTest, MovingToAnotherDisplaySwitchesOverlaysAndDropsTheDigits) {
  startWithSpan(24);
  windowDragTo({300, 300});
  input.keyDown(20);  // 3
  ASSERT_EQ(inside().hovered, (ZoneSet{2}));
  dragTo({1440 + 300, 300});
  EXPECT_FALSE(shown(0));
  EXPECT_TRUE(shown(1));
  // A digit's pick holds only on the display where it was made. On arrival the pointer decides
  // again, here for zone 0 of the second display.
  EXPECT_FALSE(inside().keyedZones);
  EXPECT_EQ(inside().hovered, (ZoneSet{0}));
  dragTo({1440 + 400, 300});
  dragTo({300, 300});
  // The move to 1440 + 400 stays on the same display and adds no entry. Entering the first display
  // counts as a switch too, which makes three.
  EXPECT_EQ(inside().dragScreensVisited, (std::vector<int>{0, 1, 0}));
  EXPECT_EQ(inside().dragScreenSwitches, 3);
  EXPECT_EQ(overlayWindow(0).calls.back(), "alpha 1");
}

TEST_F(TargetTest, EachHighlightChangeIsTimedFromTheEventsArrival) {
  startWithSpan(24);
  // If the clock stood still, arrival and drawing would carry the same time and the measured
  // duration could not be above 0.
  clock.setTickPerRead(50'000);  // 50 µs between two readings of the clock
  windowDragTo({300, 300});
  const int first = metrics.highlightUpdates;
  ASSERT_GE(first, 1);
  dragTo({310, 300});  // same zone: nothing drawn, nothing counted
  EXPECT_EQ(metrics.highlightUpdates, first);
  dragTo({700, 300});
  EXPECT_EQ(metrics.highlightUpdates, first + 1);
  EXPECT_EQ(inside().dragHighlights, first + 1);
  ASSERT_TRUE(metrics.lastHighlightMicros);
  EXPECT_GT(*metrics.lastHighlightMicros, 0);
  EXPECT_GE(metrics.worstHighlightMicros, *metrics.lastHighlightMicros);
  EXPECT_EQ(inside().dragWorstMicros, metrics.worstHighlightMicros);
}

TEST_F(TargetTest, DigitsPickZonesByIdAndTheZonesBetweenJoin) {
  startWithSpan(24);
  windowDragTo({300, 300});
  struct Step {
    int keyCode;
    std::optional<ZoneSet> keyed;
    ZoneSet hovered;
  };
  // The steps build on each other within one drag. Digit n toggles zone n - 1, and the picks are
  // kept apart from the target: picks 0 and 2 give the target 0, 1, 2, and zone 1 leaves again
  // once 0 is unpicked. Removing the last pick leaves no value rather than an empty set, which
  // hands the choice back to the pointer in zone 0.
  const Step steps[] = {
      {18, ZoneSet{0}, {0}},           // 1
      {85, ZoneSet{0, 2}, {0, 1, 2}},  // keypad 3: the zone between joins
      {21, ZoneSet{0, 2}, {0, 1, 2}},  // 4: no such zone, kept from the application, no change
      {18, ZoneSet{2}, {2}},           // 1 again
      {20, std::nullopt, {0}},         // 3 again: the pointer decides
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.keyCode);
    // The result tells whether the key reached the application, so false means it was kept.
    EXPECT_FALSE(input.keyDown(s.keyCode));
    EXPECT_EQ(inside().keyedZones, s.keyed);
    EXPECT_EQ(inside().hovered, s.hovered);
  }
  EXPECT_TRUE(input.keyDown(29)) << "0 is not a zone key";
  EXPECT_TRUE(input.keyDown(0)) << "nor is a letter";

  // Picked zones are what drops, and the summary says so.
  input.keyDown(19);
  // The pointer is still in zone 0, so landing in zone 1 shows that a picked zone outranks it at
  // the drop.
  input.leftUp();
  runAll();
  EXPECT_EQ(frameOf(editor), zone(0, 1));
  EXPECT_TRUE(logged("Window drag")) << testing::PrintToString(logTexts());
  const std::string summary = [&] {
    for (const auto& t : logTexts())
      if (t.rfind("Window drag", 0) == 0) return t;
    return std::string();
  }();
  // The summary names a zone by its digit, so zone id 1 appears as 2.
  EXPECT_NE(summary.find("drop=2 (keys)"), std::string::npos) << summary;
}

TEST_F(TargetTest, EscCancelsTheSnapForTheRestOfTheDrag) {
  startWithSpan(24);
  windowDragTo({300, 300});
  ASSERT_TRUE(shown(0));
  EXPECT_FALSE(input.keyDown(53));
  EXPECT_TRUE(inside().cancelled);
  EXPECT_FALSE(shown(0));
  EXPECT_TRUE(logged("Drag snap cancelled with Esc"));
  EXPECT_FALSE(input.keyTapEnabled());

  // Letting go of the drag key and pressing it again must not lift the cancellation, which lasts
  // until the button goes up.
  input.setFlags(0);
  input.setFlags(kShift);
  dragTo({700, 300});
  EXPECT_FALSE(shown(0));
  input.leftUp();
  runAll();
  EXPECT_EQ(frameOf(editor).size, (quire::Size{400, 300})) << "nothing dropped";
}

TEST_F(TargetTest, KeysOutsideTargetingReachTheApplication) {
  start();
  EXPECT_TRUE(input.keyDown(53)) << "no drag";
  input.setFlags(kShift);
  pressAt({150, 150});
  EXPECT_TRUE(input.keyDown(53)) << "the window hasn't moved";
  input.setFlags(0);
  dragTo({300, 300});
  ASSERT_TRUE(inside().isWindowDrag);
  EXPECT_TRUE(input.keyDown(53)) << "the drag key isn't held";
  EXPECT_TRUE(input.keyDown(18));
  EXPECT_FALSE(inside().cancelled);
}

// Where keys can only be kept from applications by grabbing them beforehand.
TEST_F(TargetTest, KeysAreGrabbedExactlyWhileTargeting) {
  input.setCapabilities({false, false});
  input.holdKeysElsewhere({53, 92});
  start();
  pressAt({150, 150});
  dragTo({300, 300});
  EXPECT_TRUE(input.grabbedKeys().empty());

  input.setFlags(kShift);
  // Digits 1 to 9 of the top row and 1 to 8 of the keypad. Esc (53) and keypad 9 (92) are missing
  // because another program holds them; a refused key does not stop the others from being grabbed.
  std::set<int> expected{18, 19, 20, 21, 22, 23, 25, 26, 28, 83, 84, 85, 86, 87, 88, 89, 91};
  EXPECT_EQ(input.grabbedKeys(), expected);
  const std::string refusedEsc = "Keyboard tap for keys-while-dragging couldn't take Esc; another program holds it";
  EXPECT_TRUE(logged(refusedEsc, true));
  EXPECT_TRUE(logged("Keyboard tap for keys-while-dragging couldn't take keypad 9; another program holds it", true));

  EXPECT_FALSE(input.keyDown(20)) << "a grabbed digit";
  EXPECT_EQ(inside().hovered, (ZoneSet{2}));
  input.setFlags(0);
  EXPECT_TRUE(input.grabbedKeys().empty());
  input.setFlags(kShift);

  // Esc, held by another program, reaches it and still cancels the snap.
  EXPECT_TRUE(input.keyDown(53));
  EXPECT_TRUE(inside().cancelled);
  EXPECT_TRUE(input.grabbedKeys().empty());
  input.leftUp();
  runAll();

  // The refusal is told once.
  desktop.edit(editor, [](sim::SimWindow& w) { w.frame = Rect(100, 100, 400, 300); });
  windowDragTo({300, 300});
  size_t told = 0;
  // Targeting has begun three times by now, twice in the first drag and once in the second, yet
  // the refusal is logged once.
  for (const auto& t : logTexts(true)) told += t == refusedEsc ? 1 : 0;
  EXPECT_EQ(told, 1u);
  // What the debug panel tells of them.
  EXPECT_EQ(controller->refusedKeys(), (std::set<int>{53, 92}));
}

}  // namespace
}  // namespace tilewick::dragtest
