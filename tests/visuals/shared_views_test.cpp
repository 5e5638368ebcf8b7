/*
 * Checks the small building blocks that several views share: zone badges, status tones with their
 * images, named symbols, and the title and status labels. Lookups are compared with the system
 * colours current at that moment, while drawn items are rendered and their pixels sampled. Tones
 * lead to a symbol name and a colour, and the status image must show that colour.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <limits>

#include "app/window/visuals/section_title.hpp"
#include "app/window/visuals/status_label.hpp"
#include "app/window/visuals/status_tone.hpp"
#include "app/window/visuals/system_colors.hpp"
#include "app/window/visuals/system_symbols.hpp"
#include "app/window/visuals/zone_badges.hpp"
#include "app/window/visuals/zone_palette.hpp"
#include "qt_app.hpp"

namespace tilewick {
namespace {

TEST(ZoneBadges, ShowsOneBadgePerZoneInAscendingOrderNumberedFromOne) {
  // Qt aborts when a widget is created before the application object exists, so this has to come
  // first.
  testing::qtApp();
  struct Case {
    std::vector<std::int64_t> zones;
    std::vector<QString> texts;
  };
  // Order follows the numbers, not their text, which would put "12" before "4". A badge shows its
  // zone index plus one, and the last row takes the largest 64-bit index: its label,
  // 9223372036854775808, no longer fits the signed type, so a plain signed addition would
  // overflow.
  const Case cases[] = {
      {{2, 0}, {"1", "3"}},
      {{}, {}},
      {{11, 3, 12}, {"4", "12", "13"}},
      {{std::numeric_limits<std::int64_t>::max(), -1}, {"0", "9223372036854775808"}},
  };
  for (const auto& c : cases) {
    ZoneBadges view(c.zones);
    EXPECT_EQ(view.zones(), c.zones);  // kept as given
    std::vector<QString> texts;
    for (const ZoneBadge* badge : view.badges()) {
      texts.push_back(badge->text());
      // The accessible name uses the number shown, not the zone index.
      EXPECT_EQ(badge->accessibleName(), "zone " + badge->text());
      EXPECT_GE(badge->width(), 18);
      EXPECT_GE(badge->height(), 18);
    }
    EXPECT_EQ(texts, c.texts);
  }
}

TEST(ZoneBadges, BadgeIsACircleInTheZoneColour) {
  testing::qtApp();
  ZoneBadge badge(13);
  // Grabbing renders the widget into a pixmap without showing it. The pixmap may have a device
  // pixel ratio, which the pixel helper takes into account.
  const QImage image = badge.grab().toImage();
  // Just inside the circle's edge, away from the digits.
  const QColor edge = testing::pixelAt(image, badge.width() / 2.0, 2.5);
  // Index 13 also tests the wrap past the twelve palette colours. The tolerance is wider than the
  // default of 3.
  EXPECT_TRUE(testing::sameRgb(edge, zoneColor(13), 8)) << edge.name().toStdString();
  // The corner lies outside the circle.
  EXPECT_FALSE(testing::sameRgb(testing::pixelAt(image, 0.5, 0.5), zoneColor(13), 8));
}

TEST(StatusTone, EachToneHasItsSymbolAndColour) {
  testing::qtApp();
  struct Case {
    StatusTone tone;
    const char* symbol;
    SystemColor color;
  };
  // The neutral tone uses a label colour instead of a signal colour.
  const Case cases[] = {
      {StatusTone::ok, "checkmark.circle.fill", SystemColor::green},
      {StatusTone::attention, "exclamationmark.triangle.fill", SystemColor::orange},
      {StatusTone::failed, "xmark.octagon.fill", SystemColor::red},
      {StatusTone::neutral, "info.circle", SystemColor::secondaryLabel},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.symbol);
    EXPECT_EQ(statusSymbol(c.tone), c.symbol);
    EXPECT_EQ(statusColor(c.tone), systemColor(c.color));
  }
}

TEST(StatusTone, StatusImageIsDrawnInTheToneColourAloneAndIsNoTemplate) {
  testing::qtApp();
  for (const StatusTone tone : {StatusTone::ok, StatusTone::attention, StatusTone::failed}) {
    const ImagePtr image = statusImage(tone);
    ASSERT_TRUE(image);
    EXPECT_FALSE(image->isTemplate());
    const QImage raster = image->render(2.0);
    int inked = 0;
    for (int y = 0; y < raster.height(); ++y) {
      for (int x = 0; x < raster.width(); ++x) {
        const QColor c = raster.pixelColor(x, y);
        if (c.alpha() < 250) continue;  // antialiased edges mix with transparency
        ++inked;
        EXPECT_TRUE(testing::sameRgb(c, statusColor(tone))) << x << "," << y;
      }
    }
    // Without this, an empty image would pass, because the loop would find no pixel to compare.
    EXPECT_GT(inked, 10);
  }
}

TEST(SystemSymbols, KnownNamesDrawUnknownNamesGiveNothing) {
  testing::qtApp();
  for (const char* name : {"checkmark.circle.fill", "exclamationmark.triangle.fill", "xmark.octagon.fill",
                           "info.circle", "laptopcomputer", "display", "rectangle.ratio.16.to.9",
                           "rectangle.3.group", "app.dashed"}) {
    SCOPED_TRACE(name);
    // Giving no colour is what makes the result a template; the status images above have a colour
    // and are not templates.
    const ImagePtr templ = symbolImage(name, 13, SymbolWeight::regular, std::nullopt);
    ASSERT_TRUE(templ);
    EXPECT_TRUE(templ->isTemplate());
    const QImage raster = templ->render(1.0);
    // One pixel more than half opaque is enough, so both loops stop at the first.
    bool anyInk = false;
    for (int y = 0; y < raster.height() && !anyInk; ++y) {
      for (int x = 0; x < raster.width() && !anyInk; ++x) anyInk = raster.pixelColor(x, y).alpha() > 128;
    }
    EXPECT_TRUE(anyInk);
  }
  // An unknown name, a zero size and a NaN size each give a null image, so callers must test the
  // result before using it.
  EXPECT_FALSE(symbolImage("no.such.symbol", 13, SymbolWeight::regular, std::nullopt));
  EXPECT_FALSE(symbolImage("display", 0, SymbolWeight::regular, std::nullopt));
  EXPECT_FALSE(symbolImage("display", std::numeric_limits<double>::quiet_NaN(), SymbolWeight::regular,
                           std::nullopt));
}

TEST(SmallViews, KeepTheirFields) {
  testing::qtApp();
  // The getters must return the constructor's arguments unchanged; nothing is shown or drawn here.
  const SectionTitle title("Snapping", "display", systemColor(SystemColor::blue));
  EXPECT_EQ(title.title(), "Snapping");
  EXPECT_EQ(title.symbol(), "display");
  EXPECT_EQ(title.tint(), systemColor(SystemColor::blue));

  const StatusLabel label("Drag snapping couldn't start", StatusTone::failed);
  EXPECT_EQ(label.text(), "Drag snapping couldn't start");
  EXPECT_EQ(label.tone(), StatusTone::failed);
}

}  // namespace
}  // namespace tilewick
