#include "core/screen_geometry.hpp"

#include <gtest/gtest.h>

#include <optional>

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
