#pragma once
// Remembers, per window, the size it had before it was snapped, so that dragging
// it out of its zone gives that size back once.
#include <cstdint>
#include <map>
#include <optional>

#include "core/geometry.hpp"

namespace quire {

class SnapMemory {
 public:
  struct Entry {
    Size originalSize;   // before the first of a run of snaps
    Rect snappedFrame;   // right after the latest snap
    std::int64_t stamp;  // the smallest is the oldest
    friend bool operator==(const Entry&, const Entry&) = default;
  };

  // Size comparisons allow this many points either way.
  static constexpr double tolerance = 3;

  // A negative capacity is taken as 0: nothing is kept.
  explicit SnapMemory(std::int64_t capacity);

  void rememberSnap(std::uint32_t window, const Rect& before, const Rect& after);
  // The size to give back to a window dragged out of its zone; forgets the window.
  std::optional<Size> takeRestoreSize(std::uint32_t window, Size current);
  std::optional<Entry> entry(std::uint32_t window) const;
  std::size_t count() const { return entries_.size(); }

  const std::map<std::uint32_t, Entry>& entries() const { return entries_; }
  std::int64_t counter() const { return counter_; }
  std::int64_t capacity() const { return capacity_; }

  // Keeps the pointer at its relative place along the width while the window
  // takes size `restored`; y stays.
  static Point restoredOrigin(const Rect& frame, Size restored, Point pointer);

 private:
  std::map<std::uint32_t, Entry> entries_;
  std::int64_t counter_ = 0;
  std::int64_t capacity_;
};

}  // namespace quire
