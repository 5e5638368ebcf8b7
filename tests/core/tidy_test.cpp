/*
 * Checks how windows are assigned to zones: score rates one pair of rectangles, and plan turns a
 * list of windows and the zone frames into a map from window index to a set of zone ids. A
 * window's preferred zones come first when all of them exist. The other windows are paired with
 * free zones by best score, and those left over share a zone. The expected maps use positions in
 * the window list as keys, so the order of a row's windows matters.
 */
#include "core/tidy.hpp"

#include <gtest/gtest.h>

using quire::Rect;
using quire::ZoneFrames;
using quire::Tidy::Window;
using Plan = std::map<std::size_t, std::set<std::int64_t>>;

namespace {
// Two zones side by side, 400 × 400 each, far apart from the windows' own frames.
const ZoneFrames kTwo = {{0, Rect(0, 0, 400, 400)}, {1, Rect(400, 0, 400, 400)}};
}  // namespace

TEST(Tidy, ScoreOrdersOverlapAboveDistance) {
  using quire::Tidy::score;
  // The shared area is 200 × 400 = 80000 against 160000 for the larger rectangle, which gives 0.5.
  EXPECT_DOUBLE_EQ(score(Rect(0, 0, 200, 400), Rect(0, 0, 400, 400)), 0.5);
  // Without overlap the score is the negative centre distance divided by 100000. The centres are
  // at x 700 and 200, so the score is -0.005, below that of any overlapping pair.
  EXPECT_DOUBLE_EQ(score(Rect(500, 0, 400, 400), Rect(0, 0, 400, 400)), -500.0 / 100000);
  EXPECT_LT(score(Rect(400, 0, 10, 10), Rect(0, 0, 400, 400)), 0);  // touching is not overlapping
  // Minus infinity ranks a null zone below all real ones, however distant they are.
  EXPECT_EQ(score(Rect(0, 0, 10, 10), Rect::null()), -std::numeric_limits<double>::infinity());
}

TEST(Tidy, Plan) {
  struct Case {
    const char* what;
    std::vector<Window> windows;
    ZoneFrames zones;
    Plan want;
  };
  // In the unknown id row, zone 0 exists but 7 does not, so the whole preference is dropped and
  // the window at x 450 goes to zone 1, which it overlaps. In the leftover row, windows 0 and 1
  // take both zones, and window 2 then shares zone 0, where it lies.
  const std::vector<Case> cases = {
      {"no zones", {{Rect(0, 0, 10, 10), {}}}, {}, {}},
      {"no windows", {}, kTwo, {}},
      {"preferred zones may be shared",
       {{Rect(900, 900, 10, 10), std::set<std::int64_t>{0}}, {Rect(900, 900, 10, 10), std::set<std::int64_t>{0}}},
       kTwo,
       {{0, {0}}, {1, {0}}}},
      {"a preference with an unknown id counts as none",
       {{Rect(450, 50, 100, 100), std::set<std::int64_t>{0, 7}}},
       kTwo,
       {{0, {1}}}},
      {"a window already in its zone keeps it; the other gets the free one",
       {{Rect(2000, 2000, 50, 50), {}}, {Rect(0, 0, 400, 400), {}}},
       kTwo,
       {{0, {1}}, {1, {0}}}},
      {"the best pair goes first: window 1 covers zone 0 fully",
       {{Rect(200, 0, 300, 400), {}}, {Rect(0, 0, 400, 400).insetBy(-20, -20), {}}},
       kTwo,
       {{0, {1}}, {1, {0}}}},
      {"no overlap: nearest free zone by centre distance",
       {{Rect(1000, 100, 100, 100), {}}},
       kTwo,
       {{0, {1}}}},
      {"ties go to the lowest window, then the lowest zone",
       {{Rect(2000, 2000, 10, 10), {}}, {Rect(2000, 2000, 10, 10), {}}},
       {{3, Rect(0, 0, 100, 100)}, {1, Rect(0, 0, 100, 100)}},
       {{0, {1}}, {1, {3}}}},
      {"leftover windows share their best zone",
       {{Rect(0, 0, 400, 400), {}}, {Rect(420, 0, 300, 300), {}}, {Rect(10, 10, 100, 100), {}}},
       kTwo,
       {{0, {0}}, {1, {1}}, {2, {0}}}},
      {"null zones are never chosen",
       {{Rect(0, 0, 10, 10), {}}, {Rect(0, 0, 10, 10), {}}},
       {{0, Rect::null()}, {1, Rect(500, 500, 100, 100)}},
       {{0, {1}}, {1, {1}}}},
  };
  for (const Case& c : cases) EXPECT_EQ(quire::Tidy::plan(c.windows, c.zones), c.want) << c.what;
}
