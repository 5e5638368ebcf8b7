#pragma once
// Sizes in cache keys are whole points: the fraction is dropped.
#include <cmath>
#include <optional>

namespace tilewick {

// The size cut toward zero; nothing when it is no number a 64-bit integer holds.
inline std::optional<long long> wholePoints(double size) {
  if (!std::isfinite(size)) return std::nullopt;
  const double whole = std::trunc(size);
  // ±2^63 are exact as doubles; everything strictly inside converts safely.
  if (whole >= 9223372036854775808.0 || whole < -9223372036854775808.0) return std::nullopt;
  return static_cast<long long>(whole);
}

}  // namespace tilewick
