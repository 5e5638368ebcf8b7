/*
 * Turns a tone into a symbol name and a colour, which statusImage joins into one picture. The
 * colour is looked up at the call, so an image made before a switch between light and dark keeps
 * its old colour.
 */
#include "app/window/visuals/status_tone.hpp"

#include "app/window/visuals/system_colors.hpp"
#include "app/window/visuals/system_symbols.hpp"

namespace tilewick {

std::string_view statusSymbol(StatusTone tone) {
  switch (tone) {
    case StatusTone::ok: return "checkmark.circle.fill";
    case StatusTone::attention: return "exclamationmark.triangle.fill";
    case StatusTone::failed: return "xmark.octagon.fill";
    case StatusTone::neutral: return "info.circle";
  }
  // Reached only by a value outside the enum, which then passes for neutral.
  return "info.circle";
}

QColor statusColor(StatusTone tone) {
  switch (tone) {
    case StatusTone::ok: return systemColor(SystemColor::green);
    case StatusTone::attention: return systemColor(SystemColor::orange);
    case StatusTone::failed: return systemColor(SystemColor::red);
    case StatusTone::neutral: return systemColor(SystemColor::secondaryLabel);
  }
  return systemColor(SystemColor::secondaryLabel);
}

ImagePtr statusImage(StatusTone tone) {
  return symbolImage(statusSymbol(tone), 13, SymbolWeight::regular, statusColor(tone));
}

}  // namespace tilewick
