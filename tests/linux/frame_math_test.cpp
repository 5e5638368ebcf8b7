/*
 * Checks the geometry arithmetic for X11 windows and monitors with tables of numbers and no X
 * server. Frames are converted between client and outer form in both directions, sizes are fitted
 * to a window's size hints, and the usable part of each monitor is worked out from up to three
 * sources.
 */
#include "platform/linux/frame_math.hpp"

#include <gtest/gtest.h>

#include "platform/linux/work_area.hpp"

namespace tilewick::x11 {
namespace {

TEST(FrameMath, OuterAndClientFramesAreInverse) {
  struct Case {
    Extents manager, clientSide;
    quire::Rect client, outer;
  } cases[] = {
      {{1, 1, 20, 4}, {}, {{101, 120}, {640, 480}}, {{100, 100}, {642, 504}}},
      {{}, {10, 12, 8, 14}, {{100, 100}, {640, 480}}, {{110, 108}, {618, 458}}},
      {{2, 2, 24, 2}, {10, 10, 10, 10}, {{50, 50}, {300, 200}}, {{58, 36}, {284, 206}}},
  };
  // Extents are left, right, top, bottom. The manager's are added around the client and the
  // client's own are taken off: in the third case x = 50-2+10 = 58, y = 50-24+10 = 36, width =
  // 300+4-20 = 284 and height = 200+26-20 = 206.
  for (const auto& c : cases) {
    EXPECT_EQ(outerFrame(c.client, c.manager, c.clientSide), c.outer);
    EXPECT_EQ(clientFrame(c.outer, c.manager, c.clientSide), c.client);
  }
}

TEST(FrameMath, ConstrainedSizeFollowsTheSizeHints) {
  using S = quire::Size;
  struct Case {
    const char* name;
    S requested;
    SizeHints hints;
    S granted;
  } cases[] = {
      {"no hints", {800, 600}, {}, {800, 600}},
      {"increments above the base round down", {100, 100}, {std::nullopt, std::nullopt, S{9, 17}, S{4, 6}}, {94, 91}},
      {"increments above the minimum without a base", {100, 100}, {S{10, 10}, std::nullopt, S{9, 17}, std::nullopt},
       {100, 95}},
      {"clamped to the minimum", {50, 50}, {S{200, 100}, std::nullopt, std::nullopt, std::nullopt}, {200, 100}},
      {"clamped to the maximum", {900, 900}, {std::nullopt, S{400, 300}, std::nullopt, std::nullopt}, {400, 300}},
      {"never below one pixel", {-5, 0}, {}, {1, 1}},
  };
  // The hints are minimum, maximum, increment and base. With base 4x6 and steps of 9x17, 100x100
  // leaves 96x94, which holds 10 and 5 whole steps: 4+90 = 94 and 6+85 = 91.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(constrainedSize(c.requested, c.hints), c.granted);
  }
}

TEST(WorkArea, VisibleFramesPreferGtkAreasThenStrutsThenTheWorkArea) {
  using R = quire::Rect;
  quire::Size screen{2560, 1440};
  std::vector<R> two = {{{0, 0}, {1280, 1440}}, {{1280, 0}, {1280, 1440}}};
  std::vector<R> one = {{{0, 0}, {2560, 1440}}};
  // The third value reserves 30 pixels at the top, and the 1280 to 2559 pair limits that to the
  // columns of the right monitor.
  Strut topOfRight = {0, 0, 30, 0, 0, 0, 0, 0, 1280, 2559, 0, 0};
  // The legacy form has four widths and no ranges, so the strut is taken to run the full length of
  // its edge.
  Strut leftOfAll = strutFromLegacy({48, 0, 0, 0}, screen);
  struct Case {
    const char* name;
    std::vector<R> monitors, gtk;
    std::vector<Strut> struts;
    std::optional<R> workArea;
    std::vector<R> expected;
  } cases[] = {
      {"gtk work areas per monitor", two, {{{0, 40}, {1280, 1400}}, {{1280, 0}, {1280, 1440}}}, {topOfRight}, std::nullopt,
       {{{0, 40}, {1280, 1400}}, {{1280, 0}, {1280, 1440}}}},
      {"a strut touches only its monitor", two, {}, {topOfRight}, std::nullopt,
       {{{0, 0}, {1280, 1440}}, {{1280, 30}, {1280, 1410}}}},
      {"a full-height left strut", two, {}, {leftOfAll}, std::nullopt,
       {{{48, 0}, {1232, 1440}}, {{1280, 0}, {1280, 1440}}}},
      {"the work area on one monitor", one, {}, {}, R{{0, 0}, {2560, 1400}}, {{{0, 0}, {2560, 1400}}}},
      {"the work area is ignored with two", two, {}, {}, R{{0, 0}, {2560, 1400}}, two},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The first case also passes a strut on the right monitor, yet its expected frame still starts
    // at y 0: GTK areas replace struts and are not combined with them.
    EXPECT_EQ(visibleFrames(c.monitors, screen, c.gtk, c.struts, c.workArea), c.expected);
  }
}

}  // namespace
}  // namespace tilewick::x11
