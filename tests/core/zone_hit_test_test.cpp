/*
 * Checks the geometry that links a pointer or a window to zones: the frame spanning several zones,
 * the zones near a point, and the zone a window overlaps best. All three lookups work on a map
 * from zone id to frame and skip null frames. When nothing matches, the answer is an empty set or
 * nullopt.
 */
#include "core/zone_hit_test.hpp"

#include <gtest/gtest.h>

using quire::Point;
using quire::Rect;
using quire::ZoneFrames;
namespace ZoneHitTest = quire::ZoneHitTest;
using Ids = std::set<std::int64_t>;

namespace {
// "Grid 2×2" on (0, 0, 1000, 800) with gap 8: 0 1 on top, 2 3 below.
ZoneFrames grid2x2() {
  // Relies on the order of the built-in templates: the 2×2 grid has to stay at index 3.
  quire::Layout grid = quire::Layout::templates()[3];
  return grid.zoneFrames(Rect(0, 0, 1000, 800));
}
}  // namespace

TEST(ZoneHitTest, SpanFrameIsUnionOfKnownFrames) {
  ZoneFrames g = grid2x2();
  ASSERT_EQ(g.size(), 4u);
  Rect all = g[0].unionWith(g[1]).unionWith(g[2]).unionWith(g[3]);
  EXPECT_EQ(ZoneHitTest::spanFrame({0, 3}, g), all);
  // Id 9 has no frame and is ignored beside a known one; alone, it leaves nothing to unite, and
  // the result is nullopt.
  EXPECT_EQ(ZoneHitTest::spanFrame({0, 9}, g), g[0]);
  EXPECT_EQ(ZoneHitTest::spanFrame({9}, g), std::nullopt);
  EXPECT_EQ(ZoneHitTest::spanFrame({}, g), std::nullopt);
  ZoneFrames withNull = {{0, Rect::null()}, {1, Rect(10, 10, 5, 5)}};
  EXPECT_EQ(ZoneHitTest::spanFrame({0}, withNull), std::nullopt);
  EXPECT_EQ(ZoneHitTest::spanFrame({0, 1}, withNull), Rect(10, 10, 5, 5));
}

TEST(ZoneHitTest, ZonesNearPoint) {
  ZoneFrames halves = {{0, Rect(8, 8, 488, 784)}, {1, Rect(504, 8, 488, 784)}, {2, Rect::null()}};
  struct Case {
    Point p;
    double d;
    Ids want;
  };
  // At distance 5 the left zone reaches x 501 and the right one starts at 499, so x 500 lies in
  // both. The minimum edge counts as inside after growing too: 8 - 5 = 3, so x 3 matches and x 2
  // does not.
  const Case cases[] = {
      {{100, 100}, 0, {0}},
      {{500, 100}, 0, {}},       // in the gap
      {{500, 100}, 5, {0, 1}},   // both grown frames reach the gap: a span
      {{496, 100}, 0, {}},       // the maximum edge is outside
      {{8, 8}, 0, {0}},          // the minimum edge is inside
      {{3, 100}, 5, {0}},
      {{2, 100}, 5, {}},
      {{-100, -100}, 1000, {0, 1}},  // null frames never match
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ZoneHitTest::zonesNear(c.p, halves, c.d), c.want) << c.p.x << "," << c.p.y << " d " << c.d;
  }
}

TEST(ZoneHitTest, BestZoneByIntersectionOverUnion) {
  ZoneFrames two = {{1, Rect(100, 0, 100, 100)}, {0, Rect(0, 0, 100, 100)}, {5, Rect::null()}};
  struct Case {
    const char* what;
    Rect frame;
    double m;
    std::optional<std::int64_t> want;
  };
  // The frame at x 50 shares 5000 with each zone, and the union is 15000, so the ratio is 1/3:
  // enough for 0.3, too little for 0.4. At x 90 zone 1 gets 9000 / 11000. A touching frame has
  // ratio 0 and is refused even with minimum -1, so some real overlap is required.
  const Case cases[] = {
      {"equal to a zone", Rect(100, 0, 100, 100), 0.3, 1},
      {"half over each: overlap 1/3, smaller id wins", Rect(50, 0, 100, 100), 0.3, 0},
      {"mostly over zone 1", Rect(90, 0, 100, 100), 0.3, 1},
      {"below the minimum", Rect(50, 0, 100, 100), 0.4, std::nullopt},
      {"only touches an edge", Rect(200, 0, 50, 100), 0, std::nullopt},
      {"only touches, negative minimum", Rect(-50, 0, 50, 100), -1, std::nullopt},
      {"far away", Rect(1000, 1000, 10, 10), 0, std::nullopt},
      {"null frame", Rect::null(), 0, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ZoneHitTest::bestZone(c.frame, two, c.m), c.want) << c.what;
}
