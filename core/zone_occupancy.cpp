/*
 * Relates windows and spans to zones by testing which rectangles lie within a slightly grown one.
 * Both queries get the union of several zones from ZoneHitTest::spanFrame.
 */
#include "core/zone_occupancy.hpp"

#include <cmath>

#include "core/placement.hpp"
#include "core/zone_hit_test.hpp"

namespace quire {

bool liesWithin(const Rect& inner, const Rect& outer) {
  if (inner.isNull() || outer.isNull()) return false;
  return inner.minX() >= outer.minX() && inner.maxX() <= outer.maxX() && inner.minY() >= outer.minY() &&
         inner.maxY() <= outer.maxY();
}

namespace ZoneOccupancy {

std::optional<std::set<std::int64_t>> zonesMatching(const Rect& window, const ZoneFrames& frames, double tolerance) {
  if (window.isNull() || !window.isFinite()) return std::nullopt;
  // With a tolerance of 10, a zone may stick out up to 10 points on each side of the window and
  // still count as inside.
  Rect grown = window.insetBy(-tolerance, -tolerance);
  std::set<std::int64_t> inside;
  for (const auto& [id, zone] : frames) {
    if (liesWithin(zone, grown)) inside.insert(id);
  }
  if (!inside.empty()) {
    std::optional<Rect> u = ZoneHitTest::spanFrame(inside, frames);
    // Lying inside is not enough: a large window may contain small zones without filling them, so
    // their union must also be close to the window's frame.
    if (u && Placement::frameDistance(*u, window) <= tolerance) return inside;
  }
  // A window smaller than its zone, centred in it because it keeps its own size.
  for (const auto& [id, zone] : frames) {
    if (zone.isNull() || !liesWithin(window, zone.insetBy(-tolerance, -tolerance))) continue;
    if (std::hypot(zone.midX() - window.midX(), zone.midY() - window.midY()) <= tolerance) {
      return std::set<std::int64_t>{id};
    }
  }
  return std::nullopt;
}

std::set<std::int64_t> spannedZones(const std::set<std::int64_t>& ids, const ZoneFrames& frames) {
  std::optional<Rect> u = ZoneHitTest::spanFrame(ids, frames);
  if (!u) return {};
  // Starts from the given ids, so one without a frame stays in the result as long as another has
  // one. In a 2 x 2 grid, two diagonal zones bring in the other two.
  std::set<std::int64_t> out = ids;
  Rect grown = u->insetBy(-1, -1);
  for (const auto& [id, zone] : frames) {
    if (liesWithin(zone, grown)) out.insert(id);
  }
  return out;
}

}  // namespace ZoneOccupancy
}  // namespace quire
