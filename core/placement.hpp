#pragma once
// Small frame arithmetic of window placement.
#include <optional>

#include "core/geometry.hpp"

namespace quire::Placement {

// The largest absolute difference of minX, minY, width and height; more than 2
// points counts as a real move. Infinite when only one of the two is null or a
// coordinate is not a number.
double frameDistance(const Rect& a, const Rect& b);

// Centres the size in the target without passing its minimum edges, rounded to
// whole numbers (halves away from zero). A size larger than the target starts at
// its minimum edge, unless that would carry it past the far edges of `bounds`
// (the display's visible frame): then it ends at them, yet never starts before
// the bounds' minimum edges.
Point centredOrigin(Size size, const Rect& target, const std::optional<Rect>& bounds = std::nullopt);

}  // namespace quire::Placement
