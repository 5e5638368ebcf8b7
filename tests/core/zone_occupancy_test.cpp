/*
 * Checks two questions about zones: which ones a window's frame already fills, and which ones a
 * chosen set of ids really spans. Matching accepts a frame close to a zone or to a union of zones,
 * and also a smaller window centred in its zone. Spanning works on the rectangle around the chosen
 * zones, so zones lying inside it join the set.
 */
#include "core/zone_occupancy.hpp"

#include <gtest/gtest.h>

using quire::Rect;
using quire::ZoneFrames;
namespace ZoneOccupancy = quire::ZoneOccupancy;
using Ids = std::set<std::int64_t>;

namespace {
ZoneFrames templateFrames(std::size_t index, Rect visible) {
  // The index picks a built-in template by position: 0 is used for halves, 1 for thirds and 3 for
  // the 2×2 grid.
  return quire::Layout::templates()[index].zoneFrames(visible);
}
}  // namespace

TEST(ZoneOccupancy, ZonesMatching) {
  ZoneFrames halves = templateFrames(0, Rect(0, 0, 1000, 800));  // 0 (8,8,488,784), 1 (504,8,488,784)
  ZoneFrames tall = {{0, Rect(0, 0, 600, 800)}, {1, Rect(600, 0, 600, 800)}};
  ZoneFrames overlapping = {{4, Rect(0, 0, 600, 800)}, {2, Rect(0, 0, 600, 800)}, {3, Rect::null()}};
  struct Case {
    const char* what;
    ZoneFrames frames;
    Rect window;
    std::optional<Ids> want;
  };
  // The tolerance is 10. The frame (0, 0, 504, 800) is 16 larger than zone 0 both ways, yet each
  // edge is off by just 8. The small window has its centre at (300, 400), the same as its zone;
  // moved 20 to the right it is off by more than 10 and matches nothing.
  const std::vector<Case> cases = {
      {"exactly a zone", halves, Rect(8, 8, 488, 784), Ids{0}},
      {"within the tolerance", halves, Rect(14, 2, 480, 790), Ids{0}},
      {"a zone grown by 8: sizes differ by 16, centred", halves, Rect(0, 0, 504, 800), Ids{0}},
      {"union of both halves", halves, Rect(8, 8, 984, 784), Ids{0, 1}},
      {"small window centred in its zone", tall, Rect(150, 300, 300, 200), Ids{0}},
      {"same window 20 points right", tall, Rect(170, 300, 300, 200), std::nullopt},
      {"overlapping zones: the smaller id", overlapping, Rect(150, 300, 300, 200), Ids{2}},
      {"nowhere near", halves, Rect(3000, 3000, 100, 100), std::nullopt},
      {"null window", halves, Rect::null(), std::nullopt},
      {"no zones", ZoneFrames{}, Rect(8, 8, 488, 784), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ZoneOccupancy::zonesMatching(c.window, c.frames, 10), c.want) << c.what;
}

TEST(ZoneOccupancy, SpannedZones) {
  ZoneFrames grid = templateFrames(3, Rect(0, 0, 1000, 800));
  ZoneFrames halves = templateFrames(0, Rect(0, 0, 1000, 800));
  ZoneFrames thirds = templateFrames(1, Rect(0, 0, 1000, 800));
  struct Case {
    const char* what;
    ZoneFrames frames;
    Ids ids;
    Ids want;
  };
  // Zones 0 and 3 sit on a diagonal, so the rectangle around them covers the grid and brings in 1
  // and 2. An unknown id alone gives an empty set, but beside a known id it is passed through.
  const std::vector<Case> cases = {
      {"diagonal of a 2×2 grid takes all four", grid, {0, 3}, {0, 1, 2, 3}},
      {"neighbours", halves, {0, 1}, {0, 1}},
      {"outer thirds take the middle", thirds, {0, 2}, {0, 1, 2}},
      {"one zone", thirds, {1}, {1}},
      {"unknown id", halves, {7}, {}},
      {"unknown ids are kept beside known ones", halves, {0, 7}, {0, 7}},
  };
  for (const Case& c : cases) EXPECT_EQ(ZoneOccupancy::spannedZones(c.ids, c.frames), c.want) << c.what;
}
