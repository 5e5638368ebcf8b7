/*
 * Checks the two halves of restoring windows: rectangles stored as fractions of a display, and the
 * pairing of saved windows with live ones by title. The fractions measure y from the top edge
 * while the absolute rectangles measure it from the bottom, so both conversions flip it.
 */
#include "core/window_matcher.hpp"

#include <gtest/gtest.h>

using namespace quire;

TEST(WindowMatcher, RelativeAndAbsoluteRectangles) {
  const Rect display(0, 0, 1000, 800);
  const Rect relative = WindowMatcher::relativeRect(Rect(100, 50, 400, 300), display);
  EXPECT_DOUBLE_EQ(relative.origin.x, 0.1);
  // The window's top is at 50 + 300 = 350, so the gap above it is 450, and 450 / 800 = 0.5625.
  EXPECT_DOUBLE_EQ(relative.origin.y, 0.5625);
  EXPECT_DOUBLE_EQ(relative.size.width, 0.4);
  EXPECT_DOUBLE_EQ(relative.size.height, 0.375);
  EXPECT_EQ(WindowMatcher::absoluteRect(relative, display), Rect(100, 50, 400, 300));

  // Partly off the display: nothing is clamped.
  const Rect off = WindowMatcher::relativeRect(Rect(-100, 700, 200, 200), display);
  EXPECT_EQ(off, Rect(-0.1, -0.125, 0.2, 0.25));

  // A display on the right with an offset origin.
  const Rect second(1000, 25, 1001, 775);
  // The exact result is x 1500.5, y 412.5, 500.5 wide and 387.5 high. The low edges go down to
  // 1500 and 412 while the far edges stay at 2001 and 800, hence 501 × 388.
  EXPECT_EQ(WindowMatcher::absoluteRect(Rect(0.5, 0, 0.5, 0.5), second), Rect(1500, 412, 501, 388));
  EXPECT_EQ(WindowMatcher::absoluteRect(Rect(0.5, 0, 0.5, 0.5), Rect(0, 25, 1001, 775)), Rect(500, 412, 501, 388));

  // A display without width or height would mean dividing by zero, so the answer is the zero
  // rectangle.
  for (const Rect& empty : {Rect(0, 0, 0, 800), Rect(0, 0, 1000, 0), Rect(0, 0, 0, 0)}) {
    EXPECT_EQ(WindowMatcher::relativeRect(Rect(1, 2, 3, 4), empty), Rect::zero());
  }
}

TEST(WindowMatcher, PairByTitle) {
  using Pairs = std::vector<std::pair<std::size_t, std::size_t>>;
  struct Case {
    std::vector<std::string> saved, live;
    Pairs expected;
  };
  // Pairs are (saved, live) indices. Equal titles pair first, in order; the rest then pair in
  // order. For X, A, Y against P, A, Q the two A's match, then X takes P and Y takes Q. Surplus
  // entries on either side stay unpaired.
  const Case cases[] = {
      {{"A", "A"}, {"A", "B", "A"}, {{0, 0}, {1, 2}}},
      {{"", "D"}, {"D", "X"}, {{0, 1}, {1, 0}}},
      {{"A", "B", "C"}, {"Z"}, {{0, 0}}},
      {{}, {"A"}, {}},
      {{"A"}, {}, {}},
      {{"B", "A"}, {"A", "B"}, {{0, 1}, {1, 0}}},
      {{"X", "A", "Y"}, {"P", "A", "Q"}, {{0, 0}, {1, 1}, {2, 2}}},
      {{"caf\xC3\xA9"}, {"x", "cafe\xCC\x81"}, {{0, 1}}},  // canonically equal texts
      {{"a"}, {"b", "A"}, {{0, 0}}},                        // case matters
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WindowMatcher::pairByTitle(c.saved, c.live), c.expected)
        << ::testing::PrintToString(c.saved) << " / " << ::testing::PrintToString(c.live);
  }
}
