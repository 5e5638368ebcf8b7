/*
 * Drives UndoStack with short strings as steps and compares both of its sides after each sequence.
 * Undo moves the newest step to the redo side and redo moves it back, while a new push empties the
 * redo side. Both lists read from oldest to newest, and the limit drops steps from the old end.
 */
#include "core/undo_stack.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using quire::UndoStack;
using Steps = std::vector<std::string>;

TEST(UndoStack, PushTrimsOldestBeyondLimit) {
  struct Case {
    std::int64_t limit;
    Steps pushed;
    Steps kept;
  };
  // With limit 2, pushing A, B and C drops A, the oldest.
  const Case cases[] = {
      {2, {"A", "B", "C"}, {"B", "C"}},
      {3, {"A", "B"}, {"A", "B"}},
      {0, {"A", "B"}, {}},
      {-5, {"A"}, {}},  // a negative limit keeps nothing
  };
  for (const Case& c : cases) {
    UndoStack<std::string> s(c.limit);
    for (const auto& step : c.pushed) s.push(step);
    EXPECT_EQ(s.undoSteps(), c.kept) << c.limit;
    EXPECT_TRUE(s.redoSteps().empty());
    EXPECT_GE(s.limit(), 0);
  }
}

TEST(UndoStack, UndoAndRedoMoveStepsBetweenSides) {
  UndoStack<std::string> s(40);
  // An empty side yields nullopt and leaves the stack usable for the pushes below.
  EXPECT_EQ(s.undo(), std::nullopt);
  EXPECT_EQ(s.redo(), std::nullopt);
  EXPECT_FALSE(s.canUndo());
  s.push("A");
  s.push("B");
  s.push("C");
  EXPECT_EQ(s.undo(), "C");
  EXPECT_EQ(s.undo(), "B");
  EXPECT_EQ(s.redo(), "B");
  EXPECT_EQ(s.undoSteps(), (Steps{"A", "B"}));
  EXPECT_EQ(s.redoSteps(), (Steps{"C"}));
  EXPECT_EQ(s.peekUndo(), "B");
  EXPECT_EQ(s.peekRedo(), "C");
  EXPECT_TRUE(s.canRedo());
  EXPECT_EQ(s.undoSteps().size(), 2u);  // peeking removes nothing
}

TEST(UndoStack, PushEmptiesRedoButAmendDoesNot) {
  UndoStack<std::string> s(40);
  s.push("A");
  s.push("B");
  s.undo();
  // Undoing B left A as the last step, so the edit turns it into "A+" while B stays available for
  // redo.
  s.amendLast([](std::string& step) { step += "+"; });
  EXPECT_EQ(s.undoSteps(), (Steps{"A+"}));
  EXPECT_EQ(s.redoSteps(), (Steps{"B"}));
  s.push("C");
  EXPECT_TRUE(s.redoSteps().empty());

  UndoStack<std::string> empty(40);
  bool called = false;
  // With no step to amend, the callback must not run at all.
  empty.amendLast([&](std::string&) { called = true; });
  EXPECT_FALSE(called);
}
