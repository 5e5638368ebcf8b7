#include "core/color_contrast.hpp"

#include <gtest/gtest.h>

namespace quire {
namespace {

TEST(ColorContrast, RatiosOfKnownPairs) {
  struct Case {
    std::uint32_t a, b;
    double ratio;
  };
  // Reference values of the accessibility guidelines' formula.
  for (const Case& c : {Case{0x000000, 0xffffff, 21.0}, Case{0xffffff, 0x000000, 21.0}, Case{0x777777, 0x777777, 1.0},
                        Case{0x767676, 0xffffff, 4.54}, Case{0x0000ff, 0xffffff, 8.59}, Case{0xff0000, 0x000000, 5.25}}) {
    EXPECT_NEAR(contrastRatio(c.a, c.b), c.ratio, 0.01) << std::hex << c.a << " on " << c.b;
  }
}

TEST(ColorContrast, TheGlyphOnAPanelIsWhiteOnDarkAndBlackOnLight) {
  struct Case {
    std::uint32_t panel, glyph;
  };
  // tint2's black, xfce4-panel's dark grey, a mid grey either way reads, light panels.
  for (const Case& c : {Case{0x000000, 0xffffff}, Case{0x3c3c3c, 0xffffff}, Case{0x1f2a44, 0xffffff},
                        Case{0xd6d6d6, 0x000000}, Case{0xffffff, 0x000000}, Case{0xf0e68c, 0x000000}}) {
    EXPECT_EQ(blackOrWhiteOn(c.panel), c.glyph) << std::hex << c.panel;
    EXPECT_GE(contrastRatio(blackOrWhiteOn(c.panel), c.panel), 4.5) << std::hex << c.panel;
  }
}

}  // namespace
}  // namespace quire
