#pragma once
// Queries on a display's zone frames: the zones near the pointer, the zone a
// frame matches best, and the union of a span. Frames the gap made null never
// match anything.
#include <cstdint>
#include <optional>
#include <set>

#include "core/geometry.hpp"
#include "core/layout.hpp"

namespace quire::ZoneHitTest {

// The union of the frames of those ids the map holds; nothing when it holds none
// (or only null frames) of them.
std::optional<Rect> spanFrame(const std::set<std::int64_t>& ids, const ZoneFrames& frames);

// The zones whose frame, grown by `distance` on every side, contains the point.
std::set<std::int64_t> zonesNear(Point p, const ZoneFrames& frames, double distance);

// The zone whose frame overlaps `frame` best by intersection over union, at
// least `minimumOverlap` and more than 0; the smaller id on a tie.
std::optional<std::int64_t> bestZone(const Rect& frame, const ZoneFrames& frames, double minimumOverlap);

}  // namespace quire::ZoneHitTest
