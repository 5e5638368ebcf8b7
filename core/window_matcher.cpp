/*
 * Converts frames to display fractions and back, and pairs saved windows with live ones. The two
 * conversions flip the y axis in opposite directions, so a change to one needs the same change in
 * the other.
 */
#include "core/window_matcher.hpp"

#include <algorithm>

#include "core/text.hpp"

namespace quire::WindowMatcher {

Rect relativeRect(const Rect& frame, const Rect& display) {
  const double w = display.width(), h = display.height();
  if (!(w > 0) || !(h > 0)) return Rect::zero();
  // On a 1000 x 800 display at the origin, a 300 x 200 frame at (100, 500) has its top at 700, so
  // y is (800 - 700) / 800 = 0.125.
  return Rect((frame.minX() - display.minX()) / w, (display.maxY() - frame.maxY()) / h, frame.width() / w,
              frame.height() / h);
}

Rect absoluteRect(const Rect& relative, const Rect& display) {
  const double w = display.width(), h = display.height();
  // The lines below use the raw origin and size, which give the right edges only when the size is
  // not negative.
  const Rect r = relative.standardized();
  const Rect exact(display.minX() + r.origin.x * w, display.maxY() - (r.origin.y + r.size.height) * h,
                   r.size.width * w, r.size.height * h);
  return exact.integral();
}

std::vector<std::pair<std::size_t, std::size_t>> pairByTitle(const std::vector<std::string>& saved,
                                                             const std::vector<std::string>& live) {
  std::vector<std::pair<std::size_t, std::size_t>> pairs;
  std::vector<bool> savedUsed(saved.size(), false), liveUsed(live.size(), false);
  for (std::size_t i = 0; i < saved.size(); ++i) {
    if (saved[i].empty()) continue;
    for (std::size_t j = 0; j < live.size(); ++j) {
      if (!liveUsed[j] && text::equalsCanonically(saved[i], live[j])) {
        pairs.emplace_back(i, j);
        savedUsed[i] = liveUsed[j] = true;
        // Each live window is taken once, so repeated titles pair up in order.
        break;
      }
    }
  }
  std::size_t j = 0;
  for (std::size_t i = 0; i < saved.size(); ++i) {
    if (savedUsed[i]) continue;
    while (j < live.size() && liveUsed[j]) ++j;
    if (j == live.size()) break;
    pairs.emplace_back(i, j++);
  }
  // Leftovers were appended after the title matches: saved {"", "B"} with live {"B", "C"} yields
  // (1, 0), then (0, 1).
  std::sort(pairs.begin(), pairs.end());
  return pairs;
}

}  // namespace quire::WindowMatcher
