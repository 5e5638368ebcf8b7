// The overlay without a compositor: nothing is blended, every pixel inside a
// window's shape is drawn opaque. The windows are mapped only while the overlay
// is visible and hold only the outlines, the badges and the letters of the
// labels; a filled box would show black.
#include <xcb/shape.h>

#include <QFontMetricsF>
#include <QPainterPath>

#include "platform/linux/overlay_canvas.hpp"
#include "platform/linux/qt_xcb.hpp"

namespace tilewick::overlay {

namespace {

class ShapedPainter final : public Painter {
 public:
  ShapedPainter(Canvas& canvas, Surface& outlines, Surface& letters)
      : canvas_(canvas), outlines_(outlines), letters_(letters) {}
  ~ShapedPainter() override { releasePictures(); }

  // The letters' window lies on the outlines'.
  std::vector<Surface*> surfaces() override { return {&outlines_, &letters_}; }
  bool showsByOpacity() const override { return false; }

  // The ring is all that a style changes.
  QRegion styleArea(const OverlayZone& z) const override { return ringRegion(z); }
  QRegion outlineArea(const std::optional<OverlaySpanOutline>& o) const override {
    if (!o) return {};
    const QRectF r = canvas_.toWidget(o->rect);
    return QRegion(r.adjusted(-4, -4, 4, 4).toAlignedRect()) - QRegion(r.adjusted(4, 4, -4, -4).toAlignedRect());
  }

  void prepare(const OverlayZone& z) override {
    labelRegion(z);
    if (z.badgeShown) badgePicture(z);
  }
  void prepared() override { lettersAndBadges(); }
  void sceneChanged() override {
    releasePictures();
    labelGlyphs_.clear();
    lettersAndBadges_.reset();
  }

  void shape(bool shown) override {
    movingShape_ = shown ? movingShape() : QRegion();
    sendShape(outlines_, movingShape_);
    sendShape(letters_, shown ? lettersAndBadges() : QRegion());
  }
  // The outlines' shape sent whole when a highlight changed it: the server
  // recomputes what the window covers once, and exposes only what changed,
  // where subtracting the changed area and adding its new drawing back did it
  // twice and exposed all that lay beneath the area.
  void reshape() override {
    QRegion moving = movingShape();
    if (moving == movingShape_) return;
    movingShape_ = std::move(moving);
    sendShape(outlines_, movingShape_);
  }

  void paint(const QRegion& area) override {
    canvas_.drawInto(outlines_, area, [this](const QRegion& region) { paintShapes(region); });
  }
  void paintAll() override {
    paint(canvas_.all());
    paintLetters(canvas_.all());
  }
  void exposed(const Surface& surface, const QRegion& area) override {
    if (&surface == &letters_)
      paintLetters(area);
    else
      paint(area);
  }

 private:
  QRegion ringRegion(const OverlayZone& z) const {
    const QRectF body = canvas_.zoneBody(z);
    const double half = z.style.borderWidth / 2 + 1;
    return QRegion(body.adjusted(-half, -half, half, half).toAlignedRect()) -
           QRegion(body.adjusted(half, half, -half, -half).toAlignedRect());
  }
  QRegion badgeRegion(const OverlayZone& z) const {
    if (!z.badgeShown) return {};
    return QRegion(canvas_.badgeRect(z), QRegion::Ellipse);
  }
  QRegion labelRegion(const OverlayZone& z) const {
    if (!z.badgeShown || !z.sizeLabel) return {};
    auto cached = labelGlyphs_.find(z.id);
    if (cached != labelGlyphs_.end()) return cached->second;
    return labelGlyphs_[z.id] = glyphRegion(canvas_.zoneBody(z), *z.sizeLabel);
  }
  QRegion spanRing() const {
    if (!canvas_.outline()) return {};
    const QRectF r = canvas_.toWidget(canvas_.outline()->rect);
    return QRegion(r.adjusted(-3, -3, 3, 3).toAlignedRect()) - QRegion(r.adjusted(3, 3, -3, -3).toAlignedRect());
  }
  // The outlines' shape: the rings, the span's ring and the icon strips, a
  // few rectangles each.
  QRegion movingShape() const {
    QRegion region;
    for (const auto& z : canvas_.scene().zones) region += ringRegion(z);
    return region + spanRing() + canvas_.stripsArea();
  }
  // The badges and the letters of the labels: no highlight changes them.
  const QRegion& lettersAndBadges() const {
    if (!lettersAndBadges_) {
      QRegion region;
      for (const auto& z : canvas_.scene().zones) region += badgeRegion(z) + labelRegion(z);
      lettersAndBadges_ = std::move(region);
    }
    return *lettersAndBadges_;
  }

