/*
 * Checks how a window's size from before a snap is remembered and later given back. Snapping
 * stores the original size, the snapped frame and a rising stamp for the window. The stamp orders
 * the entries by age when the capacity is reached, and taking the size back removes the entry.
 */
#include "core/snap_memory.hpp"

#include <gtest/gtest.h>

using quire::Point;
using quire::Rect;
using quire::Size;
using quire::SnapMemory;

TEST(SnapMemory, RepeatedSnapsKeepTheFirstOriginalSize) {
  struct Case {
    const char* what;
    Rect secondBefore;
    Size want;
  };
  // The first snap went from 800 to 400 wide. A second one starting within 3 of that snapped size
  // keeps 800 as the original; starting at 700 means that the user resized the window, so 700
  // replaces it.
  const Case cases[] = {
      {"still at the snapped size (within 3)", Rect(0, 0, 402, 600), {800, 600}},
      {"exactly 3 off", Rect(0, 0, 403, 597), {800, 600}},
      {"resized in between", Rect(0, 0, 700, 600), {700, 600}},
  };
  for (const Case& c : cases) {
    SnapMemory m(500);
    m.rememberSnap(1, Rect(0, 0, 800, 600), Rect(0, 0, 400, 600));
    m.rememberSnap(1, c.secondBefore, Rect(0, 0, 500, 600));
    ASSERT_TRUE(m.entry(1)) << c.what;
    EXPECT_EQ(m.entry(1)->originalSize, c.want) << c.what;
    EXPECT_EQ(m.entry(1)->snappedFrame, Rect(0, 0, 500, 600));
    EXPECT_EQ(m.entry(1)->stamp, 2);
  }
}

TEST(SnapMemory, CapacityDropsTheOldest) {
  struct Case {
    std::int64_t capacity;
    std::vector<std::uint32_t> windows;
    std::vector<std::uint32_t> kept;
  };
  // Snapping window 1 again makes it newer than window 2, so 2 is dropped when 3 arrives.
  const Case cases[] = {
      {2, {1, 2, 3}, {2, 3}},
      {2, {1, 2, 1, 3}, {1, 3}},
      {0, {1, 2}, {}},
      {-1, {1}, {}},  // a negative capacity keeps nothing
  };
  for (const Case& c : cases) {
    SnapMemory m(c.capacity);
    for (auto w : c.windows) m.rememberSnap(w, Rect(0, 0, 800, 600), Rect(0, 0, 400, 600));
    std::vector<std::uint32_t> kept;
    for (const auto& [w, e] : m.entries()) kept.push_back(w);
    EXPECT_EQ(kept, c.kept) << c.capacity;
    EXPECT_EQ(m.count(), c.kept.size());
  }
}

TEST(SnapMemory, TakeRestoreSizeGivesBackOnceAndForgets) {
  struct Case {
    const char* what;
    std::uint32_t window;
    Size current;
    std::optional<Size> want;
  };
  // Window 2 went from 802 to 800 wide, a difference within the tolerance, so there is nothing
  // worth restoring.
  const Case cases[] = {
      {"still snapped", 1, {401, 598}, Size{800, 600}},
      {"resized meanwhile", 1, {450, 600}, std::nullopt},
      {"zone already had the old size", 2, {800, 600}, std::nullopt},
      {"unknown window", 9, {400, 600}, std::nullopt},
  };
  for (const Case& c : cases) {
    SnapMemory m(500);
    m.rememberSnap(1, Rect(0, 0, 800, 600), Rect(0, 0, 400, 600));
    m.rememberSnap(2, Rect(0, 0, 802, 600), Rect(0, 0, 800, 600));
    EXPECT_EQ(m.takeRestoreSize(c.window, c.current), c.want) << c.what;
    // The entry goes even when no size was given back.
    EXPECT_FALSE(m.entry(c.window)) << c.what;
    EXPECT_EQ(m.takeRestoreSize(c.window, c.current), std::nullopt) << c.what;  // at most once per snap
  }
}

TEST(SnapMemory, RestoredOriginKeepsPointerPlace) {
  struct Case {
    Rect frame;
    double width;
    Point pointer;
    Point want;
  };
  // Here t is the pointer's place across the old width, held between 0 and 1, and the new x is the
  // pointer's x minus t times the new width. In the first row 200 - 0.25 * 800 gives 0. The
  // frame's y is kept.
  const Case cases[] = {
      {Rect(100, 50, 400, 300), 800, {200, 60}, {0, 50}},      // t = 0.25
      {Rect(100, 50, 400, 300), 800, {90.4, 60}, {90, 50}},    // left of the frame: t = 0
      {Rect(100, 50, 400, 300), 100, {700, 60}, {600, 50}},    // right of it: t = 1
      {Rect(100, 50, 0, 300), 101, {100, 60}, {50, 50}},       // no width: t = 0.5, 49.5 rounds to 50
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SnapMemory::restoredOrigin(c.frame, {c.width, 0}, c.pointer), c.want) << c.pointer.x;
  }
}
