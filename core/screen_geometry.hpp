#pragma once
// The connected displays and the flip between the two coordinate systems the
// program juggles: screen coordinates (origin bottom left of the primary display,
// y up) and top-left coordinates (origin top left of the primary display, y down).
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/geometry.hpp"

namespace quire {

namespace Coordinates {
// (minX, h - maxY, width, height); the same formula converts both ways.
Rect flip(const Rect& r, double primaryHeight);
// (x, h - y).
Point flip(Point p, double primaryHeight);
}  // namespace Coordinates

// One display.
struct ScreenInfo {
  Rect frame;         // the whole display, screen coordinates
  Rect visibleFrame;  // without the menu bar and the dock, screen coordinates
  std::string key;    // display key: the display's UUID text, else "display-<n>"
  std::string name;   // the display's localized name

  // Width ÷ height of the visible frame; 16:9 without a height.
  double aspectRatio() const;
  // Wide enough for the ultrawide layout.
  bool isUltrawide() const;

  friend bool operator==(const ScreenInfo&, const ScreenInfo&) = default;
};

// Every connected display at one moment, the primary display first.
struct ScreenSnapshot {
  std::vector<ScreenInfo> screens;
  // The top edge (maxY) of the first screen's frame; 0 with no screens.
  double primaryHeight = 0;

  ScreenSnapshot() = default;
  explicit ScreenSnapshot(std::vector<ScreenInfo> list);

  // The first display whose frame contains the point, else the nearest one (the
  // earlier on equal distance); nothing only when there are no screens.
  std::optional<std::size_t> screenIndex(Point p) const;

  friend bool operator==(const ScreenSnapshot&, const ScreenSnapshot&) = default;
};

}  // namespace quire
