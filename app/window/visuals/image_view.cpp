/*
 * Shows a drawn image in a widget fixed to the image's size, rounded up. The constructor goes
 * through setImage, which resizes and repaints; without an image the widget is 0 × 0 and paints
 * nothing.
 */
#include "app/window/visuals/image_view.hpp"

#include <QPainter>
#include <cmath>

namespace tilewick {

ImageView::ImageView(ImagePtr image, QWidget* parent) : QWidget(parent) {
  setImage(std::move(image));
}

void ImageView::setImage(ImagePtr image) {
  image_ = std::move(image);
  if (image_) {
    setAccessibleDescription(image_->accessibilityDescription());
  }
  setFixedSize(sizeHint());
  update();
}

QSize ImageView::sizeHint() const {
  if (!image_) return {0, 0};
  return {static_cast<int>(std::ceil(image_->size().width())),
          static_cast<int>(std::ceil(image_->size().height()))};
}

void ImageView::paintEvent(QPaintEvent*) {
  if (!image_) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  const QSizeF s = image_->size();
  // Rounding up can leave the widget slightly larger than the image, so the image is centred: 20.5
  // in 21 starts at 0.25.
  image_->draw(painter, QRectF(QPointF((width() - s.width()) / 2, (height() - s.height()) / 2), s));
}

}  // namespace tilewick
