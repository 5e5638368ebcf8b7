/*
 * Converts between y-up and y-down coordinates and picks the display that a point belongs to.
 */
#include "core/screen_geometry.hpp"

#include "core/layout.hpp"

#include <algorithm>
#include <limits>
#include <utility>

namespace quire {

Rect Coordinates::flip(const Rect& r, double primaryHeight) {
  if (r.isNull()) return Rect::null();
  // The top edge becomes the new minY: with height 1000, a rectangle from y 100 to 300 lands at
  // 700, and flipping it again gives 100.
  return Rect(r.minX(), primaryHeight - r.maxY(), r.width(), r.height());
}

Point Coordinates::flip(Point p, double primaryHeight) { return {p.x, primaryHeight - p.y}; }

ScreenSnapshot::ScreenSnapshot(std::vector<ScreenInfo> list) : screens(std::move(list)) {
  primaryHeight = screens.empty() || screens.front().frame.isNull() ? 0 : screens.front().frame.maxY();
}

double ScreenInfo::aspectRatio() const {
  return visibleFrame.height() > 0 ? visibleFrame.width() / visibleFrame.height() : 16.0 / 9.0;
}

bool ScreenInfo::isUltrawide() const { return aspectRatio() >= Layout::ultrawideAspectThreshold; }

std::optional<std::size_t> ScreenSnapshot::screenIndex(Point p) const {
  if (screens.empty()) return std::nullopt;
  for (std::size_t i = 0; i < screens.size(); ++i) {
    if (screens[i].frame.contains(p)) return i;
  }
  std::size_t best = 0;
  double bestDistance = 0;
  for (std::size_t i = 0; i < screens.size(); ++i) {
    const Rect& f = screens[i].frame;
    // A null frame keeps infinite distance, so it loses to a display with a finite one.
    double d = std::numeric_limits<double>::infinity();
    if (!f.isNull()) {
      // Each axis contributes 0 within the frame's span, else the gap to the nearer edge: x 130
      // against a frame from 0 to 100 gives 30.
      double dx = std::max({0.0, f.minX() - p.x, p.x - f.maxX()});
      double dy = std::max({0.0, f.minY() - p.y, p.y - f.maxY()});
      d = dx * dx + dy * dy;
    }
    // Only a strictly smaller distance replaces the best, so the earlier wins ties.
    if (i == 0 || d < bestDistance) {
      best = i;
      bestDistance = d;
    }
  }
  return best;
}

}  // namespace quire
