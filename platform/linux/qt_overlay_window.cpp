#include "platform/linux/qt_overlay_window.hpp"

#include <xcb/render.h>
#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QExposeEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRegion>
#include <QScreen>
#include <QSurfaceFormat>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "platform/linux/qt_xcb.hpp"
#include "platform/linux/x11_compositor_watch.hpp"
#include "platform/linux/x11_connection.hpp"

namespace tilewick {

namespace {

// What the overlays need of Qt's X connection, read once or ahead of need so
// that showing, hiding and highlighting wait on no reply. Forgotten with the
// application that owns the connection.
struct ConnectionFacts {
  QPointer<QCoreApplication> app;
  xcb_atom_t opacity = XCB_ATOM_NONE;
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

// Every picture lives in the X server: zones are drawn once per style (ahead,
// while the program is idle) and uploaded, so a highlight change sends a few
// render requests and no pixels, and nothing waits on the server.
struct ServerPicture {
  xcb_pixmap_t pixmap = XCB_NONE;
  xcb_render_picture_t picture = XCB_NONE;
  QSize size;
};

xcb_render_color_t renderColor(const QColor& color) {
  // Render colours are premultiplied.
  const double a = color.alphaF();
  auto channel = [a](double v) { return static_cast<uint16_t>(std::lround(std::clamp(v * a, 0.0, 1.0) * 0xffff)); };
  return {channel(color.redF()), channel(color.greenF()), channel(color.blueF()), channel(1.0)};
}

// The ARGB format of depth 32 the pictures use, and the format of a visual.
struct PictFormats {
  xcb_render_pictformat_t argb32 = XCB_NONE;
  std::map<xcb_visualid_t, xcb_render_pictformat_t> byVisual;
};

PictFormats queryPictFormats(xcb_connection_t* c) {
  PictFormats out;
  auto* reply = xcb_render_query_pict_formats_reply(c, xcb_render_query_pict_formats(c), nullptr);
  if (!reply) return out;
  for (auto it = xcb_render_query_pict_formats_formats_iterator(reply); it.rem; xcb_render_pictforminfo_next(&it)) {
    const xcb_render_pictforminfo_t& f = *it.data;
    if (f.type == XCB_RENDER_PICT_TYPE_DIRECT && f.depth == 32 && f.direct.alpha_mask == 0xff &&
        f.direct.alpha_shift == 24 && f.direct.red_shift == 16 && f.direct.green_shift == 8 &&
        f.direct.blue_shift == 0) {
      out.argb32 = f.id;
    }
  }
  for (auto s = xcb_render_query_pict_formats_screens_iterator(reply); s.rem; xcb_render_pictscreen_next(&s)) {
    for (auto d = xcb_render_pictscreen_depths_iterator(s.data); d.rem; xcb_render_pictdepth_next(&d)) {
      for (auto v = xcb_render_pictdepth_visuals_iterator(d.data); v.rem; xcb_render_pictvisual_next(&v))
        out.byVisual[v.data->visual] = v.data->format;
    }
  }
  free(reply);
  return out;
}

std::vector<xcb_rectangle_t> xcbRects(const QRegion& region, qreal ratio) {
  std::vector<xcb_rectangle_t> out;
  out.reserve(static_cast<size_t>(region.rectCount()));
  for (const QRect& r : region) {
    const int x0 = static_cast<int>(std::floor(r.left() * ratio)), y0 = static_cast<int>(std::floor(r.top() * ratio));
    const int x1 = static_cast<int>(std::ceil((r.right() + 1) * ratio));
    const int y1 = static_cast<int>(std::ceil((r.bottom() + 1) * ratio));
    out.push_back({static_cast<int16_t>(x0), static_cast<int16_t>(y0), static_cast<uint16_t>(x1 - x0),
                   static_cast<uint16_t>(y1 - y0)});
  }
  return out;
}

// Zone overlay window: the X window is Qt's; what it shows is drawn with the
// render extension from pictures kept in the server.
class OverlaySurface final : public QWindow {
 public:
  OverlaySurface(bool translucent, std::function<void(const QRegion&)> exposed) : exposed_(std::move(exposed)) {
    setFlags(Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint | Qt::WindowTransparentForInput |
             Qt::WindowDoesNotAcceptFocus | Qt::Tool);
    setSurfaceType(QSurface::RasterSurface);
    // Without a title Qt names the window after the program, as if it were
    // one of its dialogs.
    setTitle(QStringLiteral("Zone overlay"));
    if (translucent) {
      QSurfaceFormat format;
      format.setAlphaBufferSize(8);
      setFormat(format);
    }
  }

 protected:
  void exposeEvent(QExposeEvent* event) override {
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    // Its bounds are enough: outside what is drawn nothing shows, and a
    // region of every letter's pixels costs more to clip by than to fill.
    exposed_(QRegion(event->region().boundingRect()));
    QT_WARNING_POP
  }

