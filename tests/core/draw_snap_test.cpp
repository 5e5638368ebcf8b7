/*
 * Checks snapping of a drawn rectangle: collecting candidate edges, choosing the nearest one
 * within a threshold, and moving a whole rectangle onto them.
 */
#include "core/draw_snap.hpp"

#include <gtest/gtest.h>

using quire::Rect;
namespace DrawSnap = quire::DrawSnap;
using Values = std::vector<double>;

TEST(DrawSnap, EdgesOnHalfPointsSortedAndUnique) {
  // The right edge 10.3 rounds to 10.5 and the left edge 10.2 to 10, so both stay. The null
  // rectangle adds nothing, while the bounds add their own edges.
  DrawSnap::Edges e = DrawSnap::edges({Rect(0, 0, 10.3, 5), Rect(10.2, 0, 9.8, 5), Rect::null()}, Rect(0, 0, 20, 10));
  EXPECT_EQ(e.xs, (Values{0, 10, 10.5, 20}));
  EXPECT_EQ(e.ys, (Values{0, 5, 10}));
  EXPECT_EQ(DrawSnap::edges({}, Rect(-0.25, 0, 1, 1)).xs, (Values{-0.5, 1}));  // halves away from zero
}

TEST(DrawSnap, Nearest) {
  struct Case {
    Values candidates;
    double v, threshold, want;
  };
  // The threshold is inclusive: a distance of 5 snaps at 5 but not at 4.9.
  const Case cases[] = {
      {{10, 20}, 15, 5, 10},    // the earlier of two equally near
      {{10, 20}, 15, 4.9, 15},  // too far
      {{20, 10}, 15, 5, 20},
      {{}, 15, 100, 15},
      {{10, 14, 20}, 15, 1, 14},
  };
  for (const Case& c : cases) EXPECT_EQ(DrawSnap::nearest(c.candidates, c.v, c.threshold), c.want) << c.v;
}

TEST(DrawSnap, SnapRect) {
  Values xs{0, 500, 1000}, ys{0, 400, 800};
  // Edges snap separately: x 10 to 0, right 490 to 500, y 390 to 400, bottom 795 to 800.
  EXPECT_EQ(DrawSnap::snapRect(xs, ys, Rect(10, 390, 480, 405), 16), Rect(0, 400, 500, 400));
  EXPECT_EQ(DrawSnap::snapRect(xs, ys, Rect(300, 100, 50, 50), 16), Rect(300, 100, 50, 50));
  // Both x edges would land on 500: the rectangle comes back unchanged.
  EXPECT_EQ(DrawSnap::snapRect(xs, ys, Rect(495, 100, 10, 300), 16), Rect(495, 100, 10, 300));
}
