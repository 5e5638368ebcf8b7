/*
 * Builds each style by changing the weight or the size of a copy of the application font.
 */
#include "app/window/visuals/system_fonts.hpp"

#include <QGuiApplication>

namespace tilewick {

QFont systemFont(TextStyle style) {
  QFont font = QGuiApplication::font();
  // The point size is -1 for a font set in pixels; the caption sizes are then derived from 10
  // points.
  const qreal body = font.pointSizeF() > 0 ? font.pointSizeF() : 10.0;
  switch (style) {
    case TextStyle::body:
      break;
    case TextStyle::headline:
      font.setWeight(QFont::DemiBold);
      break;
    case TextStyle::caption:
      // A 13-point body gives 10 points here.
      font.setPointSizeF(body * 10.0 / 13.0);
      break;
    case TextStyle::caption2:
      font.setPointSizeF(body * 9.0 / 13.0);
      break;
  }
  return font;
}

QFont monospaced(QFont font) {
  font.setStyleHint(QFont::Monospace);
  font.setFamilies({QStringLiteral("monospace")});
  return font;
}

}  // namespace tilewick