 private:
  std::function<void(const QRegion&)> exposed_;
};

class QtOverlayWindow final : public OverlayWindow {
 public:
  QtOverlayWindow()
      : translucent_(true, [this](const QRegion& area) {
          if (!outlineOnly_) paint(area);
        }),
        opaque_(false, [this](const QRegion& area) {
          if (outlineOnly_) paint(area);
        }),
        letters_(false, [this](const QRegion& area) {
          if (outlineOnly_) paintLetters(area);
        }) {
    prepareTimer_.setSingleShot(true);
    prepareTimer_.setInterval(0);
    QObject::connect(&prepareTimer_, &QTimer::timeout, [this] { prepareNext(); });
    // A compositor that starts or stops switches the drawing at once: an
    // overlay kept mapped at opacity 0 would otherwise cover the screen opaque.
    compositorChanged_ = CompositorWatch::current().subscribe([this](bool) { apply(); });
  }
  ~QtOverlayWindow() override { releaseServerSide(); }

  void setScene(const OverlayScene& scene) override {
    releasePictures();
    scene_ = scene;
    labelGlyphs_.clear();
    lettersAndBadges_.reset();
    zoneIndex_.clear();
    for (size_t i = 0; i < scene.zones.size(); ++i) zoneIndex_[scene.zones[i].id] = i;
    // The display's frame in root coordinates: screen coordinates have their
    // origin at the bottom left of the primary monitor.
    const QRect primary = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry() : QRect();
    const quire::Rect& f = scene.displayFrame;
    for (Surface* surface : {&translucent_, &opaque_, &letters_}) {
      surface->qt.setGeometry(static_cast<int>(primary.x() + f.minX()),
                              static_cast<int>(primary.y() + primary.height() - f.maxY()),
                              static_cast<int>(f.width()), static_cast<int>(f.height()));
      // The X windows and their pictures are made now, not when the overlay
      // first shows mid-drag; the zones are drawn while the program is idle.
      surface->qt.create();
    }
    makeServerSide();
    prepareQueue_.clear();
    for (const auto& z : scene_.zones) prepareQueue_.push_back(z.id);
    prepareTimer_.start();
    shapeChanged_ = true;
    if (active().mapped) {
      updateShape();
      paint(all());
      paintLetters(all());
    }
  }
  void beginChanges() override { ++depth_; }
  void commitChanges() override {
    if (depth_ > 0) --depth_;
    if (depth_ == 0) flush();
  }
  void setZoneStyle(int64_t zoneId, const OverlayZoneStyle& style) override {
    auto it = zoneIndex_.find(zoneId);
    if (it == zoneIndex_.end()) return;
    auto& zone = scene_.zones[it->second];
    if (zone.style == style) return;
    // Outlines only: the ring is all that a style changes.
    auto changed = [&] { return outlineOnly_ ? ringRegion(zone) : zoneArea(zone); };
    dirty_ += changed();
    zone.style = style;
    dirty_ += changed();
    if (depth_ == 0) flush();
  }
  void setSpanOutline(const std::optional<OverlaySpanOutline>& outline) override {
    if (outline == outline_) return;
    dirty_ += outlineArea(outline_);
    outline_ = outline;
    dirty_ += outlineArea(outline_);
    if (depth_ == 0) flush();
  }
  void setIconStrips(const std::vector<OverlayIconStrip>& strips) override {
    dirty_ += stripsArea();
    for (auto& p : stripPictures_) freePicture(p);
    stripPictures_.clear();
    strips_ = strips;
    for (const auto& s : strips_) stripPictures_.push_back(upload(stripImage(s)));
    dirty_ += stripsArea();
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
    if (active().mapped) raise();
  }
  void orderBelow(WindowNumber window) override {
    orderedIn_ = true;
    xcb_connection_t* c = qtXcbConnection();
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
    setMapped(false);
    unmapAll();
  }

 private:
  struct Surface;  // below

  // ----------------------------------------------------------- geometry
  // Panel rectangle (y up) to window rectangle (y down).
  QRectF toWidget(const quire::Rect& r) const {
    return QRectF(r.minX(), scene_.displayFrame.height() - r.maxY(), r.width(), r.height());
  }
  // A rectangle relative to a holder (y up) to window coordinates.
  static QRectF inHolder(const QRectF& holder, const quire::Rect& r) {
    return QRectF(holder.left() + r.minX(), holder.bottom() - r.maxY(), r.width(), r.height());
  }
  QRectF zoneBody(const OverlayZone& z) const { return toWidget(z.frame); }
  QRegion all() const { return QRegion(QRect(QPoint(), surface().size())); }

