#include "platform/linux/qt_overlay_window.hpp"

#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPointer>
#include <QImage>
#include <QPainter>
#include <QPaintEvent>
#include <QPainterPath>
#include <QRegion>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>

#include "platform/linux/x11_connection.hpp"

namespace tilewick {

namespace {

xcb_connection_t* xcbConnection() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->connection() : nullptr;
}

int defaultScreenNumber() {
  // The number after the dot of DISPLAY, 0 when there is none.
  const char* name = std::getenv("DISPLAY");
  if (!name) return 0;
  const char* dot = std::strrchr(name, '.');
  const char* colon = std::strrchr(name, ':');
  if (!dot || (colon && dot < colon)) return 0;
  return std::atoi(dot + 1);
}

// What the overlays need of Qt's X connection, read once or ahead of need so
// that showing, hiding and highlighting wait on no reply. Forgotten with the
// application that owns the connection.
struct ConnectionFacts {
  QPointer<QCoreApplication> app;
  xcb_atom_t opacity = XCB_ATOM_NONE;
  xcb_atom_t compositorSelection = XCB_ATOM_NONE;
  std::optional<xcb_get_selection_owner_cookie_t> ownerAsked;
  std::optional<bool> compositing;
};

ConnectionFacts& facts() {
  static ConnectionFacts f;
  if (f.app.isNull() || f.app.data() != QCoreApplication::instance()) {
    f = ConnectionFacts{};
    f.app = QCoreApplication::instance();
  }
  return f;
}

QColor toQColor(const Rgba& c, bool opaque = false) {
  return QColor::fromRgbF(static_cast<float>(std::clamp(c.red, 0.0, 1.0)), static_cast<float>(std::clamp(c.green, 0.0, 1.0)),
                          static_cast<float>(std::clamp(c.blue, 0.0, 1.0)),
                          opaque ? 1.0f : static_cast<float>(std::clamp(c.alpha, 0.0, 1.0)));
}

QImage toQImage(const RasterImage& image) {
  if (image.width <= 0 || image.height <= 0 ||
      image.pixels.size() < static_cast<size_t>(image.width) * static_cast<size_t>(image.height))
    return {};
  QImage out(image.width, image.height, QImage::Format_ARGB32);
  for (int y = 0; y < image.height; ++y) {
    auto* line = reinterpret_cast<uint32_t*>(out.scanLine(y));
    std::copy_n(image.pixels.begin() + static_cast<std::ptrdiff_t>(y) * image.width, image.width, line);
  }
  return out;
}

class OverlayWidget final : public QWidget {
 public:
  OverlayWidget()
      : QWidget(nullptr, Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint | Qt::WindowTransparentForInput |
                             Qt::WindowDoesNotAcceptFocus | Qt::Tool) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
  }

  OverlayScene scene;
  std::map<int64_t, size_t> zoneIndex;
  std::optional<OverlaySpanOutline> outline;
  std::vector<OverlayIconStrip> strips;
  std::map<const RasterImage*, QImage> images;
  bool outlineOnly = false;

  // Panel rectangle (y up) to widget rectangle (y down).
  QRectF toWidget(const quire::Rect& r) const {
    return QRectF(r.minX(), scene.displayFrame.height() - r.maxY(), r.width(), r.height());
  }
  // A rectangle relative to a holder (y up) to widget coordinates.
  static QRectF inHolder(const QRectF& holder, const quire::Rect& r) {
    return QRectF(holder.left() + r.minX(), holder.bottom() - r.maxY(), r.width(), r.height());
  }

  QRectF zoneBody(const OverlayZone& z) const { return toWidget(z.frame); }

