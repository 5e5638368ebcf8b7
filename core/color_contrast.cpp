/*
 * Undoes the sRGB curve channel by channel to get luminance, and builds the contrast ratio and the
 * black-or-white choice on it.
 */
#include "core/color_contrast.hpp"

#include <algorithm>
#include <cmath>

namespace quire {

namespace {

double linear(std::uint32_t channel) {
  // The mask drops the higher channels, so callers only shift.
  const double v = static_cast<double>(channel & 0xffu) / 255.0;
  return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

}  // namespace

double relativeLuminance(std::uint32_t rgb) {
  return 0.2126 * linear(rgb >> 16) + 0.7152 * linear(rgb >> 8) + 0.0722 * linear(rgb);
}

double contrastRatio(std::uint32_t a, std::uint32_t b) {
  const double la = relativeLuminance(a), lb = relativeLuminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

std::uint32_t blackOrWhiteOn(std::uint32_t background) {
  // White wins up to a luminance of about 0.179.
  return contrastRatio(background, 0xffffffu) >= contrastRatio(background, 0x000000u) ? 0xffffffu : 0x000000u;
}

}  // namespace quire