  // The pixels the letters of a text cover, centred in its frame as drawText
  // centres it.
  static QRegion glyphRegion(const QRectF& holder, const OverlayText& t) {
    const QFont font = Canvas::textFont(t);
    const QFontMetricsF metrics(font);
    const QString text = QString::fromStdString(t.text);
    const QRectF box = Canvas::inHolder(holder, t.frame);
    const double x = box.center().x() - metrics.horizontalAdvance(text) / 2;
    const double baseline = box.center().y() + (metrics.ascent() - metrics.descent()) / 2;
    QPainterPath path;
    path.addText(QPointF(x, baseline), font, text);
    QRegion region;
    for (const QPolygonF& polygon : path.toFillPolygons()) region += QRegion(polygon.toPolygon(), Qt::WindingFill);
    return region;
  }

  // The badge filled opaque with its number on it; the shape keeps its round
  // outline.
  QImage badgeImage(const OverlayZone& z) const {
    const QRect area = canvas_.badgeRect(z);
    QImage image = canvas_.blankImage(area.size());
    image.fill(toQColor(z.color, true));
    if (!z.number) return image;
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(-area.topLeft());
    OverlayText number = *z.number;
    number.color = number.color.withAlpha(1);
    Canvas::paintText(p, Canvas::inHolder(canvas_.zoneBody(z), z.badge), number);
    return image;
  }
  const ServerPicture& badgePicture(const OverlayZone& z) {
    auto it = badgePictures_.find(z.id);
    if (it != badgePictures_.end()) return it->second;
    return badgePictures_[z.id] = canvas_.upload(badgeImage(z));
  }
  void releasePictures() {
    for (auto& [id, p] : badgePictures_) Canvas::freePicture(p);
    badgePictures_.clear();
  }

  void sendShape(const Surface& target, const QRegion& shape) {
    xcb_connection_t* c = qtXcbConnection();
    if (!c) return;
    const auto rects = canvas_.rects(shape);
    // A region's own rectangles are in y-x bands, as the server keeps them:
    // taken as they are. Scaled by a fraction they may overlap.
    const uint8_t ordering = canvas_.ratio() == 1.0 ? XCB_CLIP_ORDERING_YX_BANDED : XCB_CLIP_ORDERING_UNSORTED;
    xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, ordering, target.window, 0, 0,
                         static_cast<uint32_t>(rects.size()), rects.data());
  }

  // Every region of the shape filled opaque, so that no pixel of it is left
  // unblended.
  void paintShapes(const QRegion& region) {
    const QRect touched = region.boundingRect();
    for (const auto& z : canvas_.scene().zones) {
      const double reach = z.style.borderWidth + 2 + 4;
      if (!canvas_.zoneReach(z, reach).intersects(touched)) continue;
      canvas_.fill(XCB_RENDER_PICT_OP_SRC, toQColor(z.style.border, true), ringRegion(z) & region);
    }
    canvas_.fill(XCB_RENDER_PICT_OP_SRC, Qt::white, spanRing() & region);
    canvas_.paintStrips();
  }

  // The badges and the letters, in a window of their own. No highlight
  // changes them, so the outlines' window keeps a shape of a few rectangles,
  // where the letters' pieces made it thousands.
  void paintLetters(const QRegion& area) {
    if (!letters_.mapped) return;
    canvas_.drawInto(letters_, area, [this](const QRegion& region) {
      for (const auto& z : canvas_.scene().zones) {
        if (!z.badgeShown) continue;
        const QRect badge = canvas_.badgeRect(z);
        // The shape cuts the badge's square to its circle.
        if (region.intersects(badge)) canvas_.composite(XCB_RENDER_PICT_OP_SRC, badgePicture(z), badge.topLeft());
        // The letters' box, not the letters: the shape cuts them out, and the
        // server tries each rectangle filled against every piece of the shape.
        const QRegion letters = QRegion(labelRegion(z).boundingRect()) - badge;
        canvas_.fill(XCB_RENDER_PICT_OP_SRC, z.sizeLabel ? toQColor(z.sizeLabel->color, true) : QColor(Qt::white),
                     letters & region);
      }
    });
  }

  Canvas& canvas_;
  Surface& outlines_;
  Surface& letters_;
  mutable std::map<int64_t, QRegion> labelGlyphs_;  // per zone, for the scene drawn
  mutable std::optional<QRegion> lettersAndBadges_;
  std::map<int64_t, ServerPicture> badgePictures_;
  QRegion movingShape_;  // the outlines' shape sent last
};

}  // namespace

std::unique_ptr<Painter> shapedPainter(Canvas& canvas, Surface& outlines, Surface& letters) {
  return std::make_unique<ShapedPainter>(canvas, outlines, letters);
}

}  // namespace tilewick::overlay
