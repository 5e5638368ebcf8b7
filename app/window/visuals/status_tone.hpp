#pragma once
// The tone of a status text and its coloured symbol.
#include <QColor>
#include <string_view>

#include "app/window/visuals/drawn_image.hpp"

namespace tilewick {

enum class StatusTone { ok, attention, failed, neutral };

std::string_view statusSymbol(StatusTone tone);
QColor statusColor(StatusTone tone);

// The tone's symbol at 13 points in the tone's colour alone (not a template);
// null when the symbol cannot be made.
ImagePtr statusImage(StatusTone tone);

}  // namespace tilewick
