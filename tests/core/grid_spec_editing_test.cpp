/*
 * Exercises the operations that change a grid in place (splitting, moving a divider, merging,
 * removing) and the lookups by position. Each editing case copies its grid, applies one operation
 * to the copy and compares the outcome with an expected grid or list of fractions. An operation
 * that refuses must leave the copy equal to the starting grid. The grids shared at the top are
 * constants, so no case depends on another.
 */
#include <cmath>
#include <gtest/gtest.h>

#include "core/grid_spec.hpp"
#include "grid_printers.hpp"

using quire::GridSpec;
using quire::Point;
using Axis = GridSpec::Axis;

namespace {

const double third = 1.0 / 3;
const GridSpec halves = GridSpec::evenColumns(2);
const GridSpec thirds = GridSpec::evenColumns(3);
const GridSpec grid2x2 = GridSpec::evenGrid(2, 2);
// Zone 0 covers the whole top row, so the column line at 0.5 runs through its inside. The split
// cases need such a line to reuse.
const GridSpec topMerged{{0.5, 0.5}, {0.5, 0.5}, {{0, 0}, {1, 2}}};
// Four two-cell zones turn around the centre cell, zone 3. Each of them reaches past one side of
// the centre, so none can grow into it and stay a rectangle.
const GridSpec pinwheel{{third, third, third}, {third, third, third}, {{0, 0, 1}, {2, 3, 1}, {2, 4, 4}}};

// The failed size check returns from this helper alone, which keeps the loop from indexing past
// the shorter vector; the calling test carries on with its next check.
void expectFractions(const std::vector<double>& actual, const std::vector<double>& expected, const char* what) {
  ASSERT_EQ(actual.size(), expected.size()) << what;
  for (size_t i = 0; i < actual.size(); ++i) EXPECT_NEAR(actual[i], expected[i], 1e-12) << what << " [" << i << "]";
}

// Fractions compared to within rounding; cells exactly.
void expectGrid(const GridSpec& actual, const GridSpec& expected, const char* what) {
  expectFractions(actual.rows, expected.rows, what);
  expectFractions(actual.columns, expected.columns, what);
  EXPECT_EQ(actual.cells, expected.cells) << what;
}

}  // namespace

TEST(GridSpecEditing, Split) {
  struct Case {
    const char* what;
    GridSpec grid;
    int64_t zone;
    Axis axis;
    double position;
    // How far the position may lie from a line already inside the zone and still take that line
    // instead of adding a track.
    double tolerance;
    std::optional<GridSpec> result;  // nothing: refused
  };
  // With topMerged, 0.51 is within 0.02 of the line at 0.5, so the split lands on that line and
  // gives grid2x2. At 0.53 the line is out of reach, and a new one would leave a track of 0.03,
  // under the minimum of 0.05. A tolerance of -1 rules out even distance 0, and a new line on top
  // of the old one would have no width. Zone 1 of thirds has no line inside it, so a tolerance of
  // 0.5 must not pull the split onto its borders.
  const Case cases[] = {
      {"new vertical line", halves, 0, Axis::vertical, 0.25, 0.02, GridSpec{{1.0}, {0.25, 0.25, 0.5}, {{0, 1, 2}}}},
      {"too near the left edge", halves, 0, Axis::vertical, 0.04, 0.02, std::nullopt},
      {"too near the right edge", halves, 0, Axis::vertical, 0.46, 0.02, std::nullopt},
      {"horizontal line; the neighbour covers both rows", halves, 0, Axis::horizontal, 0.5, 0.02,
       GridSpec{{0.5, 0.5}, {0.5, 0.5}, {{0, 1}, {2, 1}}}},
      {"reuses a line within tolerance", topMerged, 0, Axis::vertical, 0.51, 0.02, grid2x2},
      {"reuses with zero tolerance when exactly on it", topMerged, 0, Axis::vertical, 0.5, 0, grid2x2},
      {"new part below the minimum", topMerged, 0, Axis::vertical, 0.53, 0.02, std::nullopt},
      {"on a line the tolerance does not take", topMerged, 0, Axis::vertical, 0.5, -1, std::nullopt},
      {"a one-track zone never reuses, whatever the tolerance", thirds, 1, Axis::vertical, 0.5, 0.5,
       GridSpec{{1.0}, {third, 0.5 - third, third + third - 0.5, third}, {{0, 1, 2, 3}}}},
      {"the upper part keeps the id", GridSpec::evenRows(2), 0, Axis::horizontal, 0.2, 0.02,
       GridSpec{{0.2, 0.3, 0.5}, {1.0}, {{0}, {1}, {2}}}},
      {"absent zone", halves, 5, Axis::vertical, 0.25, 0.02, std::nullopt},
      {"NaN position", halves, 0, Axis::vertical, std::nan(""), 0.02, std::nullopt},
  };
  for (const auto& c : cases) {
    GridSpec g = c.grid;
    bool split = g.splitZone(c.zone, c.axis, c.position, c.tolerance);
    EXPECT_EQ(split, c.result.has_value()) << c.what;
    if (c.result) {
      expectGrid(g, *c.result, c.what);
      EXPECT_TRUE(g.isValid()) << c.what;
    } else {
      // A refusal must not leave a half-made edit behind, so this comparison is exact, unlike the
      // one above that forgives rounding.
      EXPECT_EQ(g, c.grid) << c.what;
    }
  }
}

