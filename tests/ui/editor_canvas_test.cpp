/*
 * Drives an EditorCanvas with made-up pointer positions and checks the geometry it reports and the
 * edit requests it hands back. The mouse handlers return requests as Action values, so the gesture
 * test plays the editor's part and writes a proposed selection back itself. A gesture is
 * mouseDown, some number of mouseDragged calls, then mouseUp, with the canvas holding the drag
 * state in between. Input points are in view coordinates, where the area starts at y = 30, while
 * splits and line moves carry fractions of the inner rectangle.
 */
#include "app/ui/editor_canvas.hpp"

#include <gtest/gtest.h>

namespace tilewick {
namespace {

using Action = EditorCanvas::Action;
using Axis = quire::GridSpec::Axis;
using quire::GridSpec;
using quire::Point;
using quire::Rect;

// A display 1000 × 530 whose top 30 points are the menu bar: the area is 1000 × 500.
const Rect kArea(0, 30, 1000, 500);

}  // namespace

// GoogleTest finds this through argument-dependent lookup, so it must sit directly in tilewick;
// lookup from Action would not reach into the unnamed namespace. That is why the unnamed namespace
// closes above and opens again below.
void PrintTo(const EditorCanvas::Action& a, std::ostream* os) {
  // get_if yields null unless that alternative is held. Select prints just its size, so two
  // different selections of equal size read the same in a failure message.
  if (const auto* s = std::get_if<Action::Split>(&a.value)) {
    *os << "split(" << s->zone << ", " << (s->axis == Axis::vertical ? "vertical" : "horizontal") << ", " << s->at
        << ")";
  } else if (const auto* m = std::get_if<Action::MoveLine>(&a.value)) {
    *os << "moveLine(" << m->index << ", " << m->to << ")";
  } else if (const auto* sel = std::get_if<Action::Select>(&a.value)) {
    *os << "select(" << sel->zones.size() << " zones)";
  } else {
    *os << "beginLineDrag";
  }
}

namespace {

// Left column whole; right column cut into top and bottom: the horizontal line
// separates zones only on the right half.
GridSpec tee() { return *GridSpec::make({0.5, 0.5}, {0.5, 0.5}, {{0, 1}, {0, 2}}); }

TEST(EditorCanvasTest, LineToleranceGrowsWithTheGap) {
  // The four pairs fit max(6, gap / 2 + 4): a gap of 4 gives exactly 6, 8 gives 8 and 40 gives 24.
  for (auto [gap, tolerance] : std::vector<std::pair<double, double>>{{0, 6}, {4, 6}, {8, 8}, {40, 24}}) {
    EditorCanvas canvas(GridSpec::evenColumns(2), gap, kArea);
    EXPECT_EQ(canvas.lineTolerance(), tolerance) << "gap " << gap;
  }
}

TEST(EditorCanvasTest, MapsBetweenViewAndUnitSquareInsideHalfTheGap) {
  EditorCanvas canvas(GridSpec::evenColumns(2), 20, kArea);
  // A gap of 20 insets the area by 10 on each side, so 1000 × 500 becomes 980 × 480.
  EXPECT_EQ(canvas.innerRect(), Rect(10, 40, 980, 480));
  // (500 - 10) / 980 and (280 - 40) / 480 are both 0.5.
  EXPECT_EQ(canvas.unitPoint({500, 280}), (Point{0.5, 0.5}));
  // Not clamped: the margin gives values outside the unit square.
  EXPECT_LT(canvas.unitPoint({5, 35}).x, 0);
  // The right half starts at 10 + 0.5 × 980 = 500. zoneRect then takes another 10 off each side:
  // 510 to 980 across, 50 to 510 down.
  EXPECT_EQ(canvas.viewRect(Rect(0.5, 0, 0.5, 1)), Rect(500, 40, 490, 480));
  // Zones sit a full gap apart and half a gap from the display's edge.
  EXPECT_EQ(canvas.zoneRect(Rect(0.5, 0, 0.5, 1)), Rect(510, 50, 470, 460));
}

TEST(EditorCanvasTest, LineHitFindsRealZoneBordersVerticalFirst) {
  // With no gap the lines lie at x = 500 and y = 30 + 250 = 280, and the tolerance is 6.
  EditorCanvas canvas(tee(), 0, kArea);
  struct Case {
    Point p;
    std::optional<EditorCanvas::Line> line;
  };
  // The tolerance is inclusive: x = 494 is exactly 6 away and hits, while 507 is 7 away and
  // misses.
  const std::vector<Case> cases{
      {{503, 150}, EditorCanvas::Line{Axis::vertical, 0}},
      {{494, 150}, EditorCanvas::Line{Axis::vertical, 0}},
      {{507, 150}, std::nullopt},
      {{750, 284}, EditorCanvas::Line{Axis::horizontal, 0}},
      // On the left half the horizontal line separates nothing.
      {{250, 280}, std::nullopt},
      // Where both lines are near, the vertical one wins.
      {{501, 281}, EditorCanvas::Line{Axis::vertical, 0}},
  };
  for (const auto& c : cases) EXPECT_EQ(canvas.lineHit(c.p), c.line) << quire::toString(c.p);
}

TEST(EditorCanvasTest, HighlightIsDrawnOnlyWhereTheLineSeparatesZones) {
  EditorCanvas canvas(tee(), 0, kArea);
  const auto segments = canvas.lineSegments({Axis::horizontal, 0});
  // The horizontal line borders zones along half its length, so it yields half as many pieces as
  // the vertical one, which gives 200 below.
  ASSERT_EQ(segments.size(), 100u);
  for (const auto& s : segments) {
    EXPECT_GE(s.minX(), 500);
    // Each piece is 4 points thick and centred on the line: 280 - 2 = 278.
    EXPECT_EQ(s.minY(), 278);
    EXPECT_EQ(s.height(), 4);
  }
  EXPECT_EQ(canvas.lineSegments({Axis::vertical, 0}).size(), 200u);
  // The tee has a single vertical line, index 0; an index past the end gives an empty list and no
  // failure.
  EXPECT_TRUE(canvas.lineSegments({Axis::vertical, 1}).empty());
}

// One scripted gesture. What is sent before release is kept apart from what mouseUp sends, because
// a split must wait until the press has proved to be a click.
struct Gesture {
  const char* name;
  GridSpec grid;
  std::set<int64_t> selection;
  Point down;
  std::vector<Point> drags;
  bool shiftOnRelease;
  std::vector<Action> whileDragging;  // down and drags
  std::vector<Action> onRelease;
  double gap = 0;
};

TEST(EditorCanvasTest, GesturesMakeTheirEditRequests) {
  // A move of (3, 2) is about 3.6 points and still counts as a click, so the split uses the press
  // at x = 250, giving 0.25. A move of (4, 3) is 5 points and starts a selection. For the
  // shift-click, (130 - 30) / 500 = 0.2. In the margin case the gap of 20 moves the inner top to y
  // = 40, so y = 32 is within the area but in no zone.
  const std::vector<Gesture> cases{
      {"press on a line without moving", GridSpec::evenColumns(2), {}, {500, 200}, {}, false,
       {Action{Action::BeginLineDrag{}}}, {}},
      {"drag a line, unclamped", GridSpec::evenColumns(2), {}, {500, 200}, {{600, 200}, {1100, 200}}, false,
       {Action{Action::BeginLineDrag{}}, Action{Action::MoveLine{Axis::vertical, 0, 0.6}},
        Action{Action::MoveLine{Axis::vertical, 0, 1.1}}},
       {}},
      {"click splits left and right at the press", GridSpec::evenColumns(2), {}, {250, 130}, {{253, 132}}, false,
       {}, {Action{Action::Split{0, Axis::vertical, 0.25}}}},
      {"shift-click splits top and bottom", GridSpec::evenColumns(2), {}, {750, 130}, {}, true, {},
       {Action{Action::Split{1, Axis::horizontal, 0.2}}}},
      {"moving more than 4 points selects", GridSpec::evenColumns(2), {}, {400, 100}, {{404, 103}, {600, 150}},
       false, {Action{Action::Select{{0}}}, Action{Action::Select{{0, 1}}}}, {}},
      {"a click with a selection only clears it", GridSpec::evenColumns(2), {0, 1}, {250, 130}, {}, false, {},
       {Action{Action::Select{}}}},
      {"a click in the margin splits nothing", GridSpec::evenColumns(2), {}, {250, 32}, {}, false, {}, {}, 20},
      {"a click outside the area splits nothing", GridSpec::evenColumns(2), {}, {250, 10}, {}, false, {}, {}},
  };
  for (const auto& c : cases) {
    EditorCanvas canvas(c.grid, c.gap, kArea);
    canvas.selection = c.selection;
    std::vector<Action> sent = canvas.mouseDown(c.down);
    for (const Point& p : c.drags) {
      for (auto& a : canvas.mouseDragged(p)) sent.push_back(a);
      // The editor writes the proposed selection back.
      if (!sent.empty()) {
        // Later drags and mouseUp then see the selection as it would be in the editor.
        if (const auto* s = std::get_if<Action::Select>(&sent.back().value)) canvas.selection = s->zones;
      }
    }
    EXPECT_EQ(sent, c.whileDragging) << c.name;
    EXPECT_EQ(canvas.mouseUp(c.shiftOnRelease), c.onRelease) << c.name;
    // Release must end the drag whichever kind it was, or the next press would start from stale
    // state.
    EXPECT_EQ(canvas.drag().kind, EditorCanvas::Drag::Kind::none) << c.name;
  }
}

TEST(EditorCanvasTest, ClearingRubberBandSendsTheEmptySelection) {
  EditorCanvas canvas(GridSpec::evenColumns(2), 0, kArea);
  canvas.selection = {0};
  // The request must carry an empty set; sending no request would leave zone 0 selected in the
  // editor.
  canvas.mouseDown({250, 100});
  // A band that touches no zone: above the area.
  EXPECT_EQ(canvas.mouseDragged({250, 20}), std::vector<Action>{Action{Action::Select{}}});
}

TEST(EditorCanvasTest, HoverFeedbackStaysOffLinesAndOutsideTheArea) {
  EditorCanvas canvas(GridSpec::evenColumns(2), 0, kArea);
  canvas.mouseMoved({500, 200});  // on the line
  EXPECT_EQ(canvas.hoveredZone(), std::nullopt);
  // The shared border at x = 500 counts as zone 1, so a zone is still under the pointer although
  // hover feedback is off.
  EXPECT_EQ(canvas.zoneUnderPointer(), 1);
  EXPECT_EQ(canvas.splitPreview(), std::nullopt);
  EXPECT_EQ(canvas.highlightedLine(), (EditorCanvas::Line{Axis::vertical, 0}));

  canvas.mouseMoved({250, 200});
  EXPECT_EQ(canvas.hoveredZone(), 0);
  using Ends = std::pair<Point, Point>;
  // The preview spans the zone, not the whole display. Shift turns it at once, without another
  // mouse move: the second one runs across zone 0 from x = 0 to 500.
  EXPECT_EQ(canvas.splitPreview(), (Ends{{250, 30}, {250, 530}}));
  canvas.flagsChanged(true);
  EXPECT_EQ(canvas.splitPreview(), (Ends{{0, 200}, {500, 200}}));
  canvas.selection = {1};
  // With a selection a click would just clear it, so no split is promised.
  EXPECT_EQ(canvas.splitPreview(), std::nullopt);

  canvas.mouseMoved({250, 10});
  EXPECT_EQ(canvas.zoneUnderPointer(), std::nullopt);
  canvas.mouseExited();
  EXPECT_EQ(canvas.hover(), std::nullopt);
  EXPECT_EQ(canvas.zoneUnderPointer(), std::nullopt);
}

TEST(EditorCanvasTest, ContextMenuOnlyOverZones) {
  EditorCanvas canvas(GridSpec::evenColumns(2), 20, kArea);
  EXPECT_EQ(canvas.contextTarget({5, 100}), std::nullopt);    // margin
  EXPECT_EQ(canvas.contextTarget({300, 5}), std::nullopt);    // menu bar
  // (745 - 10) / 980 = 0.75 and (280 - 40) / 480 = 0.5, the fractions a split at this spot would
  // use.
  const auto target = canvas.contextTarget({745, 280});
  ASSERT_TRUE(target);
  EXPECT_EQ(target->first, 1);
  EXPECT_EQ(target->second, (Point{0.75, 0.5}));
}

TEST(EditorCanvasTest, BadgeShowsOneBasedNumberAndWholePointSize) {
  const auto badge = EditorCanvas::badge(0, Rect(0, 0, 1280, 693.5));
  EXPECT_EQ(badge.number, "1");
  // The height of 693.5 is cut down to 693, not rounded up.
  EXPECT_EQ(badge.sizeLabel, "1280 \u00d7 693");
  // The diameters here fit a sixth of the shorter side, held between 36 and 84: 693.5 hits the
  // upper end, 100 the lower, and 300 gives 50.
  EXPECT_EQ(badge.diameter, 84);
  // The circle's centre lies 10 points above the middle of the rectangle, which leaves room for
  // the size label beneath it.
  EXPECT_EQ(badge.circle, Rect(640 - 42, 346.75 - 42 - 10, 84, 84));
  EXPECT_EQ(badge.labelTop, badge.circle.maxY() + 10);
  EXPECT_EQ(EditorCanvas::badge(11, Rect(0, 0, 100, 100)).diameter, 36);
  EXPECT_EQ(EditorCanvas::badge(11, Rect(0, 0, 300, 420)).diameter, 50);
  EXPECT_EQ(EditorCanvas::badge(11, Rect(0, 0, 300, 420)).number, "12");
}

}  // namespace
}  // namespace tilewick
