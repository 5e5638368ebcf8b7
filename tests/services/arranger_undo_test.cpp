/*
 * Checks how placed moves are grouped into undo steps and how undo and redo put windows back. Some
 * tests feed moves straight to recordMove() and inspect the stack, with no window on the desktop;
 * others drop real simulated windows, so the move travels through the snap controller and back to
 * the arranger. Grouping depends on virtual time, so the clock is advanced between moves to decide
 * whether they join.
 */
#include <gtest/gtest.h>

#include "tests/services/arranger_fixture.hpp"

namespace tilewick {
namespace {

using quire::Rect;

constexpr Pid kEditor = 10;

// Starts with the standard layouts, so the halves of the built-in display are 720×900 each.
class ArrangerUndoTest : public ArrangerFixture {
 protected:
  void SetUp() override {
    desktop.addApp(kEditor, "org.example.editor", "Editor");
    start();
  }
  PlacedMove move(std::optional<WindowNumber> number, Rect before, Rect after, std::string group = "Snap") {
    // The handle is derived from the number: 7 gives 107, and no number gives 100. Two moves
    // without a number therefore share a handle, and still count as separate windows.
    return PlacedMove{WindowRef{WindowHandle{number.value_or(0) + 100u}, kEditor, number}, before, after,
                      std::move(group), std::string("org.example.editor")};
  }
};

// How moves arriving after one another become steps.
TEST_F(ArrangerUndoTest, MovesJoinTheNewestStepOnlyWithinTheSameGroupAndTime) {
  struct Case {
    const char* name;
    double gap;
    const char* secondGroup;
    std::optional<WindowNumber> firstNumber, secondNumber;
    size_t steps;
    size_t movesInNewest;
  };
  // A gap of 1.0 s joins and one of exactly 1.5 s does not, so the limit itself is outside the
  // window. A joining move of the same window number updates its entry; any other adds an entry to
  // the step.
  const Case cases[] = {
      {"same window, 1 s later", 1.0, "Snap", 7, 7, 1, 1},
      {"same group, 1.5 s later", 1.5, "Snap", 7, 7, 2, 1},
      {"other group, soon", 0.1, "Tidy", 7, 7, 2, 1},
      {"another window joins", 0.5, "Snap", 7, 8, 1, 2},
      {"no window number never joins an entry", 0.5, "Snap", std::nullopt, std::nullopt, 1, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs an empty stack, or its first move could join the step left by the case
    // before.
    arranger->undo = quire::UndoStack<Arranger::Step>(Arranger::undoLimit);
    arranger->recordMove(move(c.firstNumber, Rect(0, 0, 400, 300), Rect(0, 0, 720, 900)));
    clock.advanceSeconds(c.gap);
    arranger->recordMove(move(c.secondNumber, Rect(0, 0, 720, 900), Rect(720, 0, 720, 900), c.secondGroup));
    ASSERT_EQ(arranger->undo.undoSteps().size(), c.steps);
    const auto& newest = arranger->undo.undoSteps().back();
    EXPECT_EQ(newest.moves.size(), c.movesInNewest);
    if (c.steps == 1 && c.movesInNewest == 1) {
      // From the frame before the first move to the frame after the second.
      EXPECT_EQ(newest.moves[0].before, Rect(0, 0, 400, 300));
      EXPECT_EQ(newest.moves[0].after, Rect(720, 0, 720, 900));
    }
  }
}

TEST_F(ArrangerUndoTest, SmallMovesAreNeitherRecordedNorCaptured) {
  // A difference of 2 points in x, width and height is still too small to count; below, 2.5 points
  // in x alone is enough to record the move and schedule a capture.
  arranger->recordMove(move(7, Rect(0, 0, 400, 300), Rect(2, 0, 402, 298)));
  EXPECT_TRUE(arranger->undo.undoSteps().empty());
  EXPECT_FALSE(arranger->captureWork);

  arranger->recordMove(move(7, Rect(0, 0, 400, 300), Rect(2.5, 0, 400, 300)));
  EXPECT_EQ(arranger->undo.undoSteps().size(), 1u);
  EXPECT_TRUE(arranger->captureWork);
}

TEST_F(ArrangerUndoTest, JoiningKeepsRenewingTheStepTime) {
  // Three moves 1 s apart: each is within 1.5 s of the one before.
  for (int i = 0; i < 3; ++i) {
    // The third move comes 2 s after the first, so it joins only because the second one renewed
    // the time. The entry ends at the last frame, x 10 × 3 = 30.
    arranger->recordMove(move(7, Rect(0, 0, 400, 300), Rect(10.0 * (i + 1), 0, 400, 300)));
    clock.advanceSeconds(1.0);
  }
  ASSERT_EQ(arranger->undo.undoSteps().size(), 1u);
  EXPECT_EQ(arranger->undo.undoSteps()[0].moves[0].after, Rect(30, 0, 400, 300));
}

TEST_F(ArrangerUndoTest, UndoAndRedoPutWindowsBackThroughThePlacementPath) {
  const WindowHandle w = addWindow(kEditor, Rect(100, 100, 400, 300), 7);
  const WindowRef window = ref(w, kEditor, 7);
  EXPECT_FALSE(arranger->undoTitle());
  EXPECT_FALSE(arranger->redoTitle());

  // Two drops 1 s apart make one step.
  drop(window, Rect(0, 0, 720, 900), Rect(100, 100, 400, 300));
  runAll();
  clock.advanceSeconds(1);
  // The frame before this drop is where the first one left the window. The merged entry keeps the
  // first drop's starting frame, so undo skips this halfway position.
  drop(window, Rect(720, 0, 720, 900), Rect(0, 0, 720, 900));
  runAll();
  ASSERT_EQ(arranger->undo.undoSteps().size(), 1u);
  EXPECT_EQ(arranger->undoTitle(), "Undo Snap");

  // The title line is logged at once, but the window moves only when the queued work runs.
  arranger->performUndo();
  EXPECT_TRUE(logged("Undo Snap: 1 window(s)"));
  runAll();
  EXPECT_EQ(frameOf(w), Rect(100, 100, 400, 300));
  // The undo placement came back with the group "Undo" and was not recorded.
  EXPECT_TRUE(arranger->undo.undoSteps().empty());
  EXPECT_EQ(arranger->redoTitle(), "Redo Snap");
  EXPECT_EQ(placementReasons().back(), "undo");

  // Redo goes to the end of the merged step, the right half, not to the frame after the first
  // drop.
  arranger->performRedo();
  runAll();
  EXPECT_EQ(frameOf(w), Rect(720, 0, 720, 900));
  EXPECT_EQ(arranger->undoTitle(), "Undo Snap");
  EXPECT_FALSE(arranger->redoTitle());
  EXPECT_EQ(placementReasons().back(), "redo");

  // Both sides taken: nothing left to redo beeps.
  arranger->performRedo();
  EXPECT_EQ(desktop.beeps(), 1);
  // The first undo still has a step to take and stays silent; the second finds none, which brings
  // the count from 1 to 2.
  arranger->performUndo();
  arranger->performUndo();
  EXPECT_EQ(desktop.beeps(), 2);
}

TEST_F(ArrangerUndoTest, UndoOfAGoneWindowKeepsTheStepOnTheRedoSide) {
  const WindowHandle w = addWindow(kEditor, Rect(100, 100, 400, 300), 7);
  drop(ref(w, kEditor, 7), Rect(0, 0, 720, 900), Rect(100, 100, 400, 300));
  runAll();
  // With the window gone there is nothing to place, yet the step still changes sides, so the undo
  // side empties and redo is offered.
  desktop.removeWindow(w);
  arranger->performUndo();
  runAll();
  EXPECT_TRUE(arranger->undo.undoSteps().empty());
  EXPECT_EQ(arranger->redoTitle(), "Redo Snap");
}

TEST_F(ArrangerUndoTest, UndoTargetsTheDisplayOfTheFrameItRestores) {
  const WindowHandle w = addWindow(kEditor, Rect(1500, 100, 400, 300), 7);
  // The drop takes the window from the external display (1) to the built-in one (0), so the undo
  // has to cross back.
  drop(ref(w, kEditor, 7), Rect(0, 0, 720, 900), Rect(1500, 100, 400, 300));
  runAll();
  arranger->performUndo();
  runAll();
  EXPECT_EQ(frameOf(w), Rect(1500, 100, 400, 300));
  // The placement must be the last line logged. In the text below, the escape takes exactly four
  // hex digits, so the final 1 is the display index after the arrow.
  const std::string last = logTexts().back();
  // From the display the window was on to the one it goes back to.
  EXPECT_NE(last.find("via undo on display 0\u21921"), std::string::npos) << last;
}

TEST_F(ArrangerUndoTest, PushEmptiesTheRedoSideButJoiningDoesNot) {
  arranger->recordMove(move(7, Rect(0, 0, 400, 300), Rect(0, 0, 720, 900)));
  clock.advanceSeconds(2);
  arranger->recordMove(move(8, Rect(0, 0, 400, 300), Rect(0, 0, 720, 900)));
  // Works on the stack directly, so no window is placed; the step of window 8 moves to the redo
  // side.
  arranger->undo.undo();  // the caller took the newest step
  ASSERT_EQ(arranger->undo.redoSteps().size(), 1u);

  // The first step is the newest undo step now; its time is long past.
  arranger->recordMove(move(7, Rect(0, 0, 720, 900), Rect(720, 0, 720, 900)));
  ASSERT_EQ(arranger->undo.undoSteps().size(), 2u);
  EXPECT_TRUE(arranger->undo.redoSteps().empty());

  // Takes the step just pushed and, half a second later, puts it back as the newest.
  arranger->undo.undo();
  clock.advanceSeconds(0.5);
  // Joining the (new) newest step within 1.5 s leaves the redo side alone.
  arranger->undo.redo();
  // The restored step is 0.5 s old and has the same group, so window 9 joins it: still two steps,
  // the newest with two moves.
  arranger->recordMove(move(9, Rect(0, 0, 400, 300), Rect(0, 0, 720, 900)));
  EXPECT_EQ(arranger->undo.undoSteps().size(), 2u);
  EXPECT_EQ(arranger->undo.undoSteps().back().moves.size(), 2u);
}

TEST_F(ArrangerUndoTest, TheFortyFirstStepDropsTheOldest) {
  for (int i = 0; i < 41; ++i) {
    // Moves 2 s apart never join, so each makes its own step even though window and group stay the
    // same. The first, ending at x 10, is dropped by the 41st, and the oldest one left ends at x
    // 20.
    arranger->recordMove(move(7, Rect(0, 0, 400, 300), Rect(10.0 * (i + 1), 0, 400, 300)));
    clock.advanceSeconds(2);
  }
  ASSERT_EQ(arranger->undo.undoSteps().size(), 40u);
  EXPECT_EQ(arranger->undo.undoSteps().front().moves[0].after, Rect(20, 0, 400, 300));
}

}  // namespace
}  // namespace tilewick
