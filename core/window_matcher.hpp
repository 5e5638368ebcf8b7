#pragma once
// Window frames as fractions of a display and back, and the pairing of saved
// windows with live ones by title.
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "core/geometry.hpp"

namespace quire::WindowMatcher {

// The frame as fractions of the display frame (both bottom-left-origin screen
// coordinates); y is the distance of the frame's top below the display's top.
// The zero rectangle for a display without area. Nothing is clamped.
Rect relativeRect(const Rect& frame, const Rect& display);

// Fractions back to a frame in the display, grown to whole points.
Rect absoluteRect(const Rect& relative, const Rect& display);

// Pairs (saved index, live index), sorted by saved index: equal non-empty titles
// first, then the leftovers position by position.
std::vector<std::pair<std::size_t, std::size_t>> pairByTitle(const std::vector<std::string>& saved,
                                                             const std::vector<std::string>& live);

}  // namespace quire::WindowMatcher
