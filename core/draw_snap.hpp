#pragma once
// Snaps the edges of a rectangle the user draws to the edges of a display's zones.
#include <vector>

#include "core/geometry.hpp"

namespace quire::DrawSnap {

struct Edges {
  std::vector<double> xs;  // ascending, each once, on half points
  std::vector<double> ys;
};

// The smallest and largest x and y of every zone and of the display frame;
// null zones add nothing.
Edges edges(const std::vector<Rect>& zones, const Rect& displayFrame);

// The candidate nearest to v (the earliest on a tie) when it is within the
// threshold, else v.
double nearest(const std::vector<double>& candidates, double v, double threshold);

// Each edge snapped on its own; a result with no positive width or height gives
// the rectangle back unchanged.
Rect snapRect(const std::vector<double>& xs, const std::vector<double>& ys, const Rect& rect, double threshold);

}  // namespace quire::DrawSnap
