#pragma once
// An image whose drawing runs each time it is drawn, at the resolution of the
// place it is drawn into (a widget on a HiDPI screen, a menu icon, a raster copy).
#include <QIcon>
#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <functional>
#include <memory>

class QPainter;

namespace tilewick {

class DrawnImage {
 public:
  // Draws the image into `bounds`, a rectangle of the image's own size with its
  // origin at the top left, y growing downwards.
  using Drawing = std::function<void(QPainter&, const QRectF& bounds)>;

  DrawnImage(QSizeF size, Drawing drawing);

  QSizeF size() const { return size_; }

  // A template image is a mask: only its alpha counts, the place it is shown
  // in chooses the colour.
  bool isTemplate() const { return template_; }
  void setTemplate(bool isTemplate) { template_ = isTemplate; }

  const QString& accessibilityDescription() const { return description_; }
  void setAccessibilityDescription(QString description) { description_ = std::move(description); }

  // Draws the image scaled into `target`.
  void draw(QPainter& painter, const QRectF& target) const;

  // A raster copy at `devicePixelRatio` pixels per point, of the image's own
  // size or scaled to `targetSize`.
  QImage render(qreal devicePixelRatio = 1.0, QSizeF targetSize = {}) const;

  // An icon that runs the drawing for every size and ratio it is asked for.
  QIcon icon() const;

 private:
  QSizeF size_;
  Drawing drawing_;
  bool template_ = false;
  QString description_;
};

using ImagePtr = std::shared_ptr<const DrawnImage>;

// Device pixels per unit of the painter's current coordinates, so that a bitmap
// source can be picked at the resolution it will be shown at.
qreal devicePixelsPerUnit(const QPainter& painter);

// Draws `icon` into `target` from a pixmap of the painter's resolution.
void drawIcon(QPainter& painter, const QIcon& icon, const QRectF& target);

}  // namespace tilewick
