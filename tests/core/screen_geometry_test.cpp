#include "core/screen_geometry.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "core/placement.hpp"

using quire::Point;
using quire::Rect;
using quire::ScreenInfo;
using quire::ScreenSnapshot;
namespace Coordinates = quire::Coordinates;

TEST(Coordinates, FlipIsItsOwnInverse) {
  Rect r(100, 200, 300, 400);
  EXPECT_EQ(Coordinates::flip(r, 900), Rect(100, 300, 300, 400));
  EXPECT_EQ(Coordinates::flip(Coordinates::flip(r, 900), 900), r);
  EXPECT_EQ(Coordinates::flip(Point{10, 100}, 900), (Point{10, 800}));
  EXPECT_TRUE(Coordinates::flip(Rect::null(), 900).isNull());
}

namespace {
ScreenSnapshot sideBySide() {
  return ScreenSnapshot({ScreenInfo{Rect(0, 0, 1440, 900), Rect(0, 0, 1440, 875), "A", "Built-in"},
                         ScreenInfo{Rect(1440, 0, 1920, 1080), Rect(1440, 0, 1920, 1080), "B", "Wide"}});
}
}  // namespace

TEST(ScreenSnapshot, PrimaryHeightIsTopOfFirstScreen) {
  EXPECT_EQ(sideBySide().primaryHeight, 900);
  EXPECT_EQ(ScreenSnapshot(std::vector<ScreenInfo>{}).primaryHeight, 0);
  EXPECT_EQ(ScreenSnapshot({ScreenInfo{Rect(0, 100, 800, 600), {}, "", ""}}).primaryHeight, 700);
}

TEST(ScreenSnapshot, ScreenIndexFindsContainingOrNearestDisplay) {
  struct Case {
    Point p;
    std::optional<std::size_t> want;
  };
  const Case cases[] = {
      {{0, 0}, 0},        // minimum corner belongs to the display
      {{1440, 500}, 1},   // the shared edge belongs to the right display
      {{1440, 1100}, 1},  // 200 from the first, 20 from the second
      {{700, 950}, 0},    // 50 from the first, 740 from the second
      {{-10, 990}, 0},    // nearest corner
      {{3400, -5}, 1},
  };
  ScreenSnapshot s = sideBySide();
  for (const Case& c : cases) {
    EXPECT_EQ(s.screenIndex(c.p), c.want) << c.p.x << "," << c.p.y;
  }
}

TEST(ScreenSnapshot, EqualDistanceGivesEarlierDisplayAndEmptyGivesNothing) {
  ScreenSnapshot s({ScreenInfo{Rect(0, 0, 100, 100), {}, "A", ""},
                    ScreenInfo{Rect(200, 0, 100, 100), {}, "B", ""}});
  EXPECT_EQ(s.screenIndex({150, 50}), 0u);
  EXPECT_EQ(ScreenSnapshot().screenIndex({0, 0}), std::nullopt);
}

TEST(Placement, FrameDistanceIsLargestEdgeOrSizeDifference) {
  using quire::Placement::frameDistance;
  EXPECT_EQ(frameDistance(Rect(0, 0, 100, 100), Rect(1, -2, 100, 100)), 2);
  EXPECT_EQ(frameDistance(Rect(0, 0, 100, 100), Rect(0, 0, 95, 103)), 5);
  EXPECT_EQ(frameDistance(Rect(10, 10, -10, 10), Rect(0, 10, 10, 10)), 0);  // standardized
  EXPECT_EQ(frameDistance(Rect::null(), Rect::null()), 0);
  EXPECT_TRUE(std::isinf(frameDistance(Rect::null(), Rect(0, 0, 1, 1))));
  EXPECT_TRUE(std::isinf(frameDistance(Rect(0, 0, NAN, 1), Rect(0, 0, 1, 1))));
}

TEST(Placement, CentredOriginRoundsHalvesAwayAndKeepsMinimumEdges) {
  using quire::Placement::centredOrigin;
  struct Case {
    quire::Size size;
    Rect target;
    std::optional<Rect> bounds;
    Point want;
  };
  const Rect screen(0, 0, 2560, 1440), rightHalf(1280, 0, 1280, 1440), bottomHalf(0, 720, 2560, 720);
  const Case cases[] = {
      {{500, 300}, Rect(0, 0, 400, 400), {}, {0, 50}},      // wider than the target: starts at its edge
      {{101, 100}, Rect(0, 0, 200, 200), {}, {50, 50}},     // 49.5 rounds up
      {{101, 101}, Rect(-200, -200, 200, 200), {}, {-151, -151}},  // -150.5 rounds away from zero
      {{100, 100}, Rect(10, 20, 300, 400), screen, {110, 170}},   // inside the bounds: as without them
      {{1370, 300}, rightHalf, {}, {1280, 570}},                  // no bounds: passes the screen's edge
      {{1370, 300}, rightHalf, screen, {1190, 570}},              // ends at the screen's right edge
      {{500, 900}, bottomHalf, screen, {1030, 540}},              // ends at its bottom edge
      {{3000, 300}, rightHalf, screen, {0, 570}},                 // larger than the screen: starts at its edge
  };
  for (const Case& c : cases) {
    EXPECT_EQ(centredOrigin(c.size, c.target, c.bounds), c.want) << quire::toString(c.target);
  }
}