TEST(GridSpecEditing, SplitExactlyAtTheMinimumIsAcceptedOnBothSides) {
  // Each zone's edges, then a split exactly the minimum inside each edge; the
  // subtractions that measure the parts round differently on the two sides.
  struct Case {
    const char* what;
    GridSpec grid;
    int64_t zone;
    Axis axis;
    double lo;
    double hi;
  };
  const Case cases[] = {
      {"left half", halves, 0, Axis::vertical, 0, 0.5},
      {"right half", halves, 1, Axis::vertical, 0.5, 1},
      {"middle third", thirds, 1, Axis::vertical, third, third + third},
      {"last third", thirds, 2, Axis::vertical, third + third, 1},
      {"bottom row", GridSpec::evenRows(2), 1, Axis::horizontal, 0.5, 1},
      {"middle of five rows", GridSpec::evenRows(5), 2, Axis::horizontal, 0.2 + 0.2, 0.2 + 0.2 + 0.2},
  };
  const double m = GridSpec::minimumFraction;
  for (const auto& c : cases) {
    // None of these zones has a line inside it to reuse, so the tolerance must make no difference
    // to what is accepted.
    for (double tolerance : {0.0, 0.02}) {
      for (double position : {c.lo + m, c.hi - m}) {
        GridSpec g = c.grid;
        EXPECT_TRUE(g.splitZone(c.zone, c.axis, position, tolerance)) << c.what << " at " << position;
        EXPECT_TRUE(g.isValid()) << c.what;
      }
      // These positions miss the minimum by 0.0001, far more than rounding can explain. Any slack
      // that lets the exact minimum through must still refuse them.
      for (double position : {c.lo + 0.0499, c.hi - 0.0499}) {
        GridSpec g = c.grid;
        EXPECT_FALSE(g.splitZone(c.zone, c.axis, position, tolerance)) << c.what << " at " << position;
        EXPECT_EQ(g, c.grid) << c.what;
      }
    }
  }
}

