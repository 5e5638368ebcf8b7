#pragma once
// The named colours the views share. Each has a light and a dark variant; the
// variant follows the lightness of the application palette's window colour.
#include <QColor>

namespace tilewick {

enum class SystemColor {
  blue, teal, orange, pink, green, purple, yellow, indigo, mint, red, brown, cyan,
  label, secondaryLabel, separator,
};

// True when the application palette has a dark window background.
bool darkAppearance();

QColor systemColor(SystemColor color);

// The colour with its alpha set to `opacity` (0 to 1).
QColor withOpacity(QColor color, double opacity);

}  // namespace tilewick
