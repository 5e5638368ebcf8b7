/*
 * Replays a stored drawing function at the size and resolution asked for: onto a painter, into a
 * raster copy or through a QIcon. All three routes end in draw, which maps the image's own
 * coordinates to the target, so the drawing works in its own units. An icon's engine holds a copy
 * of the image and stays usable after the original is gone.
 */
#include "app/window/visuals/drawn_image.hpp"

#include <QIconEngine>
#include <QPaintDevice>
#include <QPainter>
#include <QPixmap>
#include <algorithm>
#include <cmath>

namespace tilewick {
namespace {

class DrawnIconEngine final : public QIconEngine {
 public:
  explicit DrawnIconEngine(std::shared_ptr<const DrawnImage> image) : image_(std::move(image)) {}

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    image_->draw(*painter, QRectF(rect));
    painter->restore();
  }

  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return scaledPixmap(size, mode, state, 1.0);
  }

  QPixmap scaledPixmap(const QSize& size, QIcon::Mode, QIcon::State, qreal scale) override {
    return QPixmap::fromImage(image_->render(scale, QSizeF(size)));
  }

  QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
    // Keeps the image's proportions: a 40 × 20 image asked for 32 × 32 answers 32 × 16.
    return image_->size().scaled(QSizeF(size), Qt::KeepAspectRatio).toSize();
  }

  QIconEngine* clone() const override { return new DrawnIconEngine(image_); }
  QString key() const override { return QStringLiteral("tilewick-drawn"); }

 private:
  std::shared_ptr<const DrawnImage> image_;
};

}  // namespace

DrawnImage::DrawnImage(QSizeF size, Drawing drawing) : size_(size), drawing_(std::move(drawing)) {}

void DrawnImage::draw(QPainter& painter, const QRectF& target) const {
  // An empty size would divide by zero in the scale below, and an empty std::function throws when
  // called.
  if (!drawing_ || size_.width() <= 0 || size_.height() <= 0) return;
  painter.save();
  // Moves before scaling, as the other order would scale the target's corner too. A 40 × 20 image
  // in an 80 × 20 target gets the factors 2 and 1, so other proportions stretch it.
  painter.translate(target.topLeft());
  painter.scale(target.width() / size_.width(), target.height() / size_.height());
  drawing_(painter, QRectF(QPointF(0, 0), size_));
  painter.restore();
}

QImage DrawnImage::render(qreal devicePixelRatio, QSizeF targetSize) const {
  if (targetSize.isEmpty()) targetSize = size_;
  // Beyond this a size is a mistake, not a picture; it would not fit in int pixels.
  constexpr qreal kLargestSide = 1 << 15;
  const qreal w = targetSize.width() * devicePixelRatio, h = targetSize.height() * devicePixelRatio;
  // Written so that NaN fails as well, and checked before the casts to int. At ratio 2 a side of
  // 16384 just fits; 16385 returns a null image.
  if (!(w >= 0 && w <= kLargestSide && h >= 0 && h <= kLargestSide)) return {};
  const QSize pixels(static_cast<int>(std::ceil(targetSize.width() * devicePixelRatio)),
                     static_cast<int>(std::ceil(targetSize.height() * devicePixelRatio)));
  QImage canvas(pixels, QImage::Format_ARGB32_Premultiplied);
  // With the ratio set, the painter works in points: a 20 × 10 target at ratio 2 fills 40 × 20
  // pixels without further scaling.
  canvas.setDevicePixelRatio(devicePixelRatio);
  // A new QImage holds uninitialised pixels, which would show wherever the drawing leaves gaps.
  canvas.fill(Qt::transparent);
  QPainter painter(&canvas);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  draw(painter, QRectF(QPointF(0, 0), targetSize));
  return canvas;
}

qreal devicePixelsPerUnit(const QPainter& painter) {
  const qreal dpr = painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1.0;
  const QTransform& t = painter.worldTransform();
  // The hypotenuse is the length a horizontal unit gets, so rotation does not disturb it: a
  // quarter turn gives hypot(0, 1) = 1. The floor keeps the result above zero for a collapsed
  // transform.
  return dpr * std::max(std::hypot(t.m11(), t.m12()), 1e-6);
}

void drawIcon(QPainter& painter, const QIcon& icon, const QRectF& target) {
  const qreal scale = devicePixelsPerUnit(painter);
  const QPixmap pixmap = icon.pixmap(QSize(static_cast<int>(std::ceil(target.width() * scale)),
                                           static_cast<int>(std::ceil(target.height() * scale))));
  painter.drawPixmap(target, pixmap, QRectF(pixmap.rect()));
}

QIcon DrawnImage::icon() const {
  auto copy = std::make_shared<const DrawnImage>(*this);
  QIcon result(new DrawnIconEngine(std::move(copy)));
  result.setIsMask(template_);
  return result;
}

}  // namespace tilewick