TEST(GridSpecEditing, MoveDivider) {
  struct Case {
    const char* what;
    GridSpec grid;
    Axis axis;
    int64_t line;
    double position;
    std::vector<double> fractions;  // of the axis moved
  };
  const GridSpec crowded{{0.92, 0.04, 0.04}, {1.0}, {{0}, {1}, {2}}};
  // Here the pair starts at 0.96, beyond the upper bound of 0.95. Clamping to that bound would
  // make the first track negative, so the divider has to stay put.
  const GridSpec tiny{{0.96, 0.02, 0.02}, {1.0}, {{0}, {1}, {2}}};
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {"free move", halves, Axis::vertical, 0, 0.7, {0.7, 0.3}},
      {"clamped at the far side", halves, Axis::vertical, 0, 0.99, {0.95, 0.05}},
      {"clamped at the near side", halves, Axis::vertical, 0, 0.01, {0.05, 0.95}},
      {"infinity is clamped", halves, Axis::vertical, 0, inf, {0.95, 0.05}},
      {"NaN is ignored", halves, Axis::vertical, 0, std::nan(""), {0.5, 0.5}},
      {"only the two tracks change", thirds, Axis::vertical, 1, 0.5, {third, 0.5 - third, 0.5}},
      {"line past the last track", halves, Axis::vertical, 1, 0.7, {0.5, 0.5}},
      {"negative line", halves, Axis::vertical, -1, 0.7, {0.5, 0.5}},
      {"axis without lines", halves, Axis::horizontal, 0, 0.7, {1.0}},
      {"narrow pair: the upper bound wins", crowded, Axis::horizontal, 1, 0.5, {0.92, 0.03, 0.05}},
      {"pair at or below the minimum stays", tiny, Axis::horizontal, 1, 0.5, {0.96, 0.02, 0.02}},
  };
  for (const auto& c : cases) {
    GridSpec g = c.grid;
    g.moveDivider(c.axis, c.line, c.position);
    expectFractions(c.axis == Axis::vertical ? g.columns : g.rows, c.fractions, c.what);
    EXPECT_EQ(g.cells, c.grid.cells) << c.what;
    // Even where the minimum cannot be kept, a row must not shrink to zero or below, since such a
    // grid would no longer be valid.
    for (double f : g.rows) EXPECT_GT(f, 0) << c.what;
  }
}

TEST(GridSpecEditing, Merge) {
  struct Case {
    const char* what;
    GridSpec grid;
    std::set<int64_t> ids;
    std::optional<GridSpec> result;
  };
  // A merge needs the chosen zones to fill their bounding block. Zones 0 and 3 of grid2x2 span a
  // block that also holds 1 and 2, and zones 0 and 2 of the pinwheel enclose parts of 3 and 4. The
  // ids {0, 7} succeed without changing the grid, while {0} alone is refused, so the two-id
  // requirement applies to the set as passed in and not to the ids found.
  const Case cases[] = {
      {"diagonal pair leaves others inside", grid2x2, {0, 3}, std::nullopt},
      {"top row", grid2x2, {0, 1}, topMerged},
      {"right column", grid2x2, {1, 3}, GridSpec{{0.5, 0.5}, {0.5, 0.5}, {{0, 1}, {2, 1}}}},
      {"everything", grid2x2, {0, 1, 2, 3}, GridSpec{{1.0}, {1.0}, {{0}}}},
      {"one id", grid2x2, {0}, std::nullopt},
      {"no ids", grid2x2, {}, std::nullopt},
      {"an absent id is ignored", grid2x2, {0, 7}, grid2x2},
      {"no id present", grid2x2, {7, 8}, std::nullopt},
      {"no rows", GridSpec{}, {0, 1}, std::nullopt},
      {"L-shaped union", pinwheel, {0, 2}, std::nullopt},
  };
  for (const auto& c : cases) {
    GridSpec g = c.grid;
    EXPECT_EQ(g.mergeZones(c.ids), c.result.has_value()) << c.what;
    EXPECT_EQ(g, c.result.value_or(c.grid)) << c.what;
  }
}

