/*
 * Assigns windows to zones in passes that share one result map, where a window placed by an
 * earlier pass is skipped by the later ones. Rules come first, then zones a window already fills,
 * then a greedy pairing with the free zones by score. Windows left over when the free zones run
 * out take their best zone even if it is occupied.
 */
#include "core/tidy.hpp"

#include <cmath>
#include <limits>

#include "core/zone_occupancy.hpp"

namespace quire::Tidy {

namespace {
constexpr double kNever = -std::numeric_limits<double>::infinity();
}  // namespace

double score(const Rect& window, const Rect& zone) {
  if (zone.isNull() || !zone.isFinite() || window.isNull()) return kNever;
  Rect i = window.intersection(zone);
  double s;
  if (!i.isNull() && i.width() > 0 && i.height() > 0) {
    // A window covering 500 x 500 of a 1000 x 500 zone scores 0.5. The floor of 1 keeps a zone of
    // tiny area from inflating the score.
    s = i.width() * i.height() / std::max(1.0, zone.width() * zone.height());
  } else {
    // Kept at or below zero so that a real overlap wins: centres 500 points apart give -0.005.
    s = -std::hypot(window.midX() - zone.midX(), window.midY() - zone.midY()) / 100000;
  }
  // A NaN held as the best score would never be replaced, because s > NaN is false.
  return std::isnan(s) ? kNever : s;
}

std::map<std::size_t, std::set<std::int64_t>> plan(const std::vector<Window>& windows, const ZoneFrames& zones) {
  std::map<std::size_t, std::set<std::int64_t>> result;
  if (zones.empty()) return result;
  std::set<std::int64_t> used;

  for (std::size_t w = 0; w < windows.size(); ++w) {
    const auto& preferred = windows[w].preferred;
    if (!preferred || preferred->empty()) continue;
    bool known = true;
    // One unknown id drops the whole rule, and the window goes on to the later passes.
    for (std::int64_t id : *preferred) known = known && zones.contains(id);
    if (!known) continue;
    result[w] = *preferred;
    used.insert(preferred->begin(), preferred->end());
  }

  for (std::size_t w = 0; w < windows.size(); ++w) {
    if (result.contains(w)) continue;
    if (auto matched = ZoneOccupancy::zonesMatching(windows[w].frame, zones, 10)) {
      result[w] = *matched;
      used.insert(matched->begin(), matched->end());
    }
  }

  // Null frames are never free: no window is ever sent into nothing.
  std::set<std::int64_t> free;
  for (const auto& [id, frame] : zones) {
    if (!used.contains(id) && !frame.isNull()) free.insert(id);
  }
  std::set<std::size_t> waiting;
  for (std::size_t w = 0; w < windows.size(); ++w) {
    if (!result.contains(w)) waiting.insert(w);
  }

  // Ascending windows, then ascending zones; only a strictly better pair replaces,
  // so ties go to the lowest window index, then the lowest zone id.
  while (!free.empty() && !waiting.empty()) {
    // Starting from a real pair means each round places one window, even when the scores are all
    // -infinity, so the loop ends.
    std::size_t bestWindow = *waiting.begin();
    std::int64_t bestZone = *free.begin();
    double best = score(windows[bestWindow].frame, zones.at(bestZone));
    for (std::size_t w : waiting) {
      for (std::int64_t z : free) {
        double s = score(windows[w].frame, zones.at(z));
        if (s > best) {
          best = s;
          bestWindow = w;
          bestZone = z;
        }
      }
    }
    result[bestWindow] = {bestZone};
    free.erase(bestZone);
    waiting.erase(bestWindow);
  }

  for (std::size_t w : waiting) {
    std::optional<std::int64_t> bestZone;
    double best = kNever;
    for (const auto& [id, frame] : zones) {
      if (frame.isNull()) continue;
      double s = score(windows[w].frame, frame);
      if (!bestZone || s > best) {
        best = s;
        bestZone = id;
      }
    }
    if (bestZone) result[w] = {*bestZone};
  }
  return result;
}

}  // namespace quire::Tidy
