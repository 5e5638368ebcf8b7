/*
 * Measures how far two frames differ and finds the origin that centres a window in a target.
 */
#include "core/placement.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quire::Placement {

double frameDistance(const Rect& a, const Rect& b) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  if (a.isNull() || b.isNull()) return a.isNull() && b.isNull() ? 0 : inf;
  const double parts[] = {std::fabs(a.minX() - b.minX()), std::fabs(a.minY() - b.minY()),
                          std::fabs(a.width() - b.width()), std::fabs(a.height() - b.height())};
  double d = 0;
  for (double p : parts) {
    // std::max(d, p) would keep d when p is not a number and so hide the bad coordinate.
    if (std::isnan(p)) return inf;
    d = std::max(d, p);
  }
  return d;
}

Point centredOrigin(Size size, const Rect& target, const std::optional<Rect>& bounds) {
  double x = std::max(target.minX(), target.midX() - size.width * 0.5);
  double y = std::max(target.minY(), target.midY() - size.height * 0.5);
  if (bounds) {
    // The outer max makes the minimum edge win. Width 500 in a target from 100 to 400 starts at
    // 100; bounds from 0 to 550 pull it to 50, and bounds from 0 to 450 give -50, raised to 0.
    x = std::max(bounds->minX(), std::min(x, bounds->maxX() - size.width));
    y = std::max(bounds->minY(), std::min(y, bounds->maxY() - size.height));
  }
  return {std::round(x), std::round(y)};
}

}  // namespace quire::Placement
