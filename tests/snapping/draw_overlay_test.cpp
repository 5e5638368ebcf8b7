/*
 * Drives a DrawOverlay against recorded panels and checks the rectangle a user draws to place a
 * window. Showing the overlay makes one panel for each display and pushes a cursor; mouse events
 * then arrive in the panel's own coordinates, edges snap to nearby zone and display edges, and the
 * finish callback gets a display index with a rectangle in global coordinates, or no value when
 * the drawing is cancelled. Ending a drawing on one display closes the panels on the others too.
 * The fixture collects the callback's answers in a list, so its length also proves that each
 * drawing ends exactly once.
 */
#include "app/snapping/draw_overlay.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/sim/recording_draw_panels.hpp"
#include "snapping/recording_logger.hpp"

namespace tilewick {
namespace {

using quire::Point;
using quire::Rect;
using Result = DrawOverlay::Result;

constexpr int kEsc = 53;

// The colour depends on the id, so an outline drawn with another zone's colour fails the
// comparison.
Rgba colorOf(int64_t id) { return {0.1 * static_cast<double>(id), 0.5, 0.9, 1}; }

// A 1920×1080 primary display with a 30-point strip at the top and two halves.
DrawOverlay::ScreenSpec primary() {
  // The three parts are the full frame, the visible frame and the zones, all in global
  // coordinates. The y axis points up, so a strip at the top lowers the visible top to 1050 and
  // leaves the origin at 0.
  return {Rect(0, 0, 1920, 1080), Rect(0, 0, 1920, 1050), {{0, Rect(0, 0, 960, 1050)}, {1, Rect(960, 0, 960, 1050)}}};
}

// A second display to the right, raised by 200, with its own halves.
DrawOverlay::ScreenSpec secondary() {
  return {Rect(1920, 200, 1280, 1024), Rect(1920, 200, 1280, 1000),
          {{0, Rect(1920, 200, 640, 1000)}, {1, Rect(2560, 200, 640, 1000)}}};
}

struct DrawOverlayTest : ::testing::Test {
  RecordingDrawPanels platform;
  RecordingLogger logger;
  // Members are built in the order they are declared, so the panels and the logger exist before
  // the overlay that takes them and are destroyed after it.
  DrawOverlay overlay{platform, logger, colorOf};
  std::vector<std::optional<Result>> results;

