/*
 * Checks the layout thumbnails from their arithmetic to their pixels: the width rule, the cache
 * key, the image size, the sharing of cached images and the painted zones. A request passes
 * through the width rule, and the cache then returns a stored image or draws a new one. The key
 * cuts sizes down to whole points while a drawn image rounds its width, so which request comes
 * first can matter. Sampled points are worked out from the insets of the drawing.
 */
#include "app/window/visuals/layout_thumbnail.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "app/window/visuals/zone_palette.hpp"
#include "qt_app.hpp"

namespace tilewick {
namespace {

// Makes a new random id on each call, so two layouts with equal zones still have different ids.
// The key function below takes neither an id nor a name.
quire::Layout canvas(std::string name, std::vector<quire::Zone> zones) {
  return quire::Layout(quire::Uuid::random(), std::move(name), quire::Layout::Kind::canvas(std::move(zones)), 0);
}

quire::Layout halves() {
  return canvas("Halves", {{0, quire::Rect(0, 0, 0.5, 1)}, {1, quire::Rect(0.5, 0, 0.5, 1)}});
}

TEST(LayoutThumbnail, WidthIsAspectTimesHeightAtLeastHalfTheHeightAtMostTheMaximum) {
  struct Case {
    double aspect, height, maxWidth, width;
  };
  // The minimum of half the height is applied first and the maximum last. At 0.3 × 14 = 4.2 the
  // width rises to 7, and a maximum of 5 then brings it down to 5; the other order would end at 7.
  const Case cases[] = {
      {16.0 / 9, 14, 24, 24},    // 24.9 capped
      {1.5, 14, 24, 21},
      {0.3, 14, 24, 7},          // half the height, not 4.2
      {0.5, 14, 24, 7},
      {0.3, 14, 5, 5},           // the maximum wins over the minimum
      {4, 22, 30, 30},
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(layoutThumbnailWidth(c.aspect, c.height, c.maxWidth), c.width) << c.aspect;
  }
}

TEST(LayoutThumbnail, KeyListsTheZonesTheWholeSizeAndTheStyle) {
  struct Case {
    std::vector<quire::Zone> zones;
    double width, height;
    bool isTemplate;
    std::string key;
  };
  // Zones are written as id:x,y,width,height and joined by semicolons, followed by the size and
  // the style. Sizes are cut, not rounded: 24.9 gives 24 and 22.7 gives 22. Fractions keep enough
  // digits to tell close values apart, so a slightly moved zone gets another key.
  const Case cases[] = {
      {{{0, quire::Rect(0, 0, 1, 1)}}, 24.9, 14, true, "0:0.0,0.0,1.0,1.0|24x14|true"},
      {{{0, quire::Rect(0, 0, 0.5, 1)}, {1, quire::Rect(0.5, 0, 0.5, 1)}}, 30, 22.7, false,
       "0:0.0,0.0,0.5,1.0;1:0.5,0.0,0.5,1.0|30x22|false"},
      {{{3, quire::Rect(0.1, 1.0 / 3, 0.25, 2.0 / 3)}}, 7, 14, false,
       "3:0.1,0.3333333333333333,0.25,0.6666666666666666|7x14|false"},
      {{}, 7, 14, true, "|7x14|true"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(layoutThumbnailKey(c.zones, c.width, c.height, c.isTemplate), c.key);
  }
  // None of these fits a 64-bit integer (1e19 is above 2^63, about 9.2e18), and converting such a
  // double is undefined in C++. The answer is therefore no key, whichever of the two dimensions is
  // bad.
  for (const double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 1e19}) {
    EXPECT_EQ(layoutThumbnailKey({}, bad, 14, true), std::nullopt) << bad;
    EXPECT_EQ(layoutThumbnailKey({}, 24, bad, true), std::nullopt) << bad;
  }
}

TEST(LayoutThumbnail, ImageHasTheRoundedWidthTheHeightAndADescription) {
  testing::qtApp();
  LayoutThumbnails thumbnails;
  struct Case {
    double aspect, height, maxWidth;
    QSizeF size;
  };
  // Rounding comes after the cap, so a width may end slightly above the maximum: 16 / 9 × 14 =
  // 24.9 is capped to 24.5 and then rounded to 25.
  const Case cases[] = {
      {0.3, 14, 24, {7, 14}},
      {16.0 / 9, 14, 24.5, {25, 14}},  // halves away from zero
      {1.75, 10, 40, {18, 10}},        // 17.5 rounds up
      {2.0, 14.5, 40, {29, 14.5}},     // the height stays as given
  };
  for (const auto& c : cases) {
    const ImagePtr image = thumbnails.layoutThumbnail(halves(), false, c.aspect, c.height, c.maxWidth);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), c.size);
    EXPECT_EQ(image->accessibilityDescription(), "Halves, 2 zones");
    EXPECT_FALSE(image->isTemplate());
  }
  // The width is still capped at 24 here, so the infinite height alone is what prevents an image.
  EXPECT_FALSE(thumbnails.layoutThumbnail(halves(), false, 1, std::numeric_limits<double>::infinity(), 24));
}

