#pragma once
// The colour of every zone number, the same in the overlay, the badges, the
// thumbnails, the editor and the palette.
#include <QColor>
#include <array>
#include <cstdint>

namespace tilewick {

inline constexpr int kZonePaletteSize = 12;

// The twelve zone colours, in zone order, for the current appearance.
std::array<QColor, kZonePaletteSize> zonePalette();

// The palette colour of a zone id (or any integer that needs a stable colour);
// every integer maps to a colour, negative ones wrap around too.
QColor zoneColor(std::int64_t index);

// The palette position `zoneColor` uses for an index: 0 to 11.
int zonePaletteIndex(std::int64_t index);

}  // namespace tilewick
