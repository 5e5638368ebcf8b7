/*
 * Checks which neighbouring windows follow when a window's edge moves, and what frames they get.
 * The code under test takes the neighbours, the window's frame before and after, a gap limit and a
 * smallest size, and returns new frames keyed by the neighbour's index. A neighbour that doesn't
 * move has no entry in the result.
 */
#include "core/linked_edges.hpp"

#include <gtest/gtest.h>

using quire::Rect;
using Moves = std::map<std::size_t, Rect>;

TEST(LinkedEdges, NeighboursFollowTheMovedEdge) {
  // The window's right edge moves from 800 to 900.
  const Rect before(0, 0, 800, 600);
  const Rect afterRight(0, 0, 900, 600);
  struct Case {
    const char* what;
    Rect neighbour;
    Rect after;
    std::optional<Rect> want;
  };
  // The neighbour's near edge shifts by as much as the window's edge, while its far edge stays:
  // 808 becomes 908 and the width drops from 592 to 492. The overlap limit is strict: starting at
  // y 420 shares 180 of 600, exactly 0.3, and is refused, while 419 shares 181. A width of 219
  // would end at 119, below the minimum of 120.
  const std::vector<Case> cases = {
      {"gap of 8 is kept", Rect(808, 0, 592, 600), afterRight, Rect(908, 0, 492, 600)},
      {"gap 41 is too far", Rect(841, 0, 559, 600), afterRight, std::nullopt},
      {"overlap of 5 is too much", Rect(795, 0, 605, 600), afterRight, std::nullopt},
      {"overlap of 4 still touches", Rect(796, 0, 604, 600), afterRight, Rect(896, 0, 504, 600)},
      {"an edge moved by exactly 1 moves nothing", Rect(808, 0, 592, 600), Rect(0, 0, 801, 600), std::nullopt},
      {"y overlap of exactly 0.3 is not enough", Rect(808, 420, 592, 600), afterRight, std::nullopt},
      {"y overlap just above 0.3", Rect(808, 419, 592, 600), afterRight, Rect(908, 419, 492, 600)},
      {"ends 119 wide: left out", Rect(808, 0, 219, 600), afterRight, std::nullopt},
      {"ends exactly 120 wide", Rect(808, 0, 220, 600), afterRight, Rect(908, 0, 120, 600)},
      {"passes its far edge: left out", Rect(808, 0, 50, 600), Rect(0, 0, 1000, 600), std::nullopt},
      {"left edge moves left", Rect(-500, 0, 492, 600), Rect(-100, 0, 900, 600), Rect(-500, 0, 392, 600)},
      {"top edge (largest y) moves", Rect(0, 608, 800, 300), Rect(0, 0, 800, 650), Rect(0, 658, 800, 250)},
      {"bottom edge (smallest y) moves", Rect(0, -308, 800, 300), Rect(0, 50, 800, 550), Rect(0, -308, 800, 350)},
      {"null neighbour", Rect::null(), afterRight, std::nullopt},
  };
  for (const Case& c : cases) {
    Moves got = quire::LinkedEdges::adjust({c.neighbour}, before, c.after, 40, 120);
    Moves want;
    // The list holds one neighbour, so an expected move sits at index 0 and no move means an empty
    // map.
    if (c.want) want[0] = *c.want;
    EXPECT_EQ(got, want) << c.what;
  }
}

TEST(LinkedEdges, OnlyChangedNeighboursAppearByIndex) {
  // Index 0 is 1200 away and index 2 starts at y 700, above the window's top at 600, so index 1
  // alone moves.
  std::vector<Rect> neighbours = {Rect(2000, 0, 300, 600), Rect(808, 0, 592, 600), Rect(808, 700, 592, 600)};
  Moves got = quire::LinkedEdges::adjust(neighbours, Rect(0, 0, 800, 600), Rect(0, 0, 900, 600), 40, 120);
  EXPECT_EQ(got, (Moves{{1, Rect(908, 0, 492, 600)}}));
  EXPECT_TRUE(quire::LinkedEdges::adjust(neighbours, Rect::null(), Rect(0, 0, 900, 600), 40, 120).empty());
}

TEST(LinkedEdges, NoMinimumStillNeverGivesAnEmptyOrFlippedFrame) {
  const Rect before(0, 0, 800, 600);
  struct Case {
    double after;
    bool moved;
  };
  // Neighbour from 808 to 908; the window's right edge moves to `after`.
  const Case cases[] = {{899, true}, {900, false}, {950, false}};
  for (const Case& c : cases) {
    Moves got = quire::LinkedEdges::adjust({Rect(808, 0, 100, 600)}, before, Rect(0, 0, c.after, 600), 40, 0);
    EXPECT_EQ(got.size(), c.moved ? 1u : 0u) << c.after;
  }
}