TEST(LayoutThumbnail, CacheSharesWholePointSizesAndKeepsStylesApart) {
  testing::qtApp();
  LayoutThumbnails thumbnails;
  const quire::Layout layout = halves();
  // 24.2 and 24.9 wide (capped by the maximum) share the first image, 24 wide.
  const ImagePtr first = thumbnails.layoutThumbnail(layout, true, 2, 14, 24.2);
  const ImagePtr second = thumbnails.layoutThumbnail(layout, true, 2, 14, 24.9);
  EXPECT_EQ(first, second);
  // A new image for 24.9 would round to 25 wide. Getting 24 shows that the image made for 24.2 was
  // reused, so the order of the two requests matters to this check.
  EXPECT_EQ(second->size(), QSizeF(24, 14));
  EXPECT_TRUE(first->isTemplate());
  EXPECT_EQ(thumbnails.entryCount(), 1u);

  const ImagePtr coloured = thumbnails.layoutThumbnail(layout, false, 2, 14, 24.2);
  EXPECT_NE(coloured, first);
  EXPECT_EQ(thumbnails.entryCount(), 2u);

  // Edited zones make a new entry; the old one stays.
  const quire::Layout edited = canvas("Halves", {{0, quire::Rect(0, 0, 0.6, 1)}, {1, quire::Rect(0.6, 0, 0.4, 1)}});
  EXPECT_NE(thumbnails.layoutThumbnail(edited, true, 2, 14, 24.2), first);
  EXPECT_EQ(thumbnails.entryCount(), 3u);
}

TEST(LayoutThumbnail, ZonesArePaintedInTheirZoneColours) {
  testing::qtApp();
  LayoutThumbnails thumbnails;
  // Zone ids out of reading order, a zone id past the palette size, and a zone
  // from a canvas reaching below the others.
  const quire::Layout layout = canvas("Mixed", {{4, quire::Rect(0, 0, 0.5, 0.5)},
                                                 {1, quire::Rect(0.5, 0, 0.5, 0.5)},
                                                 {13, quire::Rect(0, 0.5, 1, 0.5)}});
  const ImagePtr image = thumbnails.layoutThumbnail(layout, false, 2, 40, 80);
  ASSERT_TRUE(image);
  ASSERT_EQ(image->size(), QSizeF(80, 40));
  // Inner area: 80 × 40 inset by 0.75 and then 1.4 → x 2.15...77.85, y 2.15...37.85.
  const double ix = 2.15, iy = 2.15, iw = 75.7, ih = 35.7;
  struct Probe {
    double ux, uy;  // centre in unit coordinates, y from the top
    std::int64_t zone;
  };
  // The first centre lands at x = 2.15 + 0.25 × 75.7 = 21.1 and y = 2.15 + 0.25 × 35.7 = 11.1,
  // well away from the gaps. Zone 13 wraps round the twelve colours to that of zone 1, so those
  // two look alike.
  const Probe probes[] = {{0.25, 0.25, 4}, {0.75, 0.25, 1}, {0.5, 0.75, 13}};
  // Probes are in points, so the same positions must hold at both pixel densities.
  for (const double ratio : {1.0, 2.0}) {
    const QImage raster = image->render(ratio);
    for (const auto& p : probes) {
      const QColor pixel = testing::pixelAt(raster, ix + p.ux * iw, iy + p.uy * ih);
      // The zone at 0.85 over the faint background fill.
      EXPECT_TRUE(testing::sameRgb(pixel, zoneColor(p.zone), 6)) << p.zone << " at ratio " << ratio << ": "
                                                              << pixel.name().toStdString();
      // Painting one translucent fill over another adds its alpha to the part still showing
      // through: 0.85 + 0.15 × 0.08 = 0.862.
      EXPECT_NEAR(pixel.alphaF(), 0.85 + 0.15 * 0.08, 0.02);
    }
  }
}

TEST(LayoutThumbnail, TemplateZonesAreOpaqueBlackWithClearGapsBetweenThem) {
  testing::qtApp();
  LayoutThumbnails thumbnails;
  const ImagePtr image = thumbnails.layoutThumbnail(halves(), true, 2, 40, 80);
  ASSERT_TRUE(image);
  const QImage raster = image->render(2.0);
  // The middles of the two halves. Template zones are fully opaque, unlike the 0.85 of the
  // coloured style.
  for (const double x : {20.0, 60.0}) {
    const QColor zone = testing::pixelAt(raster, x, 20);
    EXPECT_EQ(zone.alpha(), 255) << x;
    EXPECT_TRUE(testing::sameRgb(zone, Qt::black)) << x;
  }
  // Between the halves each zone is inset by 0.55: 1.1 points stay clear.
  EXPECT_LT(testing::pixelAt(raster, 40, 20).alpha(), 40);
}

}  // namespace
}  // namespace tilewick
