// Drawing where a window goes.
#include "tests/shell/shell_fixture.hpp"

namespace tilewick {
namespace {

using DrawTest = ShellFixture;

TEST_F(DrawTest, TheFrontWindowGoesWhereTheRectangleWasDrawnWithUndoInTheGroupDraw) {
  launch();
  const auto h = addWindow(kEditorPid, quire::Rect(100, 100, 400, 300), 7);
  desktop.setFrontmostApp(kEditorPid);
  desktop.setFocusedWindow(kEditorPid, h);
  delegate->perform(quire::AppCommand::simple(quire::AppCommand::Case::draw));
  runAll();
  ASSERT_EQ(openDrawPanels(), 2u);
  EXPECT_TRUE(logged("Draw: requested, front app Editor"));
  EXPECT_TRUE(logged("Draw: overlay up on 2 display(s) for Editor"));
  // The user draws on the external display (panel-local points, away from every edge).
  drawPanels.drag(1, {60, 100.5}, {872.6, 501.4});
  runAll();
  // The drag covers 812.6 by 400.9 points; the log cuts both to whole numbers.
  EXPECT_TRUE(logged("Draw: placing Editor's window at 812\u00D7400 on display 1"));
  const auto placed = desktop.window(h)->frame;
  // External starts at x = 1440, so the panel-local 60 becomes 1500. Panel points count down from
  // the top and window frames up from the bottom: the lower edge at 501.4 lands at 900 - 501.4 =
  // 398.6. The tolerance leaves room for rounding.
  EXPECT_NEAR(placed.minX(), 1500, 1);
  EXPECT_NEAR(placed.minY(), 900 - 100.5 - 400.9, 1);  // flipped on the primary display
  ASSERT_TRUE(delegate->shell().arranger()->undoTitle());
  EXPECT_EQ(*delegate->shell().arranger()->undoTitle(), "Undo Draw");
}

TEST_F(DrawTest, ASecondRequestCancelsTheDrawingUnderWay) {
  launch();
  const auto h = addWindow(kEditorPid, quire::Rect(100, 100, 400, 300), 7);
  desktop.setFrontmostApp(kEditorPid);
  desktop.setFocusedWindow(kEditorPid, h);
  delegate->startDraw();
  // The overlay has to be up before the second request, which closes it and starts no new drawing.
  runAll();
  delegate->startDraw();
  runAll();
  EXPECT_EQ(openDrawPanels(), 0u);
  const auto draws = lines("Draw: cancel");
  EXPECT_EQ(draws, (std::vector<std::string>{"Draw: cancelled", "Draw: cancelled by a second request"}));
}

TEST_F(DrawTest, WhenThisApplicationIsInFrontTheTopmostRegularWindowIsUsed) {
  launch();
  addWindow(kTermPid, quire::Rect(0, 0, 400, 300), 3);
  addWindow(kEditorPid, quire::Rect(100, 100, 400, 300), 7);  // in front
  // This application is passed over. The editor's window was added last, so it lies on top of the
  // terminal's, and it is taken without the "no focused window" line that another application
  // would leave.
  desktop.setFrontmostApp(kOwnPid);
  delegate->startDraw();
  runAll();
  EXPECT_TRUE(logged("Draw: overlay up on 2 display(s) for Editor"));
  EXPECT_FALSE(logged("Draw: Tilewick has no focused window"));
}

TEST_F(DrawTest, AnApplicationWithoutAFocusedWindowFallsBackAndNoWindowAtAllBeeps) {
  launch();
  // Terminal is in front but no window exists at all, so the search first falls back and then
  // gives up, which leaves both lines and one beep.
  desktop.setFrontmostApp(kTermPid);
  delegate->startDraw();
  runAll();
  EXPECT_TRUE(logged("Draw: Terminal has no focused window; using the topmost window"));
  EXPECT_TRUE(logged("Draw: no window to place"));
  EXPECT_EQ(desktop.beeps(), 1);
  EXPECT_EQ(openDrawPanels(), 0u);
}

TEST_F(DrawTest, NothingHappensBeforeTheServicesRun) {
  trust.trusted = false;
  launch();
  // Called directly and not through perform(), so startDraw() has to hold back by itself, before
  // it logs anything.
  delegate->startDraw();
  runAll();
  EXPECT_FALSE(logged("Draw:"));
  EXPECT_EQ(desktop.beeps(), 0);
}

}  // namespace
}  // namespace tilewick
