/*
 * Checks the overlay in two steps: first the static geometry functions that turn a zone's size
 * into badge, labels and icon strip, then a live panel whose window records what it is told. The
 * geometry tests need no window and use frames relative to the zone, or to the badge or strip that
 * holds the text. The panel tests share a fixture with three columns and read the recorder's
 * scene, calls, restyled ids and outline after each operation. The recorder keeps adding to its
 * lists, so a test clears them before the step it wants to look at.
 */
#include "app/snapping/overlay_panel.hpp"

#include <gtest/gtest.h>

#include "platform/sim/recording_overlay.hpp"

namespace tilewick {
namespace {

using quire::Rect;

// The red part changes with the id, so a zone styled with a neighbour's colour fails the
// comparison. It repeats after ten ids.
Rgba paletteColor(int64_t i) { return Rgba{0.1 * (i % 10), 0.5, 0.9, 1}; }

ImageRef icon() { return std::make_shared<RasterImage>(RasterImage{1, 1, {0xFFFFFFFF}}); }

// Zone size first, then the expected badge diameter and icon size.
struct SizeCase {
  double w, h, badge, icon;
};

// In these rows the badge is a sixth of the zone's height held between 44 and 96, and the icon a
// ninth held between 28 and 44. For 360 by 300 neither limit applies: 50 and 33.33.
TEST(OverlayGeometry, BadgeAndIconSizesAreClamped) {
  const SizeCase cases[] = {
      {180, 120, 44, 28},       // 20 raised to 44 / 13.3 raised to 28
      {1200, 900, 96, 44},      // 150 lowered to 96 / 100 lowered to 44
      {600, 330, 55, 36.6667},  // 330 / 6 and 330 / 9
      {240, 180, 44, 28},
      {600, 450, 75, 44},
      {360, 300, 50, 33.3333},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    EXPECT_DOUBLE_EQ(OverlayPanel::badgeDiameter(c.w, c.h), c.badge);
    // The table rounds thirds to four decimals, so an exact comparison would fail on 36.6667.
    EXPECT_NEAR(OverlayPanel::iconSize(c.w, c.h), c.icon, 1e-3);
  }
}

TEST(OverlayGeometry, ZoneLayersPlaceBadgeNumberAndSizeLabel) {
  const OverlayZone z = OverlayPanel::makeZoneLayers(2, Rect(100, 50, 600, 330), true, paletteColor(2));
  // The zone's own origin (100, 50) must not show up here. The badge is centred and then moved by
  // 12: x is 272.5 and y is 137.5 + 12 = 149.5.
  EXPECT_EQ(z.badge, Rect((600 - 55) / 2.0, (330 - 55) / 2.0 + 12, 55, 55));
  ASSERT_TRUE(z.number);
  EXPECT_EQ(z.number->text, "3");
  EXPECT_DOUBLE_EQ(z.number->fontSize, 27.5);
  // Relative to the badge, not the zone: the text box is 34.1 high and starts at 10.45 - 1.1 =
  // 9.35.
  EXPECT_EQ(z.number->frame, Rect(0, (55 - 0.62 * 55) / 2 - 0.02 * 55, 55, 0.62 * 55));
  ASSERT_TRUE(z.sizeLabel);
  EXPECT_EQ(z.sizeLabel->text, "600 \u00D7 330");
  EXPECT_EQ(z.sizeLabel->frame, Rect(0, z.badge.minY() - 26, 600, 18));
  EXPECT_EQ(z.style, OverlayPanel::zoneStyle(paletteColor(2), false));
  EXPECT_TRUE(z.badgeShown);

  const OverlayZone plain = OverlayPanel::makeZoneLayers(2, Rect(100, 50, 600, 330), false, paletteColor(2));
  EXPECT_FALSE(plain.number);
  EXPECT_FALSE(plain.sizeLabel);
  EXPECT_FALSE(plain.badgeShown);
  EXPECT_EQ(plain.badge, z.badge);  // icons sit where they would sit with the badge
}

TEST(OverlayGeometry, TextsOfSizesAndZoneNumbers) {
  // Fractions are cut off, not rounded: 959.9 shows as 959.
  EXPECT_EQ(OverlayPanel::sizeText(959.9, 539.2), "959 \u00D7 539");
  EXPECT_EQ(OverlayPanel::zoneNumberText(0), "1");
  EXPECT_EQ(OverlayPanel::zoneNumberText(-1), "0");
  // Numbers shown are the id plus one. For the largest int64_t that sum doesn't fit the type, and
  // plain signed addition would be undefined, so the text has to be formed another way.
  EXPECT_EQ(OverlayPanel::zoneNumberText(std::numeric_limits<int64_t>::max()), "9223372036854775808");
}

TEST(OverlayGeometry, IconStripShowsFourAndCountsTheRest) {
  const Rect badge(272.5, 149.5, 55, 55);
  struct Case {
    size_t n;
    size_t shown;
    std::optional<std::string> extra;
  };
  for (const Case& c : {Case{1, 1, std::nullopt}, Case{4, 4, std::nullopt}, Case{6, 4, "+2"}}) {
    SCOPED_TRACE(c.n);
    std::vector<ImageRef> icons(c.n, icon());
    auto strip = OverlayPanel::iconStrip(7, {600, 450}, badge, icons);
    ASSERT_TRUE(strip);
    // In a zone 450 high the icon size is at its upper limit of 44, and neighbours overlap because
    // each starts 27.28 after the last.
    const double s = 44, step = 0.62 * 44;
    // For six icons this is 3 * 27.28 + 44 + 39.6 = 165.44, with the last part making room for the
    // "+2". A single icon takes just 44.
    const double width = static_cast<double>(c.shown - 1) * step + s + (c.extra ? 0.9 * s : 0);
    EXPECT_EQ(strip->icons.size(), c.shown);
    EXPECT_DOUBLE_EQ(strip->frame.width(), width);
    EXPECT_DOUBLE_EQ(strip->frame.minX(), (600 - width) / 2);
    EXPECT_DOUBLE_EQ(strip->frame.minY(), 149.5 - 34 - 44 - 12);
    EXPECT_EQ(strip->extra.has_value(), c.extra.has_value());
    if (c.extra) {
      EXPECT_EQ(strip->extra->text, *c.extra);
      EXPECT_EQ(strip->extra->frame, Rect(3 * step + s + 4, 0.25 * s, 0.8 * s, 0.55 * s));
    }
  }
  // A badge low in a small zone keeps the strip 10 points above the bottom.
  auto low = OverlayPanel::iconStrip(0, {180, 120}, Rect(68, 50, 44, 44), {icon()});
  // Here icons are 28, so the usual place would be 50 - 34 - 28 - 12 = -24, outside the zone.
  ASSERT_TRUE(low);
  EXPECT_DOUBLE_EQ(low->frame.minY(), 10);
  EXPECT_FALSE(OverlayPanel::iconStrip(0, {180, 120}, Rect(68, 50, 44, 44), {}));
}

class OverlayPanelTest : public testing::Test {
 protected:
  // Three columns on a display at (1920, 0).
  OverlayPanelTest() {
    // The display doesn't start at x = 0, so a frame that was not converted to panel coordinates
    // is off by 1920 and fails.
    const Rect display(1920, 0, 1800, 1000);
    const std::map<int64_t, Rect> zones{{0, Rect(1920, 0, 600, 1000)},
                                    {1, Rect(2520, 0, 600, 1000)},
                                    {2, Rect(3120, 0, 600, 1000)}};
    panel = std::make_unique<OverlayPanel>(windows.make(), zones, true, display, 2.0, paletteColor);
    // A plain pointer to the window just made for the panel, used to look at what the panel told
    // it.
    window = windows.made.back();
  }
  RecordingOverlayWindows windows;
  std::unique_ptr<OverlayPanel> panel;
  RecordingOverlayWindow* window = nullptr;
};

TEST_F(OverlayPanelTest, BuildsSceneInPanelCoordinatesOrderedInTransparent) {
  ASSERT_EQ(window->scene.zones.size(), 3u);
  // 2520 - 1920 = 600.
  EXPECT_EQ(window->scene.zones[1].frame, Rect(600, 0, 600, 1000));
  EXPECT_EQ(window->scene.dim, (Rgba{0, 0, 0, 0.14}));
  EXPECT_DOUBLE_EQ(window->scene.scale, 2.0);
  // The window is put in front while its alpha is 0, so visibility is a matter of alpha and not of
  // window order.
  EXPECT_EQ(window->calls, (std::vector<std::string>{"scene", "level 25", "alpha 0", "front"}));
  EXPECT_FALSE(panel->isVisible());
  EXPECT_EQ(panel->spanRects().at(2), Rect(1200, 0, 600, 1000));
}

TEST_F(OverlayPanelTest, HighlightRestylesChangedZonesAndOutlinesSpans) {
  panel->highlight({1});
  EXPECT_EQ(window->restyled, (std::vector<int64_t>{0, 1, 2}));  // first highlight styles every zone
  EXPECT_EQ(window->styles[1], OverlayPanel::zoneStyle(paletteColor(1), true));
  EXPECT_EQ(window->styles[0], OverlayPanel::zoneStyle(paletteColor(0), false));
  EXPECT_FALSE(window->outline);

  window->restyled.clear();
  panel->highlight({0, 2});
  // Going from {1} to {0, 2} changes all three zones: 1 loses the highlight, 0 and 2 gain it.
  EXPECT_EQ(window->restyled, (std::vector<int64_t>{0, 1, 2}));
  ASSERT_TRUE(window->outline);
  // The outline surrounds the union of both zones, the gap between them included, and is 5 larger
  // on each side: 1800 by 1000 becomes 1810 by 1010.
  EXPECT_EQ(window->outline->rect, Rect(-5, -5, 1810, 1010));
  EXPECT_DOUBLE_EQ(window->outline->cornerRadius, 20);

  window->restyled.clear();
  const int commits = window->commits;
  panel->highlight({0, 2});  // same set: nothing
  EXPECT_TRUE(window->restyled.empty());
  EXPECT_EQ(window->commits, commits);

  panel->highlight({2, 9});  // unknown ids are ignored
  // From {0, 2} to {2, 9} zone 0 loses its highlight, 2 keeps it, and 9 has no zone to restyle.
  EXPECT_EQ(window->restyled, (std::vector<int64_t>{0}));
  ASSERT_TRUE(window->outline);  // two ids, one of them with a rectangle
  EXPECT_EQ(window->outline->rect, Rect(1195, -5, 610, 1010));
  // The requested set is kept as given, with the unknown id in it.
  EXPECT_EQ(panel->highlighted(), (std::set<int64_t>{2, 9}));
  EXPECT_EQ(window->openChanges, 0);
}

TEST_F(OverlayPanelTest, OccupantsReplaceEveryStrip) {
  // Zone 1 has no icons and zone 5 doesn't exist, so neither gets a strip.
  panel->showOccupants({{0, {icon(), icon()}}, {1, {}}, {5, {icon()}}});
  ASSERT_EQ(window->strips.size(), 1u);
  EXPECT_EQ(window->strips[0].zoneId, 0);
  panel->showOccupants({});
  EXPECT_TRUE(window->strips.empty());
}

TEST_F(OverlayPanelTest, HideActsOnlyWhenVisible) {
  panel->hide();
  // The last call is still the one from construction, so hiding an invisible panel sent nothing to
  // the window.
  EXPECT_EQ(window->calls.back(), "front");
  panel->showByAlpha();
  EXPECT_TRUE(panel->isVisible());
  panel->hide();
  EXPECT_EQ(window->calls.back(), "alpha 0");
  EXPECT_FALSE(panel->isVisible());
}

}  // namespace
}  // namespace tilewick
