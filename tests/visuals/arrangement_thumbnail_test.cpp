/*
 * Checks how a saved window arrangement becomes a small picture of the connected displays, by
 * comparing sizes and sampling rendered pixels. The helpers build displays in screen units and
 * windows as fractions of a display, and a window finds its display through the key string that
 * both carry. Fake applications feed the icon cache, so the tests decide which windows have an
 * icon and can see whether one was looked up. Expected colours come from the same scalar sum and
 * palette functions that the other visuals tests pin down.
 */
#include "app/window/visuals/arrangement_thumbnail.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "app/window/visuals/app_icon_cache.hpp"
#include "app/window/visuals/scalar_sum.hpp"
#include "app/window/visuals/zone_palette.hpp"
#include "fake_applications.hpp"
#include "qt_app.hpp"

namespace tilewick {
namespace {

using testing::FakeApplications;

// One rectangle fills both leading fields, so no test here depends on a difference between them.
quire::ScreenInfo screen(std::string key, quire::Rect frame) {
  return {frame, frame, std::move(key), "Screen"};
}

// The rectangle is in fractions of the display with y running down: (0.5, 0.5, 0.5, 0.5) is the
// bottom right quarter. Nothing checks that the display key names a real screen, which lets tests
// place windows on absent displays.
quire::ArrangementEntry entry(std::string appId, std::string displayKey, quire::Rect rect) {
  quire::ArrangementEntry e;
  e.entry.appId = std::move(appId);
  e.entry.appName = "App";
  e.entry.displayKey = std::move(displayKey);
  e.entry.rect = rect;
  return e;
}

// Same hue and saturation: translucent fills over the faint display fill only
// darken a colour.
bool sameHue(const QColor& a, const QColor& b) {
  // Qt gives hue in degrees and saturation from 0 to 255, so this allows 4 degrees and about a
  // tenth of the saturation scale. Brightness is deliberately not compared.
  return std::abs(a.hsvHue() - b.hsvHue()) <= 4 && std::abs(a.hsvSaturation() - b.hsvSaturation()) <= 25;
}

TEST(ArrangementThumbnail, IconSideIsSmallerSideCappedAt13TimesPoint85AndAtLeast7) {
  struct Case {
    double width, height;
    std::optional<double> side;
  };
  // The cap of 13 applies before the factor and the minimum of 7 after it. A smaller side of 14 is
  // cut to 13 and gives 13 × 0.85 = 11.05, while 8 gives 6.8 and so no icon, although 8 itself is
  // above 7.
  const Case cases[] = {
      {40, 8, std::nullopt},  // 6.8 is below 7
      {9, 40, 7.65},
      {30, 14, 11.05},
      {300, 200, 11.05},
      {0, 0, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto side = arrangementIconSide(c.width, c.height);
    // Stops the test on a mismatch, so the expected value below is never read when it is empty.
    ASSERT_EQ(side.has_value(), c.side.has_value()) << c.width << "x" << c.height;
    if (side) {
      EXPECT_NEAR(*side, *c.side, 1e-9);
    }
  }
}

TEST(ArrangementThumbnail, SizeFitsTheDisplaysIntoTheMaximumAndTheDescriptionCountsEveryEntry) {
  testing::qtApp();
  FakeApplications apps;
  AppIconCache icons(apps);
  quire::Arrangement arrangement;
  arrangement.entries = {entry("a", "elsewhere", quire::Rect(0, 0, 1, 1)),
                         entry("b", "elsewhere", quire::Rect(0, 0, 0.5, 1))};
  struct Case {
    std::vector<quire::ScreenInfo> screens;
    double maxHeight, maxWidth;
    QSizeF size;
  };
  // The scale is the smaller of the two maximum-to-bounds ratios, and the size is then rounded to
  // whole points. For one 1920 × 1080 display, 26 / 1080 is tighter than 120 / 1920, and 1920 × 26
  // / 1080 = 46.2 becomes 46. In the third row the bounds run from -1080 to 2560 across and from
  // -400 to 1520 down, so negative origins must count.
  const Case cases[] = {
      {{screen("A", quire::Rect(0, 0, 1920, 1080))}, 26, 120, {46, 26}},  // 46.2
      {{screen("A", quire::Rect(0, 0, 1920, 1080)), screen("B", quire::Rect(1920, 0, 1920, 1080))},
       26, 120, {92, 26}},                                                // 92.4
      {{screen("A", quire::Rect(0, 0, 2560, 1440)), screen("B", quire::Rect(-1080, -400, 1080, 1920))},
       26, 120, {49, 26}},  // 3640 × 1920 at 26 / 1920
      {{}, 26, 120, {46, 26}},   // no displays: 160 × 90 scaled: 46.2 × 26
      {{}, 90, 160, {160, 90}},
  };
  for (const auto& c : cases) {
    const ImagePtr image = arrangementThumbnail(arrangement, c.screens, c.maxHeight, c.maxWidth, icons);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), c.size) << c.screens.size();
    EXPECT_EQ(image->accessibilityDescription(), "2 windows");
    EXPECT_FALSE(image->isTemplate());
  }
  EXPECT_TRUE(apps.lookups.empty());  // entries on no connected display are left out
}

TEST(ArrangementThumbnail, WindowsAreDrawnInTheirApplicationsColourOverTheDisplayOutlines) {
  testing::qtApp();
  FakeApplications apps;
  // Only this application has an icon file. Lookups for the others return nothing, which is why
  // the editor and terminal windows can be probed at their very centres.
  apps.addApp("org.example.Icon", Qt::magenta);
  AppIconCache icons(apps);
  // Two 1600 × 900 displays side by side, drawn at a tenth: 320 × 90.
  const std::vector<quire::ScreenInfo> screens = {screen("A", quire::Rect(0, 0, 1600, 900)),
                                                  screen("B", quire::Rect(1600, 0, 1600, 900))};
  quire::Arrangement arrangement;
  arrangement.entries = {
      entry("org.example.Editor", "A", quire::Rect(0, 0, 0.5, 1)),        // left half of A
      entry("org.example.Terminal", "B", quire::Rect(0.5, 0.5, 0.5, 0.5)),  // bottom right of B
      entry("org.example.Icon", "A", quire::Rect(0.5, 0, 0.5, 0.5)),     // top right of A, with its icon
      entry("org.example.Icon", "B", quire::Rect(0, 0.9, 0.5, 0.1)),     // a strip 9 high: no icon
      entry("org.example.Gone", "C", quire::Rect(0, 0, 1, 1)),           // no such display
  };
  const ImagePtr image = arrangementThumbnail(arrangement, screens, 90, 320, icons);
  ASSERT_TRUE(image);
  ASSERT_EQ(image->size(), QSizeF(320, 90));
  // The window on the absent display C is counted too: the description speaks for the arrangement,
  // not for what could be drawn.
  EXPECT_EQ(image->accessibilityDescription(), "5 windows");
  const QImage raster = image->render(2.0);

  struct Probe {
    double x, y;  // points, y down
    const char* appId;
  };
  // Display A covers x 0 to 160 and B 160 to 320. The terminal window therefore spans x 240 to 320
  // and y 45 to 90, with its centre at (280, 67.5). The icon on A spans about x 114.5 to 125.5, so
  // x 100 hits the window's own fill.
  const Probe windows[] = {
      {40, 45, "org.example.Editor"},
      {280, 67.5, "org.example.Terminal"},
      {100, 22.5, "org.example.Icon"},  // beside the icon
      {200, 85.5, "org.example.Icon"},  // centre of the strip: no icon there
  };
  for (const auto& p : windows) {
    const QColor pixel = testing::pixelAt(raster, p.x, p.y);
    const QColor expected = zoneColor(scalarSum(p.appId));
    EXPECT_TRUE(sameHue(pixel, expected)) << p.appId << " at " << p.x << "," << p.y << ": "
                                          << pixel.name().toStdString() << " vs " << expected.name().toStdString();
    // Separates a window from the bare display fill, whose alpha must stay below 40 further down.
    EXPECT_GT(pixel.alpha(), 60);
  }
  // The icon, 11.05 points wide, sits on the centre of its window.
  EXPECT_TRUE(testing::sameRgb(testing::pixelAt(raster, 120, 22.5), QColor(Qt::magenta)));
  // Near the icon's lower right corner: half of 11.05 added to the centre (120, 22.5) reaches
  // about (125.5, 28). An icon drawn noticeably smaller would miss this point.
  EXPECT_TRUE(testing::sameRgb(testing::pixelAt(raster, 125, 27), QColor(Qt::magenta)));
  // An uncovered part of display B shows only its faint fill.
  const QColor bare = testing::pixelAt(raster, 200, 20);
  // The lower bound proves that the display is painted at all; the upper one keeps it fainter than
  // a window.
  EXPECT_GT(bare.alpha(), 5);
  EXPECT_LT(bare.alpha(), 40);
}

TEST(ArrangementThumbnail, DisplaysWithoutAreaOrNoMaximumSizeGiveNothing) {
  testing::qtApp();
  FakeApplications apps;
  AppIconCache icons(apps);
  const quire::Arrangement arrangement;
  const std::vector<quire::ScreenInfo> point = {screen("A", quire::Rect(10, 10, 0, 0))};
  EXPECT_FALSE(arrangementThumbnail(arrangement, point, 26, 120, icons));
  const std::vector<quire::ScreenInfo> normal = {screen("A", quire::Rect(0, 0, 1920, 1080))};
  EXPECT_FALSE(arrangementThumbnail(arrangement, normal, 0, 120, icons));
  // NaN makes every ordered comparison false, so a check for "zero or less" alone would let it
  // through.
  EXPECT_FALSE(arrangementThumbnail(arrangement, normal, std::numeric_limits<double>::quiet_NaN(), 120, icons));
  EXPECT_FALSE(arrangementThumbnail(arrangement, normal, 26, -5, icons));
}

}  // namespace
}  // namespace tilewick
