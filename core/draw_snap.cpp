/*
 * Collects the edges of zones and display into sorted lists, then moves each side of a drawn
 * rectangle to the closest entry if it is near enough. snapRect asks nearest once per side.
 */
#include "core/draw_snap.hpp"

#include <algorithm>
#include <cmath>

namespace quire::DrawSnap {

namespace {

// Doubling first gives steps of 0.5: 10.3 becomes 20.6, then 21, then 10.5.
double toHalfPoint(double v) { return std::round(v * 2) / 2; }

void sortUnique(std::vector<double>& v) {
  // unique drops only equal neighbours, so the sort has to come first.
  std::sort(v.begin(), v.end());
  v.erase(std::unique(v.begin(), v.end()), v.end());
}

}  // namespace

Edges edges(const std::vector<Rect>& zones, const Rect& displayFrame) {
  Edges out;
  auto add = [&](const Rect& r) {
    if (r.isNull() || !r.isFinite()) return;
    out.xs.push_back(toHalfPoint(r.minX()));
    out.xs.push_back(toHalfPoint(r.maxX()));
    out.ys.push_back(toHalfPoint(r.minY()));
    out.ys.push_back(toHalfPoint(r.maxY()));
  };
  for (const Rect& z : zones) add(z);
  add(displayFrame);
  sortUnique(out.xs);
  sortUnique(out.ys);
  return out;
}

double nearest(const std::vector<double>& candidates, double v, double threshold) {
  if (candidates.empty()) return v;
  double best = candidates.front();
  double bestDistance = std::fabs(best - v);
  for (double c : candidates) {
    double d = std::fabs(c - v);
    if (d < bestDistance) {
      best = c;
      bestDistance = d;
    }
  }
  return bestDistance <= threshold ? best : v;
}

Rect snapRect(const std::vector<double>& xs, const std::vector<double>& ys, const Rect& rect, double threshold) {
  if (rect.isNull()) return rect;
  double minX = nearest(xs, rect.minX(), threshold);
  double maxX = nearest(xs, rect.maxX(), threshold);
  double minY = nearest(ys, rect.minY(), threshold);
  double maxY = nearest(ys, rect.maxY(), threshold);
  // Two sides can land on one candidate: with 100 as the only x and a threshold of 8, sides at 96
  // and 103 both become 100.
  if (minX < maxX && minY < maxY) return Rect(minX, minY, maxX - minX, maxY - minY);
  return rect;
}

}  // namespace quire::DrawSnap
