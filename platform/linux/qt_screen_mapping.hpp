#pragma once
// The conversions every Qt panel needs between the program's screen coordinates
// and Qt's, and from the ports' plain images and colours to Qt's.
#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRectF>

#include "core/geometry.hpp"
#include "platform/overlay_window.hpp"

namespace tilewick {

// Screen coordinates have their origin at the primary display's bottom-left
// corner, y up, in X pixels; Qt's global coordinates start at the top left of
// the root, y down, in device-independent pixels.
struct ScreenMapping {
  QRectF primary;  // Qt coordinates
  double ratio = 1;

  static ScreenMapping current();
  QRectF toQt(const quire::Rect& r) const;
  quire::Point fromQt(QPointF p) const;
};

QColor toQColor(const Rgba& c);
// A null image for a missing or malformed raster.
QImage toQImage(const ImageRef& icon);

}  // namespace tilewick