  QRegion zoneArea(const OverlayZone& z) const {
    const double reach = outlineOnly ? z.style.borderWidth + 2 : z.shadowRadius + z.style.borderWidth + 4;
    return QRegion(zoneBody(z).adjusted(-reach, -reach, reach, reach).toAlignedRect());
  }
  QRegion outlineArea(const std::optional<OverlaySpanOutline>& o) const {
    if (!o) return {};
    return QRegion(toWidget(o->rect).adjusted(-12, -12, 12, 12).toAlignedRect());
  }
  QRegion stripsArea() const {
    QRegion area;
    for (const auto& s : strips) {
      auto it = zoneIndex.find(s.zoneId);
      if (it == zoneIndex.end()) continue;
      area += inHolder(zoneBody(scene.zones[it->second]), s.frame).adjusted(-6, -6, 6 + s.iconSize, 6).toAlignedRect();
    }
    return area;
  }

  // Without a compositor nothing is blended: every pixel inside the shape is
  // drawn opaque, and the shape holds only the outlines, the badges and the
  // letters of the labels. A filled box would show black.
  QRegion ringRegion(const OverlayZone& z) const {
    const QRectF body = zoneBody(z);
    const double half = z.style.borderWidth / 2 + 1;
    return QRegion(body.adjusted(-half, -half, half, half).toAlignedRect()) -
           QRegion(body.adjusted(half, half, -half, -half).toAlignedRect());
  }
  QRegion badgeRegion(const OverlayZone& z) const {
    if (!z.badgeShown) return {};
    return QRegion(inHolder(zoneBody(z), z.badge).adjusted(-3, -3, 3, 3).toAlignedRect(), QRegion::Ellipse);
  }
  QRegion labelRegion(const OverlayZone& z) const {
    if (!z.badgeShown || !z.sizeLabel) return {};
    auto cached = labelGlyphs.find(z.id);
    if (cached != labelGlyphs.end()) return cached->second;
    return labelGlyphs[z.id] = glyphRegion(zoneBody(z), *z.sizeLabel);
  }
  QRegion spanRing() const {
    if (!outline) return {};
    const QRectF r = toWidget(outline->rect);
    return QRegion(r.adjusted(-3, -3, 3, 3).toAlignedRect()) - QRegion(r.adjusted(3, 3, -3, -3).toAlignedRect());
  }

  QRegion shapeRegion() const {
    QRegion region;
    for (const auto& z : scene.zones) region += ringRegion(z) + badgeRegion(z) + labelRegion(z);
    region += spanRing();
    region += stripsArea();
    return region;
  }

  static QFont textFont(const QFont& base, const OverlayText& t) {
    QFont font = base;
    font.setPixelSize(std::max(1, static_cast<int>(t.fontSize)));
    font.setBold(t.bold);
    if (t.monospacedDigits) font.setFamily(QStringLiteral("monospace"));
    return font;
  }

  // The pixels the letters of a text cover, centred in its frame as drawText
  // centres it.
  QRegion glyphRegion(const QRectF& holder, const OverlayText& t) const {
    const QFont font = textFont(this->font(), t);
    const QFontMetricsF metrics(font);
    const QString text = QString::fromStdString(t.text);
    const QRectF box = inHolder(holder, t.frame);
    const double x = box.center().x() - metrics.horizontalAdvance(text) / 2;
    const double baseline = box.center().y() + (metrics.ascent() - metrics.descent()) / 2;
    QPainterPath path;
    path.addText(QPointF(x, baseline), font, text);
    QRegion region;
    for (const QPolygonF& polygon : path.toFillPolygons()) region += QRegion(polygon.toPolygon(), Qt::WindingFill);
    return region;
  }

  mutable std::map<int64_t, QRegion> labelGlyphs;  // per zone, for the scene drawn
  // Each zone drawn once per style it takes (plain and highlighted), for the
  // scene drawn.
  std::map<int64_t, std::vector<std::pair<OverlayZoneStyle, QImage>>> zonePictures;

