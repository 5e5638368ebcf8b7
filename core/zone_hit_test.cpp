/*
 * Answers geometric questions about a map of zone frames by scanning it or looking up ids. Null
 * frames are skipped before they can affect a result, and the union and best-match queries skip
 * non-finite ones too.
 */
#include "core/zone_hit_test.hpp"

#include <cmath>

namespace quire::ZoneHitTest {

namespace {
double area(const Rect& r) { return r.isNull() ? 0 : r.width() * r.height(); }
}  // namespace

std::optional<Rect> spanFrame(const std::set<std::int64_t>& ids, const ZoneFrames& frames) {
  // The null rectangle is the neutral start of a union; a zero rectangle would pull the origin
  // into the span.
  Rect u = Rect::null();
  for (std::int64_t id : ids) {
    auto it = frames.find(id);
    if (it == frames.end() || it->second.isNull() || !it->second.isFinite()) continue;
    u = u.unionWith(it->second);
  }
  if (u.isNull()) return std::nullopt;
  return u;
}

std::set<std::int64_t> zonesNear(Point p, const ZoneFrames& frames, double distance) {
  std::set<std::int64_t> out;
  for (const auto& [id, frame] : frames) {
    if (frame.isNull()) continue;
    if (frame.insetBy(-distance, -distance).contains(p)) out.insert(id);
  }
  return out;
}

std::optional<std::int64_t> bestZone(const Rect& frame, const ZoneFrames& frames, double minimumOverlap) {
  if (frame.isNull() || !frame.isFinite()) return std::nullopt;
  std::optional<std::int64_t> best;
  double bestOverlap = 0;
  // Ascending ids, and only a strictly better overlap replaces: the smaller id wins ties.
  for (const auto& [id, zone] : frames) {
    if (zone.isNull() || !zone.isFinite()) continue;
    Rect i = frame.intersection(zone);
    if (i.isNull()) continue;
    // The shared area is counted in both terms, so it is subtracted once: a 100 x 100 frame inside
    // a 200 x 100 zone gives 10000 / 20000 = 0.5.
    double denominator = area(zone) + area(frame) - area(i);
    if (!(denominator > 0)) continue;
    double overlap = area(i) / denominator;
    // Even with a minimum of 0, zones that only touch the frame are left out.
    if (!(overlap > 0) || !(overlap >= minimumOverlap)) continue;
    if (!best || overlap > bestOverlap) {
      best = id;
      bestOverlap = overlap;
    }
  }
  return best;
}

}  // namespace quire::ZoneHitTest
