/*
 * Picks the symbol name from the first display whose key matches: a built-in one is a laptop; any
 * other match, or none, leaves the choice to the given aspect ratio.
 */
#include "app/window/visuals/display_symbol.hpp"

#include "app/window/support.hpp"
#include "core/layout.hpp"

namespace tilewick {

std::string displaySymbol(Displays& displays, const std::string& displayKey, double aspect) {
  for (const auto& screen : displays.screens()) {
    // The qualified name reaches the function, which the parameter of the same name hides.
    if (tilewick::displayKey(displays, screen) != displayKey) continue;
    if (screen.displayNumber && displays.isBuiltIn(*screen.displayNumber)) return "laptopcomputer";
    break;
  }
  return aspect > quire::Layout::ultrawideAspectThreshold ? "rectangle.ratio.16.to.9" : "display";
}

}  // namespace tilewick
