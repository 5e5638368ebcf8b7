#pragma once
// The symbol that stands for a display in menus and settings.
#include <string>

#include "platform/displays.hpp"

namespace tilewick {

// "laptopcomputer" for the built-in display; otherwise "rectangle.ratio.16.to.9"
// above an aspect ratio of 2.6 and "display" at or below it.
std::string displaySymbol(Displays& displays, const std::string& displayKey, double aspect);

}  // namespace tilewick
