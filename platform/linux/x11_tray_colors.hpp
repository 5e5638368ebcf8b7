#pragma once
// The colour a status icon's glyph takes so that it reads on the tray it sits
// in: the tray's own hint (_NET_SYSTEM_TRAY_COLORS) where it sets one, else
// black or white, whichever contrasts more with the colour most of the panel
// holding the tray shows. Main thread; reads through Qt's X connection.
#include <cstdint>
#include <optional>

namespace tilewick {

// 0xRRGGBB; absent without an XEmbed tray or when its panel can't be read.
std::optional<std::uint32_t> trayGlyphColor();

}  // namespace tilewick
