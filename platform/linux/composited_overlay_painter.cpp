// The overlay with a compositor: one translucent window, kept mapped while the
// overlay is ordered in and shown by its opacity; the whole scene blended.
#include <xcb/shape.h>

#include <cmath>

#include "platform/linux/overlay_canvas.hpp"
#include "platform/linux/qt_xcb.hpp"

namespace tilewick::overlay {

namespace {

class CompositedPainter final : public Painter {
 public:
  CompositedPainter(Canvas& canvas, Surface& window) : canvas_(canvas), window_(window) {}
  ~CompositedPainter() override {
    releasePictures();
    for (auto* piece : {&corners_, &dashAcross_, &dashDown_}) Canvas::freePicture(*piece);
  }

  std::vector<Surface*> surfaces() override { return {&window_}; }
  bool showsByOpacity() const override { return true; }

  QRegion styleArea(const OverlayZone& z) const override { return QRegion(zoneArea(z, z.style)); }
  QRegion outlineArea(const std::optional<OverlaySpanOutline>& o) const override {
    if (!o) return {};
    return QRegion(canvas_.toWidget(o->rect).adjusted(-12, -12, 12, 12).toAlignedRect());
  }

  void prepare(const OverlayZone& z) override {
    zonePictures(z, z.style);
    for (const auto& style : z.styles) zonePictures(z, style);
  }
  void prepared() override {}
  void sceneChanged() override { releasePictures(); }

  void shape(bool) override {
    if (xcb_connection_t* c = qtXcbConnection())
      xcb_shape_mask(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, window_.window, 0, 0, XCB_NONE);
  }
  void reshape() override {}

  void paint(const QRegion& area) override {
    canvas_.drawInto(window_, area, [this](const QRegion& region) { paintRegion(region); });
  }
  void paintAll() override { paint(canvas_.all()); }
  void exposed(const Surface&, const QRegion& area) override { paint(area); }

 private:
  // A zone in one style: its picture, and the colour of its plain inside as
  // the server blends it over the dim, in a repeating pixel: filling with it
  // gives the very pixels blending would.
  struct ZonePictures {
    OverlayZoneStyle style;
    ServerPicture picture, plain;
  };

  QRect zoneArea(const OverlayZone& z, const OverlayZoneStyle& style) const {
    return canvas_.zoneReach(z, z.shadowRadius + style.borderWidth + 4);
  }