  QRect zoneAreaFor(const OverlayZone& z, const OverlayZoneStyle& style) const {
    const double reach = outlineOnly_ ? style.borderWidth + 2 : z.shadowRadius + style.borderWidth + 4;
    return zoneBody(z).adjusted(-reach, -reach, reach, reach).toAlignedRect();
  }
  QRegion zoneArea(const OverlayZone& z) const { return QRegion(zoneAreaFor(z, z.style)); }
  QRegion outlineArea(const std::optional<OverlaySpanOutline>& o) const {
    if (!o) return {};
    const QRectF r = toWidget(o->rect);
    // Outlines only: the ring, not the box it closes.
    if (outlineOnly_)
      return QRegion(r.adjusted(-4, -4, 4, 4).toAlignedRect()) - QRegion(r.adjusted(4, 4, -4, -4).toAlignedRect());
    return QRegion(r.adjusted(-12, -12, 12, 12).toAlignedRect());
  }
  QRect stripRect(const OverlayIconStrip& s) const {
    auto it = zoneIndex_.find(s.zoneId);
    if (it == zoneIndex_.end()) return {};
    return inHolder(zoneBody(scene_.zones[it->second]), s.frame).adjusted(-6, -6, 6 + s.iconSize, 6).toAlignedRect();
  }
  QRegion stripsArea() const {
    QRegion area;
    for (const auto& s : strips_) area += stripRect(s);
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
  QRect badgeRect(const OverlayZone& z) const {
    return inHolder(zoneBody(z), z.badge).adjusted(-3, -3, 3, 3).toAlignedRect();
  }
  QRegion badgeRegion(const OverlayZone& z) const {
    if (!z.badgeShown) return {};
    return QRegion(badgeRect(z), QRegion::Ellipse);
  }
  QRegion labelRegion(const OverlayZone& z) const {
    if (!z.badgeShown || !z.sizeLabel) return {};
    auto cached = labelGlyphs_.find(z.id);
    if (cached != labelGlyphs_.end()) return cached->second;
    return labelGlyphs_[z.id] = glyphRegion(zoneBody(z), *z.sizeLabel);
  }
  QRegion spanRing() const {
    if (!outline_) return {};
    const QRectF r = toWidget(outline_->rect);
    return QRegion(r.adjusted(-3, -3, 3, 3).toAlignedRect()) - QRegion(r.adjusted(3, 3, -3, -3).toAlignedRect());
  }
  // The outlines' shape: the rings, the span's ring and the icon strips, a
  // few rectangles each.
  QRegion movingShape() const {
    QRegion region;
    for (const auto& z : scene_.zones) region += ringRegion(z);
    return region + spanRing() + stripsArea();
  }
  // The badges and the letters of the labels: no highlight changes them.
  const QRegion& lettersAndBadges() const {
    if (!lettersAndBadges_) {
      QRegion region;
      for (const auto& z : scene_.zones) region += badgeRegion(z) + labelRegion(z);
      lettersAndBadges_ = std::move(region);
    }
    return *lettersAndBadges_;
  }

  static QFont textFont(const OverlayText& t) {
    QFont font = QGuiApplication::font();
    font.setPixelSize(std::max(1, static_cast<int>(t.fontSize)));
    font.setBold(t.bold);
    if (t.monospacedDigits) font.setFamily(QStringLiteral("monospace"));
    return font;
  }

  // The pixels the letters of a text cover, centred in its frame as drawText
  // centres it.
  static QRegion glyphRegion(const QRectF& holder, const OverlayText& t) {
    const QFont font = textFont(t);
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

  // ----------------------------------------------------------- client-side drawing
  QImage blankImage(const QSize& size) const {
    const qreal ratio = surface().devicePixelRatio();
    QImage image((QSizeF(size) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    return image;
  }

  QImage zoneImage(const OverlayZone& z, const QRect& area) const {
    QImage image = blankImage(area.size());
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(-area.topLeft());
    const QRectF body = zoneBody(z);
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
    const QRectF badge = inHolder(body, z.badge);
    p.setPen(st.badgeBorderWidth > 0 ? QPen(Qt::white, st.badgeBorderWidth) : QPen(Qt::NoPen));
    p.setBrush(toQColor(z.color, true));
    p.drawEllipse(badge);
    if (z.number) paintText(p, badge, *z.number);
    if (z.sizeLabel) paintText(p, body, *z.sizeLabel);
    return image;
  }

  // Outlines only: the badge filled opaque with its number on it; the shape
  // keeps its round outline.
  QImage badgeImage(const OverlayZone& z) const {
    const QRect area = badgeRect(z);
    QImage image = blankImage(area.size());
    image.fill(toQColor(z.color, true));
    if (!z.number) return image;
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(-area.topLeft());
    OverlayText number = *z.number;
    number.color = number.color.withAlpha(1);
    paintText(p, inHolder(zoneBody(z), z.badge), number);
    return image;
  }

  QImage stripImage(const OverlayIconStrip& s) const {
    const QRect area = stripRect(s);
    if (area.isEmpty()) return {};
    QImage image = blankImage(area.size());
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.translate(-area.topLeft());
    const QRectF strip = inHolder(zoneBody(scene_.zones[zoneIndex_.at(s.zoneId)]), s.frame);
    // The first icon lies on top: draw from the last.
    for (size_t j = s.icons.size(); j-- > 0;) {
      if (!s.icons[j]) continue;
      const QRectF target(strip.left() + static_cast<double>(j) * s.step, strip.top(), s.iconSize, s.iconSize);
      p.drawImage(target, toQImage(*s.icons[j]));
    }
    if (s.extra) paintText(p, strip, *s.extra);
    return image;
  }

  static void paintText(QPainter& p, const QRectF& holder, const OverlayText& t) {
    p.setFont(textFont(t));
    p.setPen(toQColor(t.color));
    p.drawText(inHolder(holder, t.frame), Qt::AlignCenter, QString::fromStdString(t.text));
  }

  // The span outline's pieces: its four corners (a whole rounded rectangle cut
  // in four), and a dash of its edges repeated along them.
  void makeOutlinePieces(double radius) {
    if (outlinePiecesRadius_ == radius) return;
    for (auto* piece : {&corners_, &dashAcross_, &dashDown_}) freePicture(*piece);
    outlinePiecesRadius_ = radius;
    const int k = static_cast<int>(std::ceil(radius)) + 4;
    QImage sheet = blankImage(QSize(2 * k, 2 * k));
    {
      QPainter p(&sheet);
      p.setRenderHint(QPainter::Antialiasing);
      p.setPen(QPen(Qt::white, 3));
      p.setBrush(QColor::fromRgbF(1, 1, 1, 0.08f));
      p.drawRoundedRect(QRectF(k - radius, k - radius, 2 * radius, 2 * radius), radius, radius);
    }
    corners_ = upload(sheet);
    QImage across = blankImage(QSize(17, 3));
    QPainter(&across).fillRect(0, 0, 10, 3, Qt::white);
    dashAcross_ = upload(across, true);
    QImage down = blankImage(QSize(3, 17));
    QPainter(&down).fillRect(0, 0, 3, 10, Qt::white);
    dashDown_ = upload(down, true);
  }

  // ----------------------------------------------------------- server side
  void makeServerSide() {
    xcb_connection_t* c = qtXcbConnection();
    if (!c || pictureParent_ != XCB_NONE) return;
    const PictFormats formats = queryPictFormats(c);
    if (formats.argb32 == XCB_NONE) return;
    argb32_ = formats.argb32;
    for (Surface* surface : {&translucent_, &opaque_, &letters_}) {
      surface->window = static_cast<xcb_window_t>(surface->qt.winId());
      auto* attributes =
          xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, surface->window), nullptr);
      xcb_render_pictformat_t format = XCB_NONE;
      if (attributes) {
        auto it = formats.byVisual.find(attributes->visual);
        if (it != formats.byVisual.end()) format = it->second;
        free(attributes);
      }
      if (format == XCB_NONE) continue;
      surface->picture = xcb_generate_id(c);
      xcb_render_create_picture(c, surface->picture, surface->window, format, 0, nullptr);
    }
    // Pictures of depth 32 need a drawable of that depth to be made against.
    pictureParent_ = xcb_generate_id(c);
    xcb_create_pixmap(c, 32, pictureParent_, translucent_.window, 1, 1);
    gc_ = xcb_generate_id(c);
    xcb_create_gc(c, gc_, pictureParent_, 0, nullptr);
    xcb_flush(c);
  }

  bool ready() const { return active().picture != XCB_NONE && qtXcbConnection() != nullptr; }

  ServerPicture upload(const QImage& source, bool repeat = false) const {
    ServerPicture out;
    xcb_connection_t* c = qtXcbConnection();
    if (!c || !ready() || source.isNull()) return out;
    const QImage image = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = image.width(), h = image.height();
    out.size = image.size();
    out.pixmap = xcb_generate_id(c);
    xcb_create_pixmap(c, 32, out.pixmap, pictureParent_, static_cast<uint16_t>(w), static_cast<uint16_t>(h));
    const size_t stride = static_cast<size_t>(w) * 4;
    const size_t maxBytes = std::min<size_t>(static_cast<size_t>(xcb_get_maximum_request_length(c)) * 4 - 64, 1 << 22);
    const int rows = std::max(1, static_cast<int>(maxBytes / stride));
    for (int y = 0; y < h; y += rows) {
      const int n = std::min(rows, h - y);
      xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, out.pixmap, gc_, static_cast<uint16_t>(w), static_cast<uint16_t>(n),
                    0, static_cast<int16_t>(y), 0, 32, static_cast<uint32_t>(stride * static_cast<size_t>(n)),
                    image.constScanLine(y));
    }
    out.picture = xcb_generate_id(c);
    const uint32_t values[] = {XCB_RENDER_REPEAT_NORMAL};
    xcb_render_create_picture(c, out.picture, out.pixmap, argb32_, repeat ? XCB_RENDER_CP_REPEAT : 0,
                              repeat ? values : nullptr);
    return out;
  }

  static void freePicture(ServerPicture& p) {
    xcb_connection_t* c = qtXcbConnection();
    if (c && p.picture != XCB_NONE) xcb_render_free_picture(c, p.picture);
    if (c && p.pixmap != XCB_NONE) xcb_free_pixmap(c, p.pixmap);
    p = ServerPicture{};
  }

  void releasePictures() {
    for (auto& [id, list] : zonePictures_) {
      for (auto& entry : list) {
        freePicture(entry.picture);
        freePicture(entry.plain);
      }
    }
    zonePictures_.clear();
    for (auto& [id, p] : badgePictures_) freePicture(p);
    badgePictures_.clear();
  }

  void releaseServerSide() {
    prepareTimer_.stop();
    releasePictures();
    for (auto& p : stripPictures_) freePicture(p);
    stripPictures_.clear();
    for (auto* piece : {&corners_, &dashAcross_, &dashDown_}) freePicture(*piece);
    xcb_connection_t* c = qtXcbConnection();
    if (!c) return;
    for (Surface* surface : {&translucent_, &opaque_, &letters_}) {
      if (surface->picture != XCB_NONE) xcb_render_free_picture(c, surface->picture);
    }
    if (gc_ != XCB_NONE) xcb_free_gc(c, gc_);
    if (pictureParent_ != XCB_NONE) xcb_free_pixmap(c, pictureParent_);
    xcb_flush(c);
  }

  // A zone in one style: its picture, and the colour of its plain inside as
  // the server blends it over the dim, in a repeating pixel: filling with it
  // gives the very pixels blending would.
  struct ZonePictures {
    OverlayZoneStyle style;
    ServerPicture picture, plain;
  };
  const ZonePictures& zonePictures(const OverlayZone& z, const OverlayZoneStyle& style) {
    auto& list = zonePictures_[z.id];
    for (const auto& entry : list) {
      if (entry.style == style) return entry;
    }
    OverlayZone styled = z;
    styled.style = style;
    const QRect area = zoneAreaFor(z, style);
    ZonePictures entry{style, upload(zoneImage(styled, area)), upload(blankImage(QSize(1, 1)), true)};
    xcb_connection_t* c = qtXcbConnection();
    if (c && entry.picture.picture != XCB_NONE && entry.plain.picture != XCB_NONE) {
      const xcb_rectangle_t pixel{0, 0, 1, 1};
      xcb_render_fill_rectangles(c, XCB_RENDER_PICT_OP_SRC, entry.plain.picture, renderColor(toQColor(scene_.dim)), 1,
                                 &pixel);
      const double edge = plainEdge(z, style) + 1;
      const QPoint inside = ((zoneBody(z).topLeft() - QPointF(area.topLeft()) + QPointF(edge, edge)) *
                             surface().devicePixelRatio()).toPoint();
      xcb_render_composite(c, XCB_RENDER_PICT_OP_OVER, entry.picture.picture, XCB_NONE, entry.plain.picture,
                           static_cast<int16_t>(inside.x()), static_cast<int16_t>(inside.y()), 0, 0, 0, 0, 1, 1);
    }
    list.push_back(std::move(entry));
    return list.back();
  }
  const ServerPicture& zonePicture(const OverlayZone& z, const OverlayZoneStyle& style) {
    return zonePictures(z, style).picture;
  }
  const ServerPicture& badgePicture(const OverlayZone& z) {
    auto it = badgePictures_.find(z.id);
    if (it != badgePictures_.end()) return it->second;
    return badgePictures_[z.id] = upload(badgeImage(z));
  }

  // One zone's pictures per turn of the event loop, until all are drawn.
  void prepareNext() {
    if (prepareQueue_.empty() || !ready()) return;
    const int64_t id = prepareQueue_.front();
    prepareQueue_.erase(prepareQueue_.begin());
    auto it = zoneIndex_.find(id);
    if (it != zoneIndex_.end()) {
      const OverlayZone& z = scene_.zones[it->second];
      if (outlineOnly_) {
        labelRegion(z);
        if (z.badgeShown) badgePicture(z);
      } else {
        zonePicture(z, z.style);
        for (const auto& style : z.styles) zonePicture(z, style);
      }
      if (xcb_connection_t* c = qtXcbConnection()) xcb_flush(c);
    }
    if (!prepareQueue_.empty())
      prepareTimer_.start();
    else if (outlineOnly_)
      lettersAndBadges();
  }

  void fill(uint8_t op, const QColor& color, const QRegion& region) {
    if (region.isEmpty()) return;
    const auto rects = xcbRects(region, surface().devicePixelRatio());
    xcb_render_fill_rectangles(qtXcbConnection(), op, canvas().picture, renderColor(color),
                               static_cast<uint32_t>(rects.size()), rects.data());
  }
  void composite(uint8_t op, const ServerPicture& p, QPoint at, QPoint from = {}, QSize size = {}) {
    if (p.picture == XCB_NONE) return;
    const qreal ratio = surface().devicePixelRatio();
    if (size.isEmpty()) size = p.size;
    xcb_render_composite(qtXcbConnection(), op, p.picture, XCB_NONE, canvas().picture, static_cast<int16_t>(from.x()),
                         static_cast<int16_t>(from.y()), 0, 0, static_cast<int16_t>(std::floor(at.x() * ratio)),
                         static_cast<int16_t>(std::floor(at.y() * ratio)), static_cast<uint16_t>(size.width()),
                         static_cast<uint16_t>(size.height()));
  }

  // Draws what lies in an area straight into the window shown.
  void paint(const QRegion& area) {
    drawInto(active(), area, [this](const QRegion& region) {
      if (outlineOnly_)
        paintShapes(region);
      else
        paintComposited(region);
    });
  }

  // Draws into a window, clipped to an area of it.
  template <typename Draw>
  void drawInto(const Surface& target, const QRegion& area, Draw draw) {
    xcb_connection_t* c = qtXcbConnection();
    if (!c || target.picture == XCB_NONE) return;
    const QRegion region = area & all();
    if (region.isEmpty()) return;
    drawingOn_ = &target;
    setClip(region);
    draw(region);
    const uint32_t none[] = {XCB_NONE};
    xcb_render_change_picture(c, target.picture, XCB_RENDER_CP_CLIP_MASK, none);
    drawingOn_ = nullptr;
    xcb_flush(c);
  }

  void paintComposited(const QRegion& region) {
    // A zone's inside, away from its edges, badge and label, is one colour:
    // the dim under its tint, filled straight. Only the rest is blended, so a
    // highlight change costs the server its edges, not its area.
    QRegion blended = region;
    std::vector<std::pair<ServerPicture, QRegion>> plain;
    for (const auto& z : scene_.zones) {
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
    for (const auto& z : scene_.zones) {
      const QRect area = zoneAreaFor(z, z.style);
      if (blended.intersects(area)) zones.emplace_back(area.topLeft(), &zonePicture(z, z.style));
    }
    const qreal ratio = surface().devicePixelRatio();
    for (const auto& [pixel, inside] : plain) {
      for (const QRect& r : inside) {
        composite(XCB_RENDER_PICT_OP_SRC, pixel, r.topLeft(), {},
                  QSize(static_cast<int>(std::ceil(r.width() * ratio)), static_cast<int>(std::ceil(r.height() * ratio))));
      }
    }
    if (!blended.isEmpty()) {
      setClip(blended);
      fill(XCB_RENDER_PICT_OP_SRC, toQColor(scene_.dim), blended);
      for (const auto& [at, picture] : zones) composite(XCB_RENDER_PICT_OP_OVER, *picture, at);
      setClip(region);
    }
    if (outline_) paintOutline(*outline_);
    paintStrips();
  }

  // Where a zone's picture is its background alone and no other zone's
  // picture reaches: clear of the rounded edges, the badge and the label.
  static double plainEdge(const OverlayZone& z, const OverlayZoneStyle& style) {
    return std::max(z.cornerRadius, style.borderWidth) + 2;
  }
  QRegion plainInside(const OverlayZone& z) const {
    const double edge = plainEdge(z, z.style);
    QRegion inside(zoneBody(z).adjusted(edge, edge, -edge, -edge).toAlignedRect());
    if (inside.isEmpty()) return inside;
    if (z.badgeShown) {
      inside -= badgeRect(z);  // the number lies on it
      if (z.sizeLabel) inside -= inHolder(zoneBody(z), z.sizeLabel->frame).adjusted(-4, -4, 4, 4).toAlignedRect();
    }
    for (const auto& other : scene_.zones) {
      if (other.id != z.id) inside -= zoneAreaFor(other, other.style);
    }
    return inside;
  }

  void setClip(const QRegion& region) {
    const auto clip = xcbRects(region, surface().devicePixelRatio());
    xcb_render_set_picture_clip_rectangles(qtXcbConnection(), canvas().picture, 0, 0, static_cast<uint32_t>(clip.size()),
                                           clip.data());
  }

  void paintOutline(const OverlaySpanOutline& o) {
    makeOutlinePieces(o.cornerRadius);
    const QRect r = toWidget(o.rect).toAlignedRect();
    const int k = corners_.size.width() / 2;
    const int c = k - 4;  // the radius, in whole pixels
    const qreal ratio = surface().devicePixelRatio();
    if (r.width() < 2 * c || r.height() < 2 * c || ratio != 1.0) {
      fill(XCB_RENDER_PICT_OP_OVER, QColor::fromRgbF(1, 1, 1, 0.08f), QRegion(r));
      return;
    }
    const int x0 = r.left(), y0 = r.top(), x1 = r.right() + 1, y1 = r.bottom() + 1;
    QRegion inside(x0, y0 + c, x1 - x0, y1 - y0 - 2 * c);
    inside += QRect(x0 + c, y0, x1 - x0 - 2 * c, c);
    inside += QRect(x0 + c, y1 - c, x1 - x0 - 2 * c, c);
    fill(XCB_RENDER_PICT_OP_OVER, QColor::fromRgbF(1, 1, 1, 0.08f), inside);
    const QSize corner(k, k);
    composite(XCB_RENDER_PICT_OP_OVER, corners_, {x0 - 4, y0 - 4}, {0, 0}, corner);
    composite(XCB_RENDER_PICT_OP_OVER, corners_, {x1 - c, y0 - 4}, {k, 0}, corner);
    composite(XCB_RENDER_PICT_OP_OVER, corners_, {x0 - 4, y1 - c}, {0, k}, corner);
    composite(XCB_RENDER_PICT_OP_OVER, corners_, {x1 - c, y1 - c}, {k, k}, corner);
    const QSize across(x1 - x0 - 2 * c, 3), down(3, y1 - y0 - 2 * c);
    composite(XCB_RENDER_PICT_OP_OVER, dashAcross_, {x0 + c, y0 - 1}, {}, across);
    composite(XCB_RENDER_PICT_OP_OVER, dashAcross_, {x0 + c, y1 - 2}, {}, across);
    composite(XCB_RENDER_PICT_OP_OVER, dashDown_, {x0 - 1, y0 + c}, {}, down);
    composite(XCB_RENDER_PICT_OP_OVER, dashDown_, {x1 - 2, y0 + c}, {}, down);
  }

  void paintStrips() {
    for (size_t i = 0; i < strips_.size() && i < stripPictures_.size(); ++i)
      composite(XCB_RENDER_PICT_OP_OVER, stripPictures_[i], stripRect(strips_[i]).topLeft());
  }

  // Without a compositor: every region of the shape filled opaque, so that no
  // pixel of it is left unblended.
  void paintShapes(const QRegion& region) {
    const QRect touched = region.boundingRect();
    for (const auto& z : scene_.zones) {
      if (!zoneAreaFor(z, z.style).adjusted(-4, -4, 4, 4).intersects(touched)) continue;
      fill(XCB_RENDER_PICT_OP_SRC, toQColor(z.style.border, true), ringRegion(z) & region);
    }
    fill(XCB_RENDER_PICT_OP_SRC, Qt::white, spanRing() & region);
    paintStrips();
  }

  // Outlines only: the badges and the letters, in a window of their own. No
  // highlight changes them, so the outlines' window keeps a shape of a few
  // rectangles, where the letters' pieces made it thousands.
  void paintLetters(const QRegion& area) {
    if (!letters_.mapped) return;
    drawInto(letters_, area, [this](const QRegion& region) {
      for (const auto& z : scene_.zones) {
        if (!z.badgeShown) continue;
        // The shape cuts the badge's square to its circle.
        if (region.intersects(badgeRect(z))) composite(XCB_RENDER_PICT_OP_SRC, badgePicture(z), badgeRect(z).topLeft());
        // The letters' box, not the letters: the shape cuts them out, and the
        // server tries each rectangle filled against every piece of the shape.
        const QRegion letters = QRegion(labelRegion(z).boundingRect()) - badgeRect(z);
        fill(XCB_RENDER_PICT_OP_SRC, z.sizeLabel ? toQColor(z.sizeLabel->color, true) : QColor(Qt::white),
             letters & region);
      }
    });
  }

  // ----------------------------------------------------------- shape and showing
  // Shown by opacity while a compositor runs; else mapped only while shown,
  // with the outline-only drawing shaped to itself.
  void apply() {
    const bool compositing = compositingManagerRunning();
    bool repaint = false;
    if (outlineOnly_ == compositing) {
      setMapped(false);
      outlineOnly_ = !compositing;
      shapeChanged_ = true;
      repaint = true;
    }
    const bool shown = orderedIn_ && (compositing || alpha_ > 0);
    const bool appeared = shown && !shown_;
    if (shown != shown_) {
      shown_ = shown;
      shapeChanged_ = true;
    }
    if (shapeChanged_) updateShape();
    setOpacityProperty(compositing ? alpha_ : 1.0);
    setMapped(orderedIn_ && (compositing || shown_));
    if (outlineOnly_ && appeared) {
      // A mapped override-redirect window lands on top: back below the
      // dragged window.
      if (level_ >= 25) raise();
      restackBelow();
      repaint = true;
    }
    if (repaint && active().mapped) {
      paint(all());
      paintLetters(all());
    }
  }

  // The windows shown, the lowest first: outlines only, the letters' window
  // lies on the outlines'.
  std::vector<Surface*> shownSurfaces() {
    if (outlineOnly_) return {&opaque_, &letters_};
    return {&translucent_};
  }

  // Mapped and raised directly: Qt's show() waits on the server.
  void setMapped(bool on) {
    xcb_connection_t* c = qtXcbConnection();
    if (!c) return;
    for (Surface* surface : shownSurfaces()) {
      if (surface->window == XCB_NONE || surface->mapped == on) continue;
      surface->mapped = on;
      if (on)
        xcb_map_window(c, surface->window);
      else
        xcb_unmap_window(c, surface->window);
    }
    xcb_flush(c);
  }
  // Every window of both ways of drawing, whichever was shown last.
  void unmapAll() {
    xcb_connection_t* c = qtXcbConnection();
    if (!c) return;
    for (Surface* surface : {&translucent_, &opaque_, &letters_}) {
      if (surface->window == XCB_NONE || !surface->mapped) continue;
      surface->mapped = false;
      xcb_unmap_window(c, surface->window);
    }
    xcb_flush(c);
  }
  void raise() {
    xcb_connection_t* c = qtXcbConnection();
    if (!c) return;
    const uint32_t values[] = {XCB_STACK_MODE_ABOVE};
    for (Surface* surface : shownSurfaces()) {
      if (surface->window != XCB_NONE) xcb_configure_window(c, surface->window, XCB_CONFIG_WINDOW_STACK_MODE, values);
    }
    xcb_flush(c);
  }

  void restackBelow() {
    xcb_connection_t* c = qtXcbConnection();
    if (!c || !below_ || !active().mapped || level_ >= 25) return;
    const uint32_t values[] = {below_->second, XCB_STACK_MODE_BELOW};
    for (Surface* surface : shownSurfaces()) {
      if (surface->window == XCB_NONE) continue;
      auto cookie = xcb_configure_window_checked(c, surface->window,
                                                 XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, values);
      // A window that went away meanwhile leaves the overlay where it was; its
      // error is dropped unread rather than waited for.
      xcb_discard_reply(c, cookie.sequence);
    }
    xcb_flush(c);
  }

  // Written directly: the compositor reads it from the window, and it must
  // follow every change at once.
  void setOpacityProperty(double alpha) {
    xcb_connection_t* c = qtXcbConnection();
    if (!c) return;
    const auto window = active().window;
    const uint32_t value = static_cast<uint32_t>(std::llround(std::clamp(alpha, 0.0, 1.0) * 0xffffffffu));
    ConnectionFacts& f = facts();
    if (f.opacity == XCB_ATOM_NONE) f.opacity = x11::internAtom(c, "_NET_WM_WINDOW_OPACITY");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, f.opacity, XCB_ATOM_CARDINAL, 32, 1, &value);
    xcb_flush(c);
  }

  // The whole bounding shape: the outline-only drawing, or none at all.
  void updateShape() {
    shapeChanged_ = false;
    xcb_connection_t* c = qtXcbConnection();
    if (!c) return;
    movingShape_ = QRegion();
    if (outlineOnly_) {
      if (shown_) movingShape_ = movingShape();
      sendShape(opaque_, movingShape_);
      sendShape(letters_, shown_ ? lettersAndBadges() : QRegion());
    } else {
      xcb_shape_mask(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, active().window, 0, 0, XCB_NONE);
    }
    xcb_flush(c);
  }

  // Outline only: the outlines' shape sent whole when a highlight changed it:
  // the server recomputes what the window covers once, and exposes only what
  // changed, where subtracting the changed area and adding its new drawing
  // back did it twice and exposed all that lay beneath the area.
  void reshape() {
    QRegion moving = movingShape();
    if (moving == movingShape_) return;
    movingShape_ = std::move(moving);
    sendShape(opaque_, movingShape_);
  }
  void sendShape(const Surface& target, const QRegion& shape) {
    xcb_connection_t* c = qtXcbConnection();
    if (!c) return;
    const qreal ratio = surface().devicePixelRatio();
    const auto rects = xcbRects(shape, ratio);
    // A region's own rectangles are in y-x bands, as the server keeps them:
    // taken as they are. Scaled by a fraction they may overlap.
    const uint8_t ordering = ratio == 1.0 ? XCB_CLIP_ORDERING_YX_BANDED : XCB_CLIP_ORDERING_UNSORTED;
    xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, ordering, target.window, 0, 0,
                         static_cast<uint32_t>(rects.size()), rects.data());
  }

