/*
 * Takes a snapshot of Qt's screens and matches displays and points to them in device pixels. Both
 * are first turned from y up to y down with the primary screen's device rectangle. A frame must
 * then equal a screen's device rectangle exactly, while a point is assigned to a screen that
 * contains it and scaled to Qt's units.
 */
#include "app/window/visuals/qt_screens.hpp"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>

namespace tilewick {

QRect QtScreenGeometry::device() const {
  // Only the size is scaled: 1280 × 720 at ratio 1.5 becomes 1920 × 1080 at the same corner.
  return {qt.topLeft(), QSize(static_cast<int>(std::lround(qt.width() * ratio)),
                              static_cast<int>(std::lround(qt.height() * ratio)))};
}

QtScreenSet QtScreenSet::current() {
  QtScreenSet out;
  const QScreen* primary = QGuiApplication::primaryScreen();
  const auto list = QGuiApplication::screens();
  for (qsizetype i = 0; i < list.size(); ++i) {
    if (list[i] == primary) out.primary = static_cast<std::size_t>(i);
    out.screens.push_back({list[i]->geometry(), list[i]->devicePixelRatio()});
  }
  return out;
}

namespace {

// Device pixels of the X root for a point of screen coordinates.
QPoint rootPoint(const QRect& primary, quire::Point point) {
  // Heights are measured down from the primary's bottom edge: with a primary 1080 high at y = 0, a
  // point at y = 1000 lands at 80.
  return {static_cast<int>(std::lround(primary.x() + point.x)),
          static_cast<int>(std::lround(primary.y() + primary.height() - point.y))};
}

}  // namespace

std::optional<std::size_t> QtScreenSet::indexForFrame(const quire::Rect& frame) const {
  // Without screens the index 0 is out of range as well.
  if (primary >= screens.size()) return std::nullopt;
  const QRect p = screens[primary].device();
  const QPoint topLeft = rootPoint(p, {frame.minX(), frame.maxY()});
  const QRect wanted(topLeft, QSize(static_cast<int>(std::lround(frame.width())),
                                    static_cast<int>(std::lround(frame.height()))));
  for (std::size_t i = 0; i < screens.size(); ++i)
    if (screens[i].device() == wanted) return i;
  return std::nullopt;
}

QPoint QtScreenSet::qtPoint(quire::Point point) const {
  if (primary >= screens.size()) return {static_cast<int>(point.x), static_cast<int>(-point.y)};
  const QPoint root = rootPoint(screens[primary].device(), point);
  // A point on no screen is measured from the primary one.
  const QtScreenGeometry* on = &screens[primary];
  for (const auto& screen : screens)
    if (screen.device().contains(root)) on = &screen;
  // Inside a screen, Qt measures from its corner in device-independent pixels.
  const QPoint corner = on->qt.topLeft();
  const double r = on->ratio > 0 ? on->ratio : 1;
  // On a screen with its corner at 1920 and ratio 2, root x 2120 lies 200 device pixels inside and
  // gives 1920 + 100 = 2020.
  return {corner.x() + static_cast<int>(std::lround((root.x() - corner.x()) / r)),
          corner.y() + static_cast<int>(std::lround((root.y() - corner.y()) / r))};
}

QScreen* qtScreenForFrame(const quire::Rect& frame) {
  const auto index = QtScreenSet::current().indexForFrame(frame);
  if (!index) return nullptr;
  // The set keeps Qt's order, so its index also fits Qt's own list.
  return QGuiApplication::screens()[static_cast<qsizetype>(*index)];
}

}  // namespace tilewick
