/*
 * Keeps a bounded map of snapped windows, stamped by a rising counter. Snapping writes or
 * refreshes an entry and evicts the oldest ones, while asking for the restore size consumes the
 * entry. Computing the restored origin touches none of that state.
 */
#include "core/snap_memory.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace quire {

namespace {
bool near(double a, double b) { return std::fabs(a - b) <= SnapMemory::tolerance; }
bool sameSize(Size a, Size b) { return near(a.width, b.width) && near(a.height, b.height); }
Size sizeOf(const Rect& r) { return {r.width(), r.height()}; }
}  // namespace

SnapMemory::SnapMemory(std::int64_t capacity) : capacity_(std::max<std::int64_t>(capacity, 0)) {}

void SnapMemory::rememberSnap(std::uint32_t window, const Rect& before, const Rect& after) {
  Size keep = sizeOf(before);
  if (auto it = entries_.find(window); it != entries_.end() && sameSize(keep, sizeOf(it->second.snappedFrame))) {
    // Still at its previously snapped size: keep the size from before the first snap.
    keep = it->second.originalSize;
  }
  if (counter_ < std::numeric_limits<std::int64_t>::max()) ++counter_;
  entries_[window] = Entry{keep, after, counter_};

  if (static_cast<std::uint64_t>(entries_.size()) <= static_cast<std::uint64_t>(capacity_)) return;
  std::vector<std::pair<std::int64_t, std::uint32_t>> byStamp;
  byStamp.reserve(entries_.size());
  for (const auto& [w, e] : entries_) byStamp.emplace_back(e.stamp, w);
  // Oldest stamps come first: with capacity 2 and stamps 4, 7 and 9, the entry stamped 4 goes.
  // Capacity 0 removes even the entry just written.
  std::sort(byStamp.begin(), byStamp.end());
  std::size_t excess = entries_.size() - static_cast<std::size_t>(capacity_);
  for (std::size_t i = 0; i < excess; ++i) entries_.erase(byStamp[i].second);
}

std::optional<Size> SnapMemory::takeRestoreSize(std::uint32_t window, Size current) {
  auto it = entries_.find(window);
  if (it == entries_.end()) return std::nullopt;
  // Copied because erasing invalidates the iterator. The entry goes even when no size is returned.
  Entry e = it->second;
  entries_.erase(it);
  // A window resized since the snap keeps its new size.
  if (sameSize(current, sizeOf(e.snappedFrame)) && !sameSize(current, e.originalSize)) return e.originalSize;
  return std::nullopt;
}

std::optional<SnapMemory::Entry> SnapMemory::entry(std::uint32_t window) const {
  auto it = entries_.find(window);
  if (it == entries_.end()) return std::nullopt;
  return it->second;
}

Point SnapMemory::restoredOrigin(const Rect& frame, Size restored, Point pointer) {
  double t = 0.5;
  if (frame.width() > 0) {
    t = (pointer.x - frame.minX()) / frame.width();
    if (t <= 0) t = 0;
    if (t > 1) t = 1;
  }
  // With a frame at x 100 and width 400, pointer x 300 gives t 0.5; a restored width of 200 then
  // starts at 200.
  return {std::round(pointer.x - restored.width * t), frame.minY()};
}

}  // namespace quire
