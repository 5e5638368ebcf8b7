#include "core/linked_edges.hpp"

#include <algorithm>
#include <cmath>

namespace quire::LinkedEdges {

namespace {

// Edges kept explicitly so that a moved edge may pass the far one; the width and
// height are then negative and the neighbour is left out.
struct Edges {
  double minX, maxX, minY, maxY;
};

bool usable(const Rect& r) { return !r.isNull() && r.isFinite(); }

}  // namespace

std::map<std::size_t, Rect> adjust(const std::vector<Rect>& neighbours, const Rect& before, const Rect& after,
                                   double maximumGap, double minimumSize) {
  std::map<std::size_t, Rect> out;
  if (!usable(before) || !usable(after)) return out;
  const Edges o{before.minX(), before.maxX(), before.minY(), before.maxY()};
  const Edges n{after.minX(), after.maxX(), after.minY(), after.maxY()};
  auto inRange = [&](double gap) { return gap >= -4 && gap <= maximumGap; };

  for (std::size_t i = 0; i < neighbours.size(); ++i) {
    const Rect& frame = neighbours[i];
    if (!usable(frame)) continue;
    Edges r{frame.minX(), frame.maxX(), frame.minY(), frame.maxY()};
    auto overlapY = [&] {
      return std::min(r.maxY, o.maxY) - std::max(r.minY, o.minY) >
             0.3 * std::min(std::fabs(r.maxY - r.minY), o.maxY - o.minY);
    };
    auto overlapX = [&] {
      return std::min(r.maxX, o.maxX) - std::max(r.minX, o.minX) >
             0.3 * std::min(std::fabs(r.maxX - r.minX), o.maxX - o.minX);
    };
    // A neighbour whose near edge touched the window's moved edge keeps its gap
    // to the new edge: +1 for an edge beyond the window's largest, -1 below its smallest.
    auto follow = [&](double oldEdge, double newEdge, double& near, double gap, double side, bool overlaps) {
      if (std::fabs(newEdge - oldEdge) > 1 && inRange(gap) && overlaps) near = newEdge + side * gap;
    };
    follow(o.maxX, n.maxX, r.minX, r.minX - o.maxX, +1, overlapY());
    follow(o.minX, n.minX, r.maxX, o.minX - r.maxX, -1, overlapY());
    follow(o.maxY, n.maxY, r.minY, r.minY - o.maxY, +1, overlapX());
    follow(o.minY, n.minY, r.maxY, o.minY - r.maxY, -1, overlapX());
    Rect moved(r.minX, r.minY, r.maxX - r.minX, r.maxY - r.minY);
    double w = moved.size.width, h = moved.size.height;
    if (moved == frame.standardized()) continue;
    if (w > 0 && h > 0 && w >= minimumSize && h >= minimumSize) out[i] = moved;
  }
  return out;
}

}  // namespace quire::LinkedEdges
