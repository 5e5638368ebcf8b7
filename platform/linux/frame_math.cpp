/*
 * Converts between a client's rectangle and its visible frame, and fits a requested size to a
 * window's hints. outerFrame and clientFrame undo each other only when given the same extents, so
 * a change to one needs the mirrored change in the other.
 */
#include "platform/linux/frame_math.hpp"

#include <algorithm>
#include <cmath>

namespace tilewick::x11 {

// A client at y 100 and 600 high under a 30 high title bar, with no other extents, gives a frame
// at y 70 and 630 high.
quire::Rect outerFrame(const quire::Rect& client, const Extents& m, const Extents& c) {
  return {{client.origin.x - m.left + c.left, client.origin.y - m.top + c.top},
          {client.size.width + m.left + m.right - c.left - c.right,
           client.size.height + m.top + m.bottom - c.top - c.bottom}};
}

quire::Rect clientFrame(const quire::Rect& outer, const Extents& m, const Extents& c) {
  return {{outer.origin.x + m.left - c.left, outer.origin.y + m.top - c.top},
          {outer.size.width - m.left - m.right + c.left + c.right,
           outer.size.height - m.top - m.bottom + c.top + c.bottom}};
}

namespace {

double constrainAxis(double requested, std::optional<double> minimum, std::optional<double> maximum,
                     std::optional<double> increment, std::optional<double> base) {
  // Without a base size the minimum is the base, and the other way round.
  double b = base.value_or(minimum.value_or(0));
  double lo = minimum.value_or(base.value_or(1));
  double v = requested;
  // With base 5 and increment 10, a request of 98 becomes 5 + 9 * 10 = 95.
  if (increment && *increment > 1) v = b + std::floor((v - b) / *increment) * *increment;
  if (maximum && *maximum > 0) v = std::min(v, *maximum);
  // Applied last, so the minimum wins over a smaller maximum and the result is at least 1.
  v = std::max(v, std::max(lo, 1.0));
  return v;
}

}  // namespace

quire::Size constrainedSize(quire::Size requested, const SizeHints& h) {
  auto part = [](const std::optional<quire::Size>& s, bool width) -> std::optional<double> {
    if (!s) return std::nullopt;
    return width ? s->width : s->height;
  };
  return {constrainAxis(requested.width, part(h.minimum, true), part(h.maximum, true), part(h.increments, true),
                        part(h.base, true)),
          constrainAxis(requested.height, part(h.minimum, false), part(h.maximum, false), part(h.increments, false),
                        part(h.base, false))};
}

}  // namespace tilewick::x11
