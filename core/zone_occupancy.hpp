#pragma once
// Which zones a window frame occupies, and which zones a span covers.
#include <cstdint>
#include <optional>
#include <set>

#include "core/geometry.hpp"
#include "core/layout.hpp"

namespace quire {

// Edges may coincide; null rectangles lie within nothing.
bool liesWithin(const Rect& inner, const Rect& outer);

namespace ZoneOccupancy {

// The zones the window fills (one or a span), or the one zone it sits centred in
// when it is smaller than that zone; nothing otherwise. Ties go to the smaller id.
std::optional<std::set<std::int64_t>> zonesMatching(const Rect& window, const ZoneFrames& frames, double tolerance);

// The ids together with every zone lying within the union of their frames (grown
// by 1 point); empty when none of the ids has a frame.
std::set<std::int64_t> spannedZones(const std::set<std::int64_t>& ids, const ZoneFrames& frames);

}  // namespace ZoneOccupancy
}  // namespace quire