  const QImage& zonePicture(const OverlayZone& z, const QRect& area) {
    auto& pictures = zonePictures[z.id];
    for (const auto& [style, image] : pictures) {
      if (style == z.style) return image;
    }
    const qreal ratio = devicePixelRatioF();
    QImage image(area.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(-area.topLeft());
    paintZone(p, z);
    p.end();
    pictures.emplace_back(z.style, std::move(image));
    return pictures.back().second;
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    QPainter p(this);
    p.setClipRegion(event->region());
    if (outlineOnly) {
      paintShapes(p, event->region());
      return;
    }
    p.setRenderHint(QPainter::Antialiasing);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(rect(), toQColor(scene.dim));
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // Only the zones the repaint touches, each from its picture: a highlight
    // change copies two pictures and draws nothing anew.
    const QRect touched = event->region().boundingRect();
    for (const auto& z : scene.zones) {
      const QRect area = zoneArea(z).boundingRect();
      if (area.intersects(touched)) p.drawImage(area.topLeft(), zonePicture(z, area));
    }
    if (outline) paintOutline(p, *outline);
    for (const auto& s : strips) paintStrip(p, s);
  }

 private:
  void paintZone(QPainter& p, const OverlayZone& z) {
    const QRectF body = zoneBody(z);
    const auto& st = z.style;
    if (!outlineOnly && st.shadowOpacity > 0) {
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
    p.setPen(QPen(toQColor(st.border, outlineOnly), st.borderWidth));
    p.setBrush(outlineOnly ? QBrush(Qt::NoBrush) : QBrush(toQColor(st.background)));
    p.drawRoundedRect(body.adjusted(inset, inset, -inset, -inset), z.cornerRadius, z.cornerRadius);
    if (!z.badgeShown) return;
    const QRectF badge = inHolder(body, z.badge);
    p.setPen(st.badgeBorderWidth > 0 ? QPen(Qt::white, st.badgeBorderWidth) : QPen(Qt::NoPen));
    p.setBrush(toQColor(z.color, true));
    p.drawEllipse(badge);
    if (z.number) paintText(p, badge, *z.number);
    if (z.sizeLabel) paintText(p, body, *z.sizeLabel);
  }

  // Without a compositor: every region of the shape filled opaque, so that no
  // pixel of it is left unblended.
  void paintShapes(QPainter& p, const QRegion& area) {
    p.setCompositionMode(QPainter::CompositionMode_Source);
    auto fill = [&](const QRegion& region, const QColor& color) {
      if (!region.intersects(area)) return;
      for (const QRect& r : region) p.fillRect(r, color);
    };
    for (const auto& z : scene.zones) {
      fill(ringRegion(z), toQColor(z.style.border, true));
      if (!z.badgeShown) continue;
      fill(badgeRegion(z), toQColor(z.color, true));
      fill(labelRegion(z), z.sizeLabel ? toQColor(z.sizeLabel->color, true) : QColor(Qt::white));
      if (z.number && badgeRegion(z).intersects(area)) {
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        OverlayText number = *z.number;
        number.color = number.color.withAlpha(1);
        paintText(p, inHolder(zoneBody(z), z.badge), number);
        p.setCompositionMode(QPainter::CompositionMode_Source);
      }
    }
    fill(spanRing(), Qt::white);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    for (const auto& s : strips) paintStrip(p, s);
  }

  void paintText(QPainter& p, const QRectF& holder, const OverlayText& t) {
    p.setFont(textFont(p.font(), t));
    p.setPen(toQColor(t.color));
    p.drawText(inHolder(holder, t.frame), Qt::AlignCenter, QString::fromStdString(t.text));
  }

  void paintOutline(QPainter& p, const OverlaySpanOutline& o) {
    const QRectF r = toWidget(o.rect);
    QPen pen(Qt::white, 3);
    pen.setDashPattern({10.0 / 3, 7.0 / 3});
    p.setPen(pen);
    p.setBrush(outlineOnly ? QBrush(Qt::NoBrush) : QBrush(QColor::fromRgbF(1, 1, 1, 0.08f)));
    p.drawRoundedRect(r, o.cornerRadius, o.cornerRadius);
  }

  void paintStrip(QPainter& p, const OverlayIconStrip& s) {
    auto it = zoneIndex.find(s.zoneId);
    if (it == zoneIndex.end()) return;
    const QRectF strip = inHolder(zoneBody(scene.zones[it->second]), s.frame);
    // The first icon lies on top: draw from the last.
    for (size_t j = s.icons.size(); j-- > 0;) {
      if (!s.icons[j]) continue;
      auto& image = images[s.icons[j].get()];
      if (image.isNull()) image = toQImage(*s.icons[j]);
      const QRectF target(strip.left() + static_cast<double>(j) * s.step, strip.top(), s.iconSize, s.iconSize);
      p.drawImage(target, image);
    }
    if (s.extra) paintText(p, strip, *s.extra);
  }
};

class QtOverlayWindow final : public OverlayWindow {
 public:
  void setScene(const OverlayScene& scene) override {
    w_.scene = scene;
    w_.labelGlyphs.clear();
    w_.zonePictures.clear();
    w_.zoneIndex.clear();
    for (size_t i = 0; i < scene.zones.size(); ++i) w_.zoneIndex[scene.zones[i].id] = i;
    // The display's frame in root coordinates: screen coordinates have their
    // origin at the bottom left of the primary monitor.
    const QRect primary = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry() : QRect();
    const quire::Rect& f = scene.displayFrame;
    w_.setGeometry(static_cast<int>(primary.x() + f.minX()),
                   static_cast<int>(primary.y() + primary.height() - f.maxY()), static_cast<int>(f.width()),
                   static_cast<int>(f.height()));
    // The X window is made now, not when the overlay first shows mid-drag.
    w_.winId();
    w_.update();
  }
  void beginChanges() override { ++depth_; }
  void commitChanges() override {
    if (depth_ > 0) --depth_;
    if (depth_ == 0) flush();
  }
  void setZoneStyle(int64_t zoneId, const OverlayZoneStyle& style) override {
    auto it = w_.zoneIndex.find(zoneId);
    if (it == w_.zoneIndex.end()) return;
    auto& zone = w_.scene.zones[it->second];
    // Outlines only: the ring is all that a style changes; sending the whole
    // zone's pixels again would cost more than drawing them.
    auto changed = [&] { return w_.outlineOnly ? w_.ringRegion(zone) : w_.zoneArea(zone); };
    dirty_ += changed();
    zone.style = style;
    dirty_ += changed();
    shapeChanged_ = true;
    if (depth_ == 0) flush();
  }
  void setSpanOutline(const std::optional<OverlaySpanOutline>& outline) override {
    if (outline == w_.outline) return;
    dirty_ += w_.outlineArea(w_.outline);
    w_.outline = outline;
    dirty_ += w_.outlineArea(w_.outline);
    shapeChanged_ = true;
    if (depth_ == 0) flush();
  }
  void setIconStrips(const std::vector<OverlayIconStrip>& strips) override {
    dirty_ += w_.stripsArea();
    w_.strips = strips;
    w_.images.clear();
    dirty_ += w_.stripsArea();
    shapeChanged_ = true;
    if (depth_ == 0) flush();
  }

  void setAlpha(double alpha) override {
    alpha_ = alpha;
    apply();
  }
  void setLevel(int level) override { level_ = level; }
  int level() const override { return level_; }
  void orderFront() override {
    orderedIn_ = true;
    below_.reset();
    apply();
    if (w_.isVisible()) w_.raise();
  }
  void orderBelow(WindowNumber window) override {
    orderedIn_ = true;
    xcb_connection_t* c = xcbConnection();
    // The manager's frame of a window stays its frame while the window lives.
    if (c && (!below_ || below_->first != window)) {
      auto frame = x11::topLevelOf(c, static_cast<xcb_window_t>(window));
      if (frame) below_ = std::pair{window, *frame};
    }
    apply();
    restackBelow();
  }
  bool isOnScreen() const override { return orderedIn_; }
  void close() override {
    orderedIn_ = false;
    w_.hide();
  }

 private:
  // Shown by opacity while a compositor runs; else mapped only while shown, with
  // the outline-only drawing shaped to itself.
  void apply() {
    const bool compositing = compositingManagerRunning();
    if (w_.outlineOnly == compositing) {
      w_.outlineOnly = !compositing;
      shapeChanged_ = true;
      w_.update();
    }
    if (shapeChanged_) updateShape();
    if (compositing) {
      setOpacityProperty(alpha_);
      if (orderedIn_ && !w_.isVisible()) w_.show();
    } else {
      setOpacityProperty(1.0);
      const bool shown = orderedIn_ && alpha_ > 0;
      if (shown && !w_.isVisible()) {
        // A mapped override-redirect window lands on top: put it back below
        // the dragged window.
        w_.show();
        if (level_ >= 25) w_.raise();
        restackBelow();
      } else if (!shown && w_.isVisible()) {
        w_.hide();
      }
    }
  }

  void restackBelow() {
    xcb_connection_t* c = xcbConnection();
    if (!c || !below_ || !w_.isVisible() || level_ >= 25) return;
    const uint32_t values[] = {below_->second, XCB_STACK_MODE_BELOW};
    auto cookie = xcb_configure_window_checked(c, static_cast<xcb_window_t>(w_.winId()),
                                               XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, values);
    // A window that went away meanwhile leaves the overlay where it was; its
    // error is dropped unread rather than waited for.
    xcb_discard_reply(c, cookie.sequence);
    xcb_flush(c);
  }

  // Written directly: the compositor reads it from the window, and it must
  // follow every change at once.
  void setOpacityProperty(double alpha) {
    xcb_connection_t* c = xcbConnection();
    if (!c) return;
    const auto window = static_cast<xcb_window_t>(w_.winId());
    const uint32_t value = static_cast<uint32_t>(std::llround(std::clamp(alpha, 0.0, 1.0) * 0xffffffffu));
    ConnectionFacts& f = facts();
    if (f.opacity == XCB_ATOM_NONE) f.opacity = x11::internAtom(c, "_NET_WM_WINDOW_OPACITY");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, f.opacity, XCB_ATOM_CARDINAL, 32, 1, &value);
    xcb_flush(c);
  }

  void updateShape() {
    shapeChanged_ = false;
    if (w_.outlineOnly)
      w_.setMask(w_.shapeRegion());
    else
      w_.clearMask();
  }

  void flush() {
    if (shapeChanged_) updateShape();
    if (!dirty_.isEmpty()) w_.update(dirty_);
    dirty_ = QRegion();
  }

  OverlayWidget w_;
  QRegion dirty_;
  int depth_ = 0;
  bool shapeChanged_ = true;
  double alpha_ = 0;
  int level_ = 25;
  bool orderedIn_ = false;
  std::optional<std::pair<WindowNumber, xcb_window_t>> below_;  // the window and its frame
};

}  // namespace

