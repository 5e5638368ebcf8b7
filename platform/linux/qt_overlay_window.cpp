#include "platform/linux/qt_overlay_window.hpp"

#include <xcb/xcb.h>

#include <QGuiApplication>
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

  // Without a compositor only the drawn outlines, badges and texts are shown.
  QRegion shapeRegion() const {
    QRegion region;
    for (const auto& z : scene.zones) {
      const QRectF body = zoneBody(z);
      const double half = z.style.borderWidth / 2 + 1;
      region += QRegion(body.adjusted(-half, -half, half, half).toAlignedRect()) -
                QRegion(body.adjusted(half, half, -half, -half).toAlignedRect());
      if (z.badgeShown) {
        const QRectF badge = inHolder(body, z.badge).adjusted(-3, -3, 3, 3);
        region += QRegion(badge.toAlignedRect(), QRegion::Ellipse);
        if (z.sizeLabel) region += inHolder(body, z.sizeLabel->frame).toAlignedRect();
      }
    }
    if (outline) {
      const QRectF r = toWidget(outline->rect);
      region += QRegion(r.adjusted(-3, -3, 3, 3).toAlignedRect()) - QRegion(r.adjusted(3, 3, -3, -3).toAlignedRect());
    }
    region += stripsArea();
    return region;
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setClipRegion(event->region());
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(rect(), outlineOnly ? QColor(0, 0, 0, 0) : toQColor(scene.dim));
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    for (const auto& z : scene.zones) paintZone(p, z);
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

  void paintText(QPainter& p, const QRectF& holder, const OverlayText& t) {
    QFont font = p.font();
    font.setPixelSize(std::max(1, static_cast<int>(t.fontSize)));
    font.setBold(t.bold);
    if (t.monospacedDigits) font.setFamily(QStringLiteral("monospace"));
    p.setFont(font);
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
    w_.zoneIndex.clear();
    for (size_t i = 0; i < scene.zones.size(); ++i) w_.zoneIndex[scene.zones[i].id] = i;
    // The display's frame in root coordinates: screen coordinates have their
    // origin at the bottom left of the primary monitor.
    const QRect primary = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry() : QRect();
    const quire::Rect& f = scene.displayFrame;
    w_.setGeometry(static_cast<int>(primary.x() + f.minX()),
                   static_cast<int>(primary.y() + primary.height() - f.maxY()), static_cast<int>(f.width()),
                   static_cast<int>(f.height()));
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
    dirty_ += w_.zoneArea(zone);
    zone.style = style;
    dirty_ += w_.zoneArea(zone);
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
    apply();
    if (w_.isVisible()) w_.raise();
  }
  void orderBelow(WindowNumber window) override {
    orderedIn_ = true;
    apply();
    xcb_connection_t* c = xcbConnection();
    if (!c || !w_.isVisible()) return;
    auto frame = x11::topLevelOf(c, window);
    if (!frame) return;
    const uint32_t values[] = {*frame, XCB_STACK_MODE_BELOW};
    auto cookie = xcb_configure_window_checked(c, static_cast<xcb_window_t>(w_.winId()),
                                               XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, values);
    // A window that went away meanwhile leaves the overlay where it was.
    free(xcb_request_check(c, cookie));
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
        w_.show();
        if (level_ >= 25) w_.raise();
      } else if (!shown && w_.isVisible()) {
        w_.hide();
      }
    }
  }

  // Written directly: the compositor reads it from the window, and it must
  // follow every change at once.
  void setOpacityProperty(double alpha) {
    xcb_connection_t* c = xcbConnection();
    if (!c) return;
    const auto window = static_cast<xcb_window_t>(w_.winId());
    const uint32_t value = static_cast<uint32_t>(std::llround(std::clamp(alpha, 0.0, 1.0) * 0xffffffffu));
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, x11::internAtom(c, "_NET_WM_WINDOW_OPACITY"), XCB_ATOM_CARDINAL,
                        32, 1, &value);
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
};

}  // namespace

bool compositingManagerRunning() {
  xcb_connection_t* c = xcbConnection();
  if (!c) return false;
  const xcb_atom_t atom = x11::internAtom(c, "_NET_WM_CM_S" + std::to_string(defaultScreenNumber()));
  if (atom == XCB_ATOM_NONE) return false;
  xcb_get_selection_owner_reply_t* reply = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom), nullptr);
  if (!reply) return false;
  const bool owned = reply->owner != XCB_WINDOW_NONE;
  free(reply);
  return owned;
}

std::unique_ptr<OverlayWindow> QtOverlayWindows::make() { return std::make_unique<QtOverlayWindow>(); }

std::optional<double> QtOverlayWindows::backingScale(std::size_t screenIndex) {
  const auto list = QGuiApplication::screens();
  if (screenIndex >= static_cast<std::size_t>(list.size())) return std::nullopt;
  return list[static_cast<qsizetype>(screenIndex)]->devicePixelRatio();
}

}  // namespace tilewick
