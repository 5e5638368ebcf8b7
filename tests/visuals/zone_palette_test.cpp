/*
 * Checks the twelve zone colours, how any zone index finds one of them, and how they follow the
 * application's palette. Colours are worked out from the palette in force at the time of the call,
 * so the tests share state through the one application object.
 */
#include "app/window/visuals/zone_palette.hpp"

#include <gtest/gtest.h>

#include <QPalette>
#include <limits>
#include <set>

#include "app/window/visuals/system_colors.hpp"
#include "qt_app.hpp"

namespace tilewick {
namespace {

TEST(ZonePalette, HasTwelveDistinctColoursInZoneOrder) {
  testing::qtApp();
  const auto palette = zonePalette();
  // A set drops repeats, so twelve entries prove twelve different colours.
  std::set<QRgb> distinct;
  for (const QColor& c : palette) distinct.insert(c.rgba());
  EXPECT_EQ(distinct.size(), 12u);
  EXPECT_EQ(palette[0], systemColor(SystemColor::blue));
  EXPECT_EQ(palette[1], systemColor(SystemColor::teal));
  EXPECT_EQ(palette[9], systemColor(SystemColor::red));
  EXPECT_EQ(palette[11], systemColor(SystemColor::cyan));
}

TEST(ZonePalette, ZoneColorWrapsEveryIndexIntoThePalette) {
  testing::qtApp();
  struct Case {
    std::int64_t index;
    SystemColor expected;
  };
  // The remainder operator in C++ keeps the sign of the dividend: -1 % 12 is -1 and must be
  // shifted to 11, which is cyan. Likewise -13 leaves -1 and ends at 11.
  const Case cases[] = {
      {0, SystemColor::blue},
      {12, SystemColor::blue},
      {13, SystemColor::teal},
      {-1, SystemColor::cyan},
      {-12, SystemColor::blue},
      {-13, SystemColor::cyan},
      {23, SystemColor::cyan},
      {std::numeric_limits<std::int64_t>::max(), SystemColor::indigo},  // 2^63-1 ≡ 7 (mod 12)
      {std::numeric_limits<std::int64_t>::min(), SystemColor::green},   // -2^63 ≡ 4 (mod 12)
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    EXPECT_EQ(zoneColor(c.index), systemColor(c.expected));
  }
}

TEST(ZonePalette, DarkAppearanceSwitchesEveryColourTogether) {
  QApplication& app = testing::qtApp();
  const QPalette saved = app.palette();
  const auto light = zonePalette();
  QPalette dark = saved;
  // Only the window colour changes, so it alone must be enough to select the dark set. The saved
  // palette has to be a light one for the comparison to work.
  dark.setColor(QPalette::Window, QColor(30, 30, 30));
  app.setPalette(dark);
  const auto darkColours = zonePalette();
  // Restored before any check, since later tests use the same application.
  app.setPalette(saved);
  for (std::size_t i = 0; i < light.size(); ++i) {
    EXPECT_NE(light[i], darkColours[i]) << i;
    // The light colours must be back after the restore.
    EXPECT_EQ(zoneColor(static_cast<std::int64_t>(i)), light[i]) << i;
  }
}

}  // namespace
}  // namespace tilewick