bool compositingManagerRunning() {
  xcb_connection_t* c = xcbConnection();
  if (!c) return false;
  ConnectionFacts& f = facts();
  if (f.compositorSelection == XCB_ATOM_NONE) {
    f.compositorSelection = x11::internAtom(c, "_NET_WM_CM_S" + std::to_string(defaultScreenNumber()));
    if (f.compositorSelection == XCB_ATOM_NONE) return false;
  }
  if (!f.ownerAsked) f.ownerAsked = xcb_get_selection_owner(c, f.compositorSelection);
  // The answer to the question asked last time has long arrived: reading it
  // waits for nothing. The next question goes out now for the next call.
  xcb_get_selection_owner_reply_t* reply = xcb_get_selection_owner_reply(c, *f.ownerAsked, nullptr);
  f.compositing = reply != nullptr && reply->owner != XCB_WINDOW_NONE;
  free(reply);
  f.ownerAsked = xcb_get_selection_owner(c, f.compositorSelection);
  xcb_flush(c);
  return *f.compositing;
}

std::unique_ptr<OverlayWindow> QtOverlayWindows::make() { return std::make_unique<QtOverlayWindow>(); }

std::optional<double> QtOverlayWindows::backingScale(std::size_t screenIndex) {
  const auto list = QGuiApplication::screens();
  if (screenIndex >= static_cast<std::size_t>(list.size())) return std::nullopt;
  return list[static_cast<qsizetype>(screenIndex)]->devicePixelRatio();
}

}  // namespace tilewick
