/*
 * Checks which symbol name stands for a display, given its key and its aspect ratio. A simulated
 * desktop turns platform screens into displays with keys, and the lookup then searches those
 * displays for the key. Being built in decides first; otherwise the aspect ratio does.
 */
#include "app/window/visuals/display_symbol.hpp"

#include <gtest/gtest.h>

#include "platform/sim/sim_desktop.hpp"

namespace tilewick {
namespace {

TEST(DisplaySymbol, BuiltInDisplayIsALaptopWideOnesAreWideTheRestAreDisplays) {
  sim::SimDesktop desktop;
  const auto screen = [](std::optional<uint32_t> number) {
    PlatformScreen s;
    s.frame = s.visibleFrame = quire::Rect(0, 0, 1920, 1080);
    s.displayNumber = number;
    return s;
  };
  // A screen with an identifier string uses it as its key. Without one the key is made from the
  // display number, with 0 standing in for a missing number.
  desktop.setScreens({
      {screen(1), "0F2A3B4C-0000-4000-8000-000000000001", true},  // built in
      {screen(2), std::nullopt, false},                             // "display-2"
      {screen(std::nullopt), std::nullopt, false},                  // "display-0"
  });
  struct Case {
    const char* key;
    double aspect;
    const char* symbol;
  };
  // An unknown key is not an error: the aspect ratio alone then picks the symbol.
  const Case cases[] = {
      {"0F2A3B4C-0000-4000-8000-000000000001", 1.6, "laptopcomputer"},
      {"0F2A3B4C-0000-4000-8000-000000000001", 3.5, "laptopcomputer"},  // whatever its aspect
      {"display-2", 1.78, "display"},
      {"display-2", 2.6, "display"},  // 2.6 itself is not above
      {"display-2", 2.61, "rectangle.ratio.16.to.9"},
      {"display-0", 1.78, "display"},
      {"not-connected", 1.78, "display"},
      {"not-connected", 3.0, "rectangle.ratio.16.to.9"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(displaySymbol(desktop.displays(), c.key, c.aspect), c.symbol) << c.key << " " << c.aspect;
  }
}

}  // namespace
}  // namespace tilewick