TEST(GridSpecEditing, Remove) {
  struct Case {
    const char* what;
    GridSpec grid;
    int64_t zone;
    std::optional<GridSpec> result;
  };
  // The neighbours along one side grow over the removed zone, provided none reaches past it. The
  // side with the fewest neighbours is taken: in the "fewest neighbours" case zone 1 has two on
  // its left and one on its right, so the right one grows. In the ultrawide grid both sides have
  // two, and the left pair takes the middle, making 0.25 + 0.5 = 0.75.
  const Case cases[] = {
      {"right comes before below", grid2x2, 0, topMerged},
      {"a neighbour reaching past the zone disqualifies its side",
       GridSpec{{0.5, 0.5}, {0.5, 0.5}, {{0, 1}, {2, 1}}}, 0, GridSpec{{1.0}, {0.5, 0.5}, {{0, 1}}}},
      {"on a tie of counts, left first", GridSpec::ultrawideGrid(), 1,
       GridSpec{{0.5, 0.5}, {0.75, 0.25}, {{0, 1}, {2, 3}}}},
      {"fewest neighbours wins", GridSpec{{0.5, 0.5}, {third, third, third}, {{0, 1, 2}, {3, 1, 2}}}, 1,
       GridSpec{{0.5, 0.5}, {third, third + third}, {{0, 1}, {2, 1}}}},
      {"pinwheel centre", pinwheel, 3, std::nullopt},
      {"the only zone", GridSpec::evenColumns(1), 0, std::nullopt},
      {"absent zone", grid2x2, 9, std::nullopt},
  };
  for (const auto& c : cases) {
    GridSpec g = c.grid;
    EXPECT_EQ(g.removeZone(c.zone), c.result.has_value()) << c.what;
    if (c.result) {
      expectGrid(g, *c.result, c.what);
    } else {
      EXPECT_EQ(g, c.grid) << c.what;
    }
  }
}

// A track includes its start and excludes its end, except that the last one also takes 1.0;
// otherwise a point on the far border would belong to no zone.
TEST(GridSpecEditing, ZoneAtPoint) {
  struct Case {
    GridSpec grid;
    Point point;
    std::optional<int64_t> zone;
  };
  const Case cases[] = {
      {halves, {0.5, 0.5}, 1},  // on the line: the track after it
      {halves, {1.0, 1.0}, 1},
      {halves, {0.0, 0.0}, 0},
      {halves, {0.4999, 0.9}, 0},
      {halves, {1.2, 0.5}, std::nullopt},
      {halves, {0.5, -0.1}, std::nullopt},
      {halves, {std::nan(""), 0.5}, std::nullopt},
      {topMerged, {0.75, 0.25}, 0},
      {topMerged, {0.75, 0.75}, 2},
      {GridSpec{}, {0.5, 0.5}, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.grid.zoneID(c.point), c.zone) << quire::toString(c.point);
  }
}

TEST(GridSpecEditing, LinesAndEdges) {
  // Positions are running sums of the fractions, without the outer borders at 0 and 1. Three
  // columns therefore give two lines, and a single row gives none.
  EXPECT_EQ(thirds.dividerPositions(Axis::vertical), (std::vector<double>{third, third + third}));
  EXPECT_TRUE(thirds.dividerPositions(Axis::horizontal).empty());
  EXPECT_EQ(pinwheel.dividerPositions(Axis::horizontal), (std::vector<double>{third, third + third}));

  struct Case {
    Axis axis;
    int64_t line;
    double position;
    bool edge;
  };
  // The position runs along the line, so for a vertical line it picks a row. At 0.25 both sides of
  // the line are zone 0, which is no edge; at 0.75 they are zones 1 and 2.
  const Case cases[] = {
      {Axis::vertical, 0, 0.25, false},  // inside the merged top zone
      {Axis::vertical, 0, 0.75, true},
      {Axis::vertical, 0, 0.5, true},    // on the horizontal line: the row below
      {Axis::horizontal, 0, 0.25, true},
      {Axis::vertical, 1, 0.75, false},  // no track after it
      {Axis::vertical, -1, 0.75, false},
      {Axis::vertical, 0, 1.5, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(topMerged.isZoneEdge(c.axis, c.line, c.position), c.edge)
        << quire::toString(c.axis) << " " << c.line << " at " << c.position;
  }
}
