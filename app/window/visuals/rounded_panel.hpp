#pragma once
// A frameless panel drawn as a rounded rectangle on a translucent window. Where
// no compositor blends it, the window's transparent corners show black: the
// window is cut to its rounded shape, which reads right either way.
#include <QPainterPath>
#include <QRegion>
#include <QWidget>

namespace tilewick {

inline QPainterPath roundedPanelPath(const QRectF& bounds, double radius) {
  QPainterPath path;
  path.addRoundedRect(bounds, radius, radius);
  return path;
}

inline void cutToRoundedPanel(QWidget& window, double radius) {
  window.setMask(QRegion(roundedPanelPath(QRectF(QPointF(), QSizeF(window.size())), radius).toFillPolygon().toPolygon()));
}

}  // namespace tilewick