  QImage zoneImage(const OverlayZone& z, const QRect& area) const {
    QImage image = canvas_.blankImage(area.size());
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(-area.topLeft());
    const QRectF body = canvas_.zoneBody(z);
    const auto& st = z.style;
    if (st.shadowOpacity > 0) {
      // A soft glow in the zone's colour around a highlighted zone.
      for (int k = 1; k <= 5; ++k) {
        const double g = k * z.shadowRadius / 5;
        QColor c = toQColor(z.color);
        c.setAlphaF(static_cast<float>(st.shadowOpacity * 0.1));
        p.setPen(QPen(c, z.shadowRadius / 5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(body.adjusted(-g, -g + 3, g, g + 3), z.cornerRadius + g, z.cornerRadius + g);
      }
    }
    const double inset = st.borderWidth / 2;
    p.setPen(QPen(toQColor(st.border), st.borderWidth));
    p.setBrush(toQColor(st.background));
    p.drawRoundedRect(body.adjusted(inset, inset, -inset, -inset), z.cornerRadius, z.cornerRadius);
    if (!z.badgeShown) return image;
    const QRectF badge = Canvas::inHolder(body, z.badge);
    p.setPen(st.badgeBorderWidth > 0 ? QPen(Qt::white, st.badgeBorderWidth) : QPen(Qt::NoPen));
    p.setBrush(toQColor(z.color, true));
    p.drawEllipse(badge);
    if (z.number) Canvas::paintText(p, badge, *z.number);
    if (z.sizeLabel) Canvas::paintText(p, body, *z.sizeLabel);
    return image;
  }

  const ZonePictures& zonePictures(const OverlayZone& z, const OverlayZoneStyle& style) {
    auto& list = zonePictures_[z.id];
    for (const auto& entry : list) {
      if (entry.style == style) return entry;
    }
    OverlayZone styled = z;
    styled.style = style;
    const QRect area = zoneArea(z, style);
    ZonePictures entry{style, canvas_.upload(zoneImage(styled, area)), canvas_.upload(canvas_.blankImage(QSize(1, 1)), true)};
    xcb_connection_t* c = qtXcbConnection();
    if (c && entry.picture.picture != XCB_NONE && entry.plain.picture != XCB_NONE) {
      const xcb_rectangle_t pixel{0, 0, 1, 1};
      xcb_render_fill_rectangles(c, XCB_RENDER_PICT_OP_SRC, entry.plain.picture,
                                 Canvas::renderColor(toQColor(canvas_.scene().dim)), 1, &pixel);
      const double edge = plainEdge(z, style) + 1;
      const QPoint inside =
          ((canvas_.zoneBody(z).topLeft() - QPointF(area.topLeft()) + QPointF(edge, edge)) * canvas_.ratio()).toPoint();
      xcb_render_composite(c, XCB_RENDER_PICT_OP_OVER, entry.picture.picture, XCB_NONE, entry.plain.picture,
                           static_cast<int16_t>(inside.x()), static_cast<int16_t>(inside.y()), 0, 0, 0, 0, 1, 1);
    }
    list.push_back(std::move(entry));
    return list.back();
  }

  void releasePictures() {
    for (auto& [id, list] : zonePictures_) {
      for (auto& entry : list) {
        Canvas::freePicture(entry.picture);
        Canvas::freePicture(entry.plain);
      }
    }
    zonePictures_.clear();
  }

  // Where a zone's picture is its background alone and no other zone's
  // picture reaches: clear of the rounded edges, the badge and the label.
  static double plainEdge(const OverlayZone& z, const OverlayZoneStyle& style) {
    return std::max(z.cornerRadius, style.borderWidth) + 2;
  }
  QRegion plainInside(const OverlayZone& z) const {
    const double edge = plainEdge(z, z.style);
    QRegion inside(canvas_.zoneBody(z).adjusted(edge, edge, -edge, -edge).toAlignedRect());
    if (inside.isEmpty()) return inside;
    if (z.badgeShown) {
      inside -= canvas_.badgeRect(z);  // the number lies on it
      if (z.sizeLabel)
        inside -= Canvas::inHolder(canvas_.zoneBody(z), z.sizeLabel->frame).adjusted(-4, -4, 4, 4).toAlignedRect();
    }
    for (const auto& other : canvas_.scene().zones) {
      if (other.id != z.id) inside -= zoneArea(other, other.style);
    }
    return inside;
  }

  void paintRegion(const QRegion& region) {
    // A zone's inside, away from its edges, badge and label, is one colour:
    // the dim under its tint, filled straight. Only the rest is blended, so a
    // highlight change costs the server its edges, not its area.
    QRegion blended = region;
    std::vector<std::pair<ServerPicture, QRegion>> plain;
    for (const auto& z : canvas_.scene().zones) {
      QRegion inside = plainInside(z) & region;
      if (inside.isEmpty()) continue;
      const ServerPicture pixel = zonePictures(z, z.style).plain;
      if (pixel.picture == XCB_NONE) continue;
      blended -= inside;
      plain.emplace_back(pixel, std::move(inside));
    }
    // Pictures not drawn ahead go up first, so that the drawing below reaches
    // the server in one piece.
    std::vector<std::pair<QPoint, const ServerPicture*>> zones;
    for (const auto& z : canvas_.scene().zones) {
      const QRect area = zoneArea(z, z.style);
      if (blended.intersects(area)) zones.emplace_back(area.topLeft(), &zonePictures(z, z.style).picture);
    }
    const qreal ratio = canvas_.ratio();
    for (const auto& [pixel, inside] : plain) {
      for (const QRect& r : inside) {
        canvas_.composite(XCB_RENDER_PICT_OP_SRC, pixel, r.topLeft(), {},
                          QSize(static_cast<int>(std::ceil(r.width() * ratio)), static_cast<int>(std::ceil(r.height() * ratio))));
      }
    }
    if (!blended.isEmpty()) {
      canvas_.setClip(blended);
      canvas_.fill(XCB_RENDER_PICT_OP_SRC, toQColor(canvas_.scene().dim), blended);
      for (const auto& [at, picture] : zones) canvas_.composite(XCB_RENDER_PICT_OP_OVER, *picture, at);
      canvas_.setClip(region);
    }
    if (canvas_.outline()) paintOutline(*canvas_.outline());
    canvas_.paintStrips();
  }

  // The span outline's pieces: its four corners (a whole rounded rectangle cut
  // in four), and a dash of its edges repeated along them.
  void makeOutlinePieces(double radius) {
    if (outlinePiecesRadius_ == radius) return;
    for (auto* piece : {&corners_, &dashAcross_, &dashDown_}) Canvas::freePicture(*piece);
    outlinePiecesRadius_ = radius;
    const int k = static_cast<int>(std::ceil(radius)) + 4;
    QImage sheet = canvas_.blankImage(QSize(2 * k, 2 * k));
    {
      QPainter p(&sheet);
      p.setRenderHint(QPainter::Antialiasing);
      p.setPen(QPen(Qt::white, 3));
      p.setBrush(QColor::fromRgbF(1, 1, 1, 0.08f));
      p.drawRoundedRect(QRectF(k - radius, k - radius, 2 * radius, 2 * radius), radius, radius);
    }
    corners_ = canvas_.upload(sheet);
    QImage across = canvas_.blankImage(QSize(17, 3));
    QPainter(&across).fillRect(0, 0, 10, 3, Qt::white);
    dashAcross_ = canvas_.upload(across, true);
    QImage down = canvas_.blankImage(QSize(3, 17));
    QPainter(&down).fillRect(0, 0, 3, 10, Qt::white);
    dashDown_ = canvas_.upload(down, true);
  }

  void paintOutline(const OverlaySpanOutline& o) {
    makeOutlinePieces(o.cornerRadius);
    const QRect r = canvas_.toWidget(o.rect).toAlignedRect();
    const int k = corners_.size.width() / 2;
    const int c = k - 4;  // the radius, in whole pixels
    const QColor veil = QColor::fromRgbF(1, 1, 1, 0.08f);
    if (r.width() < 2 * c || r.height() < 2 * c || canvas_.ratio() != 1.0) {
      canvas_.fill(XCB_RENDER_PICT_OP_OVER, veil, QRegion(r));
      return;
    }
    const int x0 = r.left(), y0 = r.top(), x1 = r.right() + 1, y1 = r.bottom() + 1;
    QRegion inside(x0, y0 + c, x1 - x0, y1 - y0 - 2 * c);
    inside += QRect(x0 + c, y0, x1 - x0 - 2 * c, c);
    inside += QRect(x0 + c, y1 - c, x1 - x0 - 2 * c, c);
    canvas_.fill(XCB_RENDER_PICT_OP_OVER, veil, inside);
    const QSize corner(k, k);
    canvas_.composite(XCB_RENDER_PICT_OP_OVER, corners_, {x0 - 4, y0 - 4}, {0, 0}, corner);
    canvas_.composite(XCB_RENDER_PICT_OP_OVER, corners_, {x1 - c, y0 - 4}, {k, 0}, corner);
    canvas_.composite(XCB_RENDER_PICT_OP_OVER, corners_, {x0 - 4, y1 - c}, {0, k}, corner);
    canvas_.composite(XCB_RENDER_PICT_OP_OVER, corners_, {x1 - c, y1 - c}, {k, k}, corner);
    const QSize across(x1 - x0 - 2 * c, 3), down(3, y1 - y0 - 2 * c);
    canvas_.composite(XCB_RENDER_PICT_OP_OVER, dashAcross_, {x0 + c, y0 - 1}, {}, across);
    canvas_.composite(XCB_RENDER_PICT_OP_OVER, dashAcross_, {x0 + c, y1 - 2}, {}, across);
    canvas_.composite(XCB_RENDER_PICT_OP_OVER, dashDown_, {x0 - 1, y0 + c}, {}, down);
    canvas_.composite(XCB_RENDER_PICT_OP_OVER, dashDown_, {x1 - 2, y0 + c}, {}, down);
  }

  Canvas& canvas_;
  Surface& window_;
  // Each zone drawn once per style it takes, for the scene drawn.
  std::map<int64_t, std::vector<ZonePictures>> zonePictures_;
  ServerPicture corners_, dashAcross_, dashDown_;
  double outlinePiecesRadius_ = -1;
};

}  // namespace

std::unique_ptr<Painter> compositedPainter(Canvas& canvas, Surface& window) {
  return std::make_unique<CompositedPainter>(canvas, window);
}

}  // namespace tilewick::overlay
