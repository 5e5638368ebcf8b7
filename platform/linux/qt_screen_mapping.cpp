/*
 * Converts geometry, colours and images between the ports' forms and Qt's. A mapping is a snapshot
 * of the primary screen: one taken before the screen changes goes on giving the old positions.
 */
#include "platform/linux/qt_screen_mapping.hpp"

#include <QGuiApplication>
#include <QScreen>

namespace tilewick {

ScreenMapping ScreenMapping::current() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return {};
  return {QRectF(screen->geometry()), screen->devicePixelRatio()};
}

// With a primary of 960 by 540 at (0, 0) and ratio 2, minX 200 and maxY 1000 give x 200 / 2 = 100
// and y (1080 - 1000) / 2 = 40; fromQt turns (100, 40) back into (200, 1000).
QRectF ScreenMapping::toQt(const quire::Rect& r) const {
  const double rootX = primary.x() * ratio + r.minX();
  const double rootY = primary.y() * ratio + primary.height() * ratio - r.maxY();
  return {rootX / ratio, rootY / ratio, r.width() / ratio, r.height() / ratio};
}

quire::Point ScreenMapping::fromQt(QPointF p) const {
  return {p.x() * ratio - primary.x() * ratio, primary.height() * ratio - (p.y() * ratio - primary.y() * ratio)};
}

QColor toQColor(const Rgba& c) {
  return QColor::fromRgbF(static_cast<float>(c.red), static_cast<float>(c.green), static_cast<float>(c.blue),
                          static_cast<float>(c.alpha));
}

QImage toQImage(const ImageRef& icon) {
  // Multiplied as size_t, since the product could overflow an int. Surplus pixels are ignored.
  if (!icon || icon->width <= 0 || icon->height <= 0 ||
      icon->pixels.size() < static_cast<std::size_t>(icon->width) * static_cast<std::size_t>(icon->height)) {
    return {};
  }
  QImage image(icon->width, icon->height, QImage::Format_ARGB32);
  for (int y = 0; y < icon->height; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < icon->width; ++x) {
      line[x] = icon->pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(icon->width) +
                             static_cast<std::size_t>(x)];
    }
  }
  return image;
}

}  // namespace tilewick
