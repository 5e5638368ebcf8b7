// Qt screens against the displays, also on scaled desktops where Qt keeps a
// screen's corner in device pixels and its size in device-independent ones.
#include <gtest/gtest.h>

#include "app/window/visuals/qt_screens.hpp"

namespace tilewick {
namespace {

struct Case {
  const char* what;
  QtScreenSet set;
  quire::Rect frame;  // a display, screen coordinates
  std::optional<std::size_t> screen;
  quire::Point point;  // a point, screen coordinates
  QPoint qt;           // where Qt has it
};

TEST(QtScreensTest, DisplaysAndPointsMeetQtScreensInDevicePixels) {
  const QtScreenSet two{{{QRect(0, 0, 1280, 1024), 1}, {QRect(1280, 0, 1920, 1080), 1}}, 0};
  const QtScreenSet scaled{{{QRect(0, 0, 1280, 800), 2}, {QRect(2560, 0, 960, 540), 2}}, 0};
  // The primary is the right-hand screen: screen coordinates start there.
  const QtScreenSet primaryRight{{{QRect(0, 0, 1280, 1024), 1}, {QRect(1280, 0, 1920, 1080), 1}}, 1};
  for (const Case& c : std::vector<Case>{
           {"second monitor", two, quire::Rect(1280, -56, 1920, 1080), 1, {1300, 1000}, QPoint(1300, 24)},
           {"first monitor", two, quire::Rect(0, 0, 1280, 1024), 0, {10, 1014}, QPoint(10, 10)},
           {"no such display", two, quire::Rect(0, 0, 1440, 900), std::nullopt, {0, 0}, QPoint(0, 1024)},
           {"scaled primary", scaled, quire::Rect(0, 0, 2560, 1600), 0, {200, 1400}, QPoint(100, 100)},
           {"scaled second", scaled, quire::Rect(2560, 520, 1920, 1080), 1, {2760, 1400}, QPoint(2660, 100)},
           {"left of the primary", primaryRight, quire::Rect(-1280, 56, 1280, 1024), 0, {-1270, 1070},
            QPoint(10, 10)},
       }) {
    EXPECT_EQ(c.set.indexForFrame(c.frame), c.screen) << c.what;
    EXPECT_EQ(c.set.qtPoint(c.point), c.qt) << c.what;
  }
}

}  // namespace
}  // namespace tilewick
