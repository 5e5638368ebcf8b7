#pragma once
// After the user resizes a snapped window by an edge, the neighbours whose edge
// touched the moved edge follow it, keeping their gap.
#include <cstddef>
#include <map>
#include <vector>

#include "core/geometry.hpp"

namespace quire::LinkedEdges {

// Neighbour index to its new frame, only for neighbours that change. A neighbour
// that would end narrower or lower than `minimumSize`, or with no positive width
// or height at all, is left out and keeps its frame.
std::map<std::size_t, Rect> adjust(const std::vector<Rect>& neighbours, const Rect& before, const Rect& after,
                                   double maximumGap, double minimumSize);

}  // namespace quire::LinkedEdges
