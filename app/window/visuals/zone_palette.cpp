#include "app/window/visuals/zone_palette.hpp"

#include "app/window/visuals/system_colors.hpp"

namespace tilewick {
namespace {

constexpr std::array<SystemColor, kZonePaletteSize> kZoneColors{
    SystemColor::blue,   SystemColor::teal,   SystemColor::orange, SystemColor::pink,
    SystemColor::green,  SystemColor::purple, SystemColor::yellow, SystemColor::indigo,
    SystemColor::mint,   SystemColor::red,    SystemColor::brown,  SystemColor::cyan,
};

}  // namespace

std::array<QColor, kZonePaletteSize> zonePalette() {
  std::array<QColor, kZonePaletteSize> colors;
  for (std::size_t i = 0; i < colors.size(); ++i) colors[i] = systemColor(kZoneColors[i]);
  return colors;
}

int zonePaletteIndex(std::int64_t index) {
  // % keeps the dividend's sign, so the inner remainder is within -11...11 and
  // the sum cannot overflow even for the smallest index.
  return static_cast<int>(((index % kZonePaletteSize) + kZonePaletteSize) % kZonePaletteSize);
}

QColor zoneColor(std::int64_t index) {
  return systemColor(kZoneColors[static_cast<std::size_t>(zonePaletteIndex(index))]);
}

}  // namespace tilewick
