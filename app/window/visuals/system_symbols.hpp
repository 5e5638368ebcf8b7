#pragma once
// The named symbols the views use ("checkmark.circle.fill", "display", ...).
// Each name maps to the closest standard icon of the desktop's icon theme where
// there is one, and has a drawn shape or a small picture of the program's own
// (built into the resources) for the rest and for machines without a theme.
#include <QColor>
#include <QIcon>
#include <optional>
#include <string_view>

#include "app/window/visuals/drawn_image.hpp"

namespace tilewick {

enum class SymbolWeight { regular, semibold };

// Whether `name` is a symbol this program can draw.
bool hasSymbol(std::string_view name);

// The symbol at a font size of `pointSize` in a square image. With a colour the
// symbol is drawn in that colour alone; without one it is a black template image.
// Nothing for an unknown name or a size that is not a positive finite number.
ImagePtr symbolImage(std::string_view name, double pointSize, SymbolWeight weight,
                     std::optional<QColor> color);
// The same as an icon; a null icon where there is no image.
QIcon symbolIcon(std::string_view name, double pointSize, SymbolWeight weight,
                 std::optional<QColor> color = std::nullopt);

}  // namespace tilewick