  void flush() {
    if (dirty_.isEmpty()) return;
    const QRegion area = dirty_;
    dirty_ = QRegion();
    if (shapeChanged_) {
      updateShape();
    } else if (outlineOnly_ && shown_) {
      reshape();
    }
    if (active().mapped && (shown_ || !outlineOnly_)) paint(area);
  }

  // Translucent (ARGB) while a compositor runs. Without one, a window of the
  // screen's own depth: the server would redirect an ARGB window and composite
  // it itself, copying the whole screen when it maps.
  struct Surface {
    Surface(bool translucent, std::function<void(const QRegion&)> exposed) : qt(translucent, std::move(exposed)) {}
    OverlaySurface qt;
    xcb_window_t window = XCB_NONE;
    xcb_render_picture_t picture = XCB_NONE;
    bool mapped = false;
  };
  Surface& active() { return outlineOnly_ ? opaque_ : translucent_; }
  // The surface drawn on: the shown one, or the letters' while they are drawn.
  const Surface& canvas() const { return drawingOn_ ? *drawingOn_ : active(); }
  const Surface& active() const { return outlineOnly_ ? opaque_ : translucent_; }
  OverlaySurface& surface() { return active().qt; }
  const OverlaySurface& surface() const { return active().qt; }

  bool outlineOnly_ = false;
  Surface translucent_, opaque_, letters_;
  const Surface* drawingOn_ = nullptr;
  OverlayScene scene_;
  std::map<int64_t, size_t> zoneIndex_;
  std::optional<OverlaySpanOutline> outline_;
  std::vector<OverlayIconStrip> strips_;
  mutable std::map<int64_t, QRegion> labelGlyphs_;  // per zone, for the scene drawn
  mutable std::optional<QRegion> lettersAndBadges_;