  void open(const std::vector<DrawOverlay::ScreenSpec>& screens, ImageRef icon = nullptr) {
    overlay.show(screens, "Editor", std::move(icon), [this](std::optional<Result> r) { results.push_back(r); });
  }
  // Every panel made so far is closed and gone, and the cursor is back.
  void expectAllClosed() {
    EXPECT_EQ(overlay.panelCount(), 0U);
    EXPECT_EQ(platform.cursorDepth(), 0);
    for (const RecordedDrawPanel& p : platform.panels()) {
      EXPECT_FALSE(p.open) << "panel " << p.serial;
      EXPECT_TRUE(p.destroyed) << "panel " << p.serial;
    }
  }
};

TEST_F(DrawOverlayTest, ADrawnRectangleSnapsToNearbyEdgesAndEndsInScreenCoordinates) {
  struct Case {
    const char* name;
    Point from;
    Point to;
    Rect expected;
  };
  // This display starts at the origin, so panel and global coordinates agree. Each edge snaps by
  // itself: x 10 goes to 0 and 950 to 960, while y 200 and 600 have nothing near. The reach of 16
  // points is inclusive: 976 snaps to 960 and widens the result to 540, but 976.5 stays and gives
  // 523.5.
  const Case cases[] = {
      {"far from every edge", {100, 100}, {500, 400}, Rect(100, 100, 400, 300)},
      {"dragged right to left", {500, 400}, {100, 100}, Rect(100, 100, 400, 300)},
      {"onto the display edge and the zone edge", {10, 200}, {950, 600}, Rect(0, 200, 960, 400)},
      {"onto the visible top", {300, 1040}, {700, 500}, Rect(300, 500, 400, 550)},
      {"exactly 16 points away", {976, 300}, {1500, 600}, Rect(960, 300, 540, 300)},
      {"just over 16 points away", {976.5, 300}, {1500, 600}, Rect(976.5, 300, 523.5, 300)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    results.clear();
    open({primary()});
    // Closed panels stay in the recording and serials run on from case to case, so the newest
    // panel is the last entry, not number 0.
    const int serial = static_cast<int>(platform.panels().size()) - 1;
    platform.drag(serial, c.from, c.to);
    ASSERT_EQ(results.size(), 1U);
    EXPECT_EQ(results[0], (Result{0, c.expected}));
    expectAllClosed();
  }
}

TEST_F(DrawOverlayTest, TwoDisplaysGiveTheDisplayIndexAndGlobalCoordinates) {
  platform.pointer = {2000, 500};  // on the second display
  open({primary(), secondary()});
  ASSERT_EQ(platform.panels().size(), 2U);
  EXPECT_EQ(platform.panels()[0].frame, primary().frame);
  EXPECT_EQ(platform.panels()[1].frame, secondary().frame);
  EXPECT_EQ(platform.keyPanel(), 1);
  // The keyboard goes to the panel under the pointer, and the cursor is pushed once for the whole
  // drawing, not once for each panel.
  EXPECT_EQ(platform.calls(), (std::vector<std::string>{"make 0", "make 1", "key 1", "push"}));

  // 6 points from the left zone's inner edge (x 640 on that display).
  platform.drag(1, {100, 100}, {634, 500});
  ASSERT_EQ(results.size(), 1U);
  EXPECT_EQ(results[0], (Result{1, Rect(2020, 300, 540, 400)}));
  expectAllClosed();
  EXPECT_EQ(logger.lines, (std::vector<LogLine>{{false, "Draw: mouse down"}}));
}

TEST_F(DrawOverlayTest, ARectangleBelowTheMinimumSizeCancelsTheWholeDrawing) {
  struct Step {
    char kind;  // 'd'own, 'm'ove, 'u'p
    Point p;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::optional<Result> expected;
    std::string logLine;
  };
  // Both minimums are inclusive and both must be met: 79.9 wide fails although it is 200 high. The
  // logged size is cut off, not rounded, so 79.9 reads 79 and a refused rectangle is not reported
  // as 80 wide.
  const Case cases[] = {
      {"exactly 80 × 60", {{'d', {500, 500}}, {'m', {580, 560}}, {'u', {580, 560}}}, Result{0, Rect(500, 500, 80, 60)},
       ""},
      {"79.9 wide", {{'d', {500, 500}}, {'m', {579.9, 700}}, {'u', {579.9, 700}}}, std::nullopt,
       "Draw: released without a big enough rectangle (79\u00D7200); cancelled"},
      {"59.9 high", {{'d', {500, 500}}, {'m', {700, 559.9}}, {'u', {700, 559.9}}}, std::nullopt,
       "Draw: released without a big enough rectangle (200\u00D759); cancelled"},
      {"a click without dragging", {{'d', {500, 500}}, {'u', {500, 500}}}, std::nullopt,
       "Draw: released without a big enough rectangle (0\u00D70); cancelled"},
      {"a new press forgets the big rectangle",
       {{'d', {100, 100}}, {'m', {900, 900}}, {'d', {500, 500}}, {'m', {520, 520}}, {'u', {520, 520}}}, std::nullopt,
       "Draw: released without a big enough rectangle (20\u00D720); cancelled"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    results.clear();
    logger.lines.clear();
    open({primary()});
    const int serial = static_cast<int>(platform.panels().size()) - 1;
    // Single events are sent because some cases have no motion between press and release, or a
    // second press without a release before it.
    for (const Step& step : c.steps) {
      if (step.kind == 'd') platform.mouseDown(serial, step.p);
      if (step.kind == 'm') platform.mouseDragged(serial, step.p);
      if (step.kind == 'u') platform.mouseUp(serial, step.p);
    }
    ASSERT_EQ(results.size(), 1U);
    EXPECT_EQ(results[0], c.expected);
    if (!c.logLine.empty()) {
      ASSERT_FALSE(logger.lines.empty());
      EXPECT_EQ(logger.lines.back(), (LogLine{false, c.logLine}));
    }
    expectAllClosed();
  }
}

TEST_F(DrawOverlayTest, EscAndARightClickEndTheDrawingOnEveryDisplay) {
  enum class Ender { escape, rightClick };
  for (Ender ender : {Ender::escape, Ender::rightClick}) {
    SCOPED_TRACE(ender == Ender::escape ? "Esc" : "right click");
    results.clear();
    platform.pointer = {-500, -500};  // on no display: the first panel takes the keyboard
    open({primary(), secondary()});
    const int first = static_cast<int>(platform.panels().size()) - 2;
    EXPECT_EQ(platform.keyPanel(), first);
    // The drawing is under way on the second display while the first has the keyboard, so Esc
    // arrives at a panel other than the one drawn on.
    platform.mouseDown(first + 1, {100, 100});
    platform.mouseDragged(first + 1, {400, 400});
    platform.keyDown(0);  // any other key does nothing
    EXPECT_TRUE(results.empty());
    if (ender == Ender::escape) {
      platform.keyDown(kEsc);
    } else {
      platform.rightMouseDown(first + 1);
    }
    EXPECT_EQ(results, (std::vector<std::optional<Result>>{std::nullopt}));
    expectAllClosed();
  }
}

TEST_F(DrawOverlayTest, ASecondShowCancelsTheFirstDrawingExactlyOnce) {
  std::vector<std::optional<Result>> first;
  overlay.show({primary()}, "Editor", nullptr, [&](std::optional<Result> r) { first.push_back(r); });
  open({primary(), secondary()});
  EXPECT_EQ(first, (std::vector<std::optional<Result>>{std::nullopt}));
  EXPECT_EQ(overlay.panelCount(), 2U);
  EXPECT_EQ(platform.cursorDepth(), 1);
  // The first drawing is taken down completely before the second makes a panel, which keeps the
  // cursor depth at 1. The keyboard is handed over as soon as its panel is made, before the next
  // display's.
  EXPECT_EQ(platform.calls(), (std::vector<std::string>{"make 0", "key 0", "push", "close 0", "pop", "destroy 0",
                                                        "make 1", "key 1", "make 2", "push"}));

  // The owner cancels; a later Esc or dismiss finds nothing open.
  overlay.dismiss(std::nullopt);
  // Even a dismissal that carries a rectangle reports nothing here, because the callback has
  // already been used.
  overlay.dismiss(Result{0, Rect(0, 0, 100, 100)});
  platform.keyDown(kEsc);
  EXPECT_EQ(results, (std::vector<std::optional<Result>>{std::nullopt}));
  EXPECT_EQ(first.size(), 1U);
  expectAllClosed();
}

TEST_F(DrawOverlayTest, AFinishMayOpenTheNextDrawing) {
  int finished = 0;
  overlay.show({primary()}, "Editor", nullptr, [&](std::optional<Result>) {
    ++finished;
    // This opens a drawing from inside the callback of the one that is ending. It works only if
    // the old state is cleared before the callback runs; cleaning up afterwards would close the
    // new panel and pop its cursor.
    open({secondary()});
  });
  platform.keyDown(kEsc);
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(overlay.panelCount(), 1U);
  EXPECT_EQ(platform.cursorDepth(), 1);
  platform.drag(1, {100, 100}, {400, 400});
  EXPECT_EQ(results, (std::vector<std::optional<Result>>{Result{0, Rect(2020, 300, 300, 300)}}));
}

TEST_F(DrawOverlayTest, WithoutDisplaysTheDrawingEndsAtOnceLeavingNothingBehind) {
  open({});
  // The callback still runs, so an owner waiting for the end of the drawing gets its answer even
  // when no panel could be made.
  EXPECT_EQ(results, (std::vector<std::optional<Result>>{std::nullopt}));
  EXPECT_EQ(overlay.panelCount(), 0U);
  EXPECT_TRUE(platform.calls().empty());
  EXPECT_EQ(platform.cursorDepth(), 0);
}

TEST_F(DrawOverlayTest, TheSceneShowsThePromptUntilARectangleIsDrawn) {
  auto icon = std::make_shared<const RasterImage>(RasterImage{1, 1, {0xff000000}});
  platform.pointer = {10, 10};
  open({primary(), secondary()}, icon);
  const RecordedDrawPanel& second = platform.panels()[1];
  EXPECT_EQ(second.icon, icon);
  ASSERT_EQ(second.scenes.size(), 1U);
  // A copy, so the prompt can still be compared after drawing has added more scenes.
  const DrawScene prompt = second.scenes[0];
  EXPECT_EQ(prompt.dim, (Rgba{0, 0, 0, 0.28}));
  // Outlines are in the panel's coordinates: the zone at 2560, 200 less the origin 1920, 200
  // begins at 640, 0.
  EXPECT_EQ(prompt.zones, (std::vector<DrawZoneOutline>{{Rect(0, 0, 640, 1000), colorOf(0).withAlpha(0.55)},
                                                       {Rect(640, 0, 640, 1000), colorOf(1).withAlpha(0.55)}}));
  EXPECT_FALSE(prompt.rectangle.has_value());
  // 60 points below the visible frame's top: 1024 − 24 − 60.
  EXPECT_EQ(prompt.label, (DrawLabel{"Drag to place Editor\u2019s window \u00B7 Esc to cancel", {640, 940}, true}));

  platform.mouseDown(1, {100, 100});
  platform.mouseDragged(1, {740.6, 580.9});
  const DrawScene drawing = platform.panels()[1].scenes.back();
  ASSERT_TRUE(drawing.rectangle.has_value());
  EXPECT_EQ(*drawing.rectangle, Rect(100, 100, 640.6, 480.9));
  // The label sits at the rectangle's centre, 100 + 640.6 / 2 = 420.3 across and 100 + 480.9 / 2 =
  // 340.45 up, and its text drops the fractions.
  EXPECT_EQ(drawing.label, (DrawLabel{"640 \u00D7 480", {420.3, 340.45}, false}));
  EXPECT_EQ(drawing.zones, prompt.zones);
}

}  // namespace
}  // namespace tilewick
