#pragma once
// How far apart two colours are to the eye: the contrast ratio of the web
// accessibility guidelines, from 1 (the same) to 21 (black on white), and the
// one of black or white that stands out more on a background.
#include <cstdint>

namespace quire {

// Colours are 0xRRGGBB in sRGB.
double relativeLuminance(std::uint32_t rgb);
double contrastRatio(std::uint32_t a, std::uint32_t b);
// 0x000000 or 0xffffff.
std::uint32_t blackOrWhiteOn(std::uint32_t background);

}  // namespace quire