  xcb_pixmap_t pictureParent_ = XCB_NONE;
  xcb_gcontext_t gc_ = XCB_NONE;
  xcb_render_pictformat_t argb32_ = XCB_NONE;
  // Each zone drawn once per style it takes, for the scene drawn.
  std::map<int64_t, std::vector<ZonePictures>> zonePictures_;
  std::map<int64_t, ServerPicture> badgePictures_;
  std::vector<ServerPicture> stripPictures_;
  ServerPicture corners_, dashAcross_, dashDown_;
  double outlinePiecesRadius_ = -1;
  std::vector<int64_t> prepareQueue_;
  QTimer prepareTimer_;

  QRegion dirty_;
  int depth_ = 0;
  bool shapeChanged_ = true;
  QRegion movingShape_;  // the outlines' shape sent last
  double alpha_ = 0;
  int level_ = 25;
  bool orderedIn_ = false;
  bool shown_ = false;
  std::optional<std::pair<WindowNumber, xcb_window_t>> below_;  // the window and its frame
  std::shared_ptr<void> compositorChanged_;
};

}  // namespace

bool compositingManagerRunning() { return CompositorWatch::current().running(); }

std::unique_ptr<OverlayWindow> QtOverlayWindows::make() { return std::make_unique<QtOverlayWindow>(); }

std::optional<double> QtOverlayWindows::backingScale(std::size_t screenIndex) {
  const auto list = QGuiApplication::screens();
  if (screenIndex >= static_cast<std::size_t>(list.size())) return std::nullopt;
  return list[static_cast<qsizetype>(screenIndex)]->devicePixelRatio();
}

}  // namespace tilewick
