/*
 * Checks rectangle arithmetic and the cutting of sizes to whole points, by running inputs against
 * exact expected results. The null rectangle ties the rectangle tests together: it is the answer
 * when an intersection does not exist, when an inset takes away more than there is and when a size
 * is NaN. It is distinct from a rectangle with zero width or height, which still has a position.
 */
#include "core/geometry.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <optional>

using quire::Point;
using quire::Rect;

// Null leaves the other operand of a union unchanged and stays null through intersection. A
// negative inset, which grows an ordinary rectangle, must not give it a size.
TEST(Rect, NullRectangleAbsorbsNothing) {
  Rect n = Rect::null();
  Rect r(10, 20, 30, 40);
  EXPECT_TRUE(n.isNull());
  EXPECT_TRUE(n.isEmpty());
  EXPECT_EQ(n.unionWith(r), r);
  EXPECT_EQ(r.unionWith(n), r);
  EXPECT_TRUE(n.unionWith(n).isNull());
  EXPECT_TRUE(n.intersection(r).isNull());
  EXPECT_TRUE(r.intersection(n).isNull());
  EXPECT_FALSE(n.contains(Point{0, 0}));
  EXPECT_FALSE(n.intersects(r));
  EXPECT_TRUE(n.insetBy(-5, -5).isNull());
  EXPECT_EQ(n, Rect::null());
  EXPECT_NE(n, Rect::zero());
}

TEST(Rect, IntersectionAndUnion) {
  struct Case {
    Rect a, b, intersection, unionRect;
  };
  const Case cases[] = {
      {{0, 0, 10, 10}, {5, 5, 10, 10}, {5, 5, 5, 5}, {0, 0, 15, 15}},
      {{0, 0, 10, 10}, {20, 20, 5, 5}, Rect::null(), {0, 0, 25, 25}},
      // touching edges meet in a line, which holds no area
      {{0, 0, 10, 10}, {10, 0, 10, 10}, {10, 0, 0, 10}, {0, 0, 20, 10}},
      // negative sizes are standardized first
      {{10, 10, -10, -10}, {0, 0, 5, 5}, {0, 0, 5, 5}, {0, 0, 10, 10}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.a.intersection(c.b), c.intersection) << toString(c.a) << " ∩ " << toString(c.b);
    EXPECT_EQ(c.a.unionWith(c.b), c.unionRect) << toString(c.a) << " ∪ " << toString(c.b);
  }
  // This touching pair has a non-null intersection of width 0 in the table above, so intersects()
  // cannot be replaced by a null check on intersection().
  EXPECT_FALSE(Rect(0, 0, 10, 10).intersects(Rect(10, 0, 10, 10)));
}

TEST(Rect, ContainsIsHalfOpen) {
  Rect r(0, 0, 10, 10);
  EXPECT_TRUE(r.contains(Point{0, 0}));
  EXPECT_TRUE(r.contains(Point{9.999, 9.999}));
  EXPECT_FALSE(r.contains(Point{10, 5}));
  EXPECT_FALSE(r.contains(Point{5, 10}));
  EXPECT_FALSE(Rect(0, 0, 0, 10).contains(Point{0, 5}));
}

TEST(Rect, InsetThatEmptiesGivesNullNeverNaN) {
  EXPECT_EQ(Rect(0, 0, 10, 10).insetBy(2, 3), Rect(2, 3, 6, 4));
  // An inset of 5 on both sides uses up the width of 10 exactly and keeps its position; 6 on both
  // sides needs 12 and gives null.
  EXPECT_EQ(Rect(0, 0, 10, 10).insetBy(5, 5), Rect(5, 5, 0, 0));
  EXPECT_TRUE(Rect(0, 0, 10, 10).insetBy(6, 1).isNull());
  EXPECT_EQ(Rect(0, 0, 10, 10).insetBy(-2, -2), Rect(-2, -2, 14, 14));
  Rect nan(0, 0, std::nan(""), 1);
  EXPECT_TRUE(nan.insetBy(1, 0).isNull());
  EXPECT_TRUE(nan.intersection(Rect(0, 0, 1, 1)).isNull());
}

// The edges are rounded, not the size: 8.5 + 10.5 spans 8.5 to 19, giving x 8 and width 11, and
// 8.25 + 10 ends at 18.25, giving y 8 and height 11.
TEST(Rect, IntegralRoundsOutward) {
  struct Case {
    Rect in;
    Rect out;
  };
  const Case cases[] = {
      {Rect(8.5, 8.25, 10.5, 10), Rect(8, 8, 11, 11)},
      {Rect(-0.5, -1.5, 1, 1), Rect(-1, -2, 2, 2)},
      {Rect(2, 3, 4, 5), Rect(2, 3, 4, 5)},
      {Rect(10, 10, -2.5, 1), Rect(7, 10, 3, 1)},  // standardized first
      {Rect::null(), Rect::null()},
  };
  for (const auto& c : cases) EXPECT_EQ(c.in.integral(), c.out) << toString(c.in);
}

// The optional tells a real 0 from a value that does not fit, while the text shows "0" for both.
// 9.2e18 lies just under the 64-bit limit of about 9.22e18.
TEST(Geometry, WholePointsCutTowardZeroAndRefuseWhatNoIntegerHolds) {
  struct Case {
    double size;
    std::optional<long long> whole;
    const char* text;
  };
  const Case cases[] = {
      {640.9, 640, "640"},
      {-3.7, -3, "-3"},
      {0.4, 0, "0"},
      {9.2e18, 9200000000000000000LL, "9200000000000000000"},
      {1e19, std::nullopt, "0"},
      {std::numeric_limits<double>::infinity(), std::nullopt, "0"},
      {std::numeric_limits<double>::quiet_NaN(), std::nullopt, "0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(quire::wholePoints(c.size), c.whole) << c.size;
    EXPECT_EQ(quire::wholePointsText(c.size), c.text) << c.size;
  }
}
