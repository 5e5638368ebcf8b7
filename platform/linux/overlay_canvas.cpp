/*
 * Keeps the overlay's scene and its X render pictures, and offers the drawing requests that
 * painters use on them. setScene comes first: it places and creates the windows, then makes the
 * server side once, without which upload returns empty pictures. Images are drawn in memory,
 * uploaded, and later composited inside drawInto, which sets the surface that fill, composite and
 * setClip act on. Scene rectangles have y up and are flipped to window coordinates; the device
 * pixel ratio is applied last, when requests are built.
 */
#include "platform/linux/overlay_canvas.hpp"

#include <QGuiApplication>
#include <QScreen>
#include <QSurfaceFormat>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/linux/qt_xcb.hpp"

namespace tilewick::overlay {

namespace {

// Gives a null image when a side is not positive or there are fewer pixels than width times
// height, so the row copies below never read past the end.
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

// The ARGB format of depth 32 the pictures use, and the format of a visual.
struct PictFormats {
  // Stays XCB_NONE if the server offers no such format; makeServerSide then makes nothing and the
  // canvas is never ready.
  xcb_render_pictformat_t argb32 = XCB_NONE;
  std::map<xcb_visualid_t, xcb_render_pictformat_t> byVisual;
};

// Waits for the server's reply, which is why it runs only while setting up. Without a reply both
// fields stay empty. The reply is malloc memory and is freed here.
PictFormats queryPictFormats(xcb_connection_t* c) {
  PictFormats out;
  auto* reply = xcb_render_query_pict_formats_reply(c, xcb_render_query_pict_formats(c), nullptr);
  if (!reply) return out;
  for (auto it = xcb_render_query_pict_formats_formats_iterator(reply); it.rem; xcb_render_pictforminfo_next(&it)) {
    const xcb_render_pictforminfo_t& f = *it.data;
    // Alpha in the top byte, then red, green and blue: the 0xAARRGGBB layout of Qt's 32-bit
    // images, so upload can send their pixels unconverted.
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

// Rounds outwards so that a fractional ratio leaves no uncovered edge. QRect's right is its last
// column, hence the + 1: left 1 and width 3 at ratio 1.5 run from floor(1.5) = 1 to ceil(6) = 6, a
// width of 5.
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

}  // namespace

QColor toQColor(const Rgba& c, bool opaque) {
  return QColor::fromRgbF(static_cast<float>(std::clamp(c.red, 0.0, 1.0)), static_cast<float>(std::clamp(c.green, 0.0, 1.0)),
                          static_cast<float>(std::clamp(c.blue, 0.0, 1.0)),
                          opaque ? 1.0f : static_cast<float>(std::clamp(c.alpha, 0.0, 1.0)));
}


SurfaceWindow::SurfaceWindow(bool translucent, std::function<void(const QRegion&)> exposed)
    : exposed_(std::move(exposed)) {
  setFlags(Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint | Qt::WindowTransparentForInput |
           Qt::WindowDoesNotAcceptFocus | Qt::Tool);
  setSurfaceType(QSurface::RasterSurface);
  // Without a title Qt names the window after the program, as if it were
  // one of its dialogs.
  setTitle(QStringLiteral("Zone overlay"));
  if (translucent) {
    // The format counts only if set before the native window exists, which setScene creates later.
    QSurfaceFormat format;
    format.setAlphaBufferSize(8);
    setFormat(format);
  }
}

void SurfaceWindow::exposeEvent(QExposeEvent* event) {
  QT_WARNING_PUSH
  QT_WARNING_DISABLE_DEPRECATED
  // Its bounds are enough: outside what is drawn nothing shows, and a
  // region of every letter's pixels costs more to clip by than to fill.
  exposed_(QRegion(event->region().boundingRect()));
  QT_WARNING_POP
}

// The surfaces are borrowed, but their pictures were made here and are freed here, so the surfaces
// must outlive the canvas. Without a connection there is nobody to send the requests to.
Canvas::~Canvas() {
  for (auto& p : stripPictures_) freePicture(p);
  xcb_connection_t* c = qtXcbConnection();
  if (!c) return;
  for (Surface* surface : surfaces_) {
    if (surface->picture != XCB_NONE) xcb_render_free_picture(c, surface->picture);
  }
  if (gc_ != XCB_NONE) xcb_free_gc(c, gc_);
  if (pictureParent_ != XCB_NONE) xcb_free_pixmap(c, pictureParent_);
  xcb_flush(c);
}

void Canvas::setScene(const OverlayScene& scene) {
  scene_ = scene;
  // The index holds positions in scene_.zones, so it is rebuilt with each scene. If two zones
  // share an id, the later one is found.
  zoneIndex_.clear();
  for (size_t i = 0; i < scene.zones.size(); ++i) zoneIndex_[scene.zones[i].id] = i;
  // The display's frame in root coordinates: screen coordinates have their
  // origin at the bottom left of the primary monitor.
  const QRect primary = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry() : QRect();
  // With a primary monitor 1080 high at the origin, a frame whose maxY is 300 gets its top at 1080
  // - 300 = 780.
  const quire::Rect& f = scene.displayFrame;
  for (Surface* surface : surfaces_) {
    surface->qt.setGeometry(static_cast<int>(primary.x() + f.minX()),
                            static_cast<int>(primary.y() + primary.height() - f.maxY()), static_cast<int>(f.width()),
                            static_cast<int>(f.height()));
    // The native windows must exist before makeServerSide asks for their ids and visuals.
    surface->qt.create();
  }
  makeServerSide();
}

// Null for an unknown id. The pointer leads into scene_, so it must not be kept across setScene.
const OverlayZone* Canvas::zone(int64_t id) const {
  auto it = zoneIndex_.find(id);
  return it == zoneIndex_.end() ? nullptr : &scene_.zones[it->second];
}
OverlayZone* Canvas::zone(int64_t id) {
  auto it = zoneIndex_.find(id);
  return it == zoneIndex_.end() ? nullptr : &scene_.zones[it->second];
}

// Needs the scene in place, since each strip is laid out within its zone. A strip that cannot be
// drawn still gets an empty picture, which keeps strips_ and stripPictures_ matched by index.
void Canvas::setStrips(const std::vector<OverlayIconStrip>& strips) {
  for (auto& p : stripPictures_) freePicture(p);
  stripPictures_.clear();
  strips_ = strips;
  for (const auto& s : strips_) stripPictures_.push_back(upload(stripImage(s)));
}

QRectF Canvas::toWidget(const quire::Rect& r) const {
  return QRectF(r.minX(), scene_.displayFrame.height() - r.maxY(), r.width(), r.height());
}
// The holder's bottom edge is the origin: with a bottom at 300, a rectangle whose maxY is 50 gets
// its top at 250.
QRectF Canvas::inHolder(const QRectF& holder, const quire::Rect& r) {
  return QRectF(holder.left() + r.minX(), holder.bottom() - r.maxY(), r.width(), r.height());
}
// Takes the first surface's size for all of them, as setScene gives each the same geometry. There
// must be at least one surface.
QRegion Canvas::all() const { return QRegion(QRect(QPoint(), surfaces_.front()->qt.size())); }
QRect Canvas::zoneReach(const OverlayZone& z, double reach) const {
  return zoneBody(z).adjusted(-reach, -reach, reach, reach).toAlignedRect();
}
QRect Canvas::badgeRect(const OverlayZone& z) const {
  return inHolder(zoneBody(z), z.badge).adjusted(-3, -3, 3, 3).toAlignedRect();
}
// Empty when the strip's zone is not in the scene. Both the image's size and its place on the
// window come from this rectangle, so anything drawn outside the margins is cut off.
QRect Canvas::stripRect(const OverlayIconStrip& s) const {
  const OverlayZone* z = zone(s.zoneId);
  if (!z) return {};
  return inHolder(zoneBody(*z), s.frame).adjusted(-6, -6, 6 + s.iconSize, 6).toAlignedRect();
}
QRegion Canvas::stripsArea() const {
  QRegion area;
  for (const auto& s : strips_) area += stripRect(s);
  return area;
}
qreal Canvas::ratio() const { return surfaces_.front()->qt.devicePixelRatio(); }
std::vector<xcb_rectangle_t> Canvas::rects(const QRegion& region) const { return xcbRects(region, ratio()); }

QFont Canvas::textFont(const OverlayText& t) {
  QFont font = QGuiApplication::font();
  // Qt wants a pixel size above zero: 12.7 becomes 12, and 0.4 would become 0 but is raised to 1.
  font.setPixelSize(std::max(1, static_cast<int>(t.fontSize)));
  font.setBold(t.bold);
  if (t.monospacedDigits) font.setFamily(QStringLiteral("monospace"));
  return font;
}

void Canvas::paintText(QPainter& p, const QRectF& holder, const OverlayText& t) {
  p.setFont(textFont(t));
  p.setPen(toQColor(t.color));
  p.drawText(inHolder(holder, t.frame), Qt::AlignCenter, QString::fromStdString(t.text));
}

QImage Canvas::blankImage(const QSize& size) const {
  const qreal r = ratio();
  // Sized in device pixels but painted in window units: 100 by 40 at ratio 1.5 makes a 150 by 60
  // image.
  QImage image((QSizeF(size) * r).toSize(), QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(r);
  image.fill(Qt::transparent);
  return image;
}

QImage Canvas::stripImage(const OverlayIconStrip& s) const {
  const QRect area = stripRect(s);
  // Also covers a strip of an unknown zone, which makes it sound to dereference the zone further
  // down.
  if (area.isEmpty()) return {};
  QImage image = blankImage(area.size());
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  // Moves the area's corner to the image's origin, so the rest can paint in window coordinates.
  p.translate(-area.topLeft());
  const QRectF strip = inHolder(zoneBody(*zone(s.zoneId)), s.frame);
  // The first icon lies on top: draw from the last.
  for (size_t j = s.icons.size(); j-- > 0;) {
    // A missing icon leaves its slot blank; the others keep their places, as they are set by
    // index.
    if (!s.icons[j]) continue;
    const QRectF target(strip.left() + static_cast<double>(j) * s.step, strip.top(), s.iconSize, s.iconSize);
    p.drawImage(target, toQImage(*s.icons[j]));
  }
  if (s.extra) paintText(p, strip, *s.extra);
  return image;
}

void Canvas::makeServerSide() {
  xcb_connection_t* c = qtXcbConnection();
  // Runs to the end once. Later scenes stop here and keep the windows' pictures, because
  // pictureParent_ marks the setup as done; ready tests the same field.
  if (!c || pictureParent_ != XCB_NONE) return;
  const PictFormats formats = queryPictFormats(c);
  if (formats.argb32 == XCB_NONE) return;
  argb32_ = formats.argb32;
  for (Surface* surface : surfaces_) {
    surface->window = static_cast<xcb_window_t>(surface->qt.winId());
    auto* attributes = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, surface->window), nullptr);
    xcb_render_pictformat_t format = XCB_NONE;
    if (attributes) {
      auto it = formats.byVisual.find(attributes->visual);
      if (it != formats.byVisual.end()) format = it->second;
      free(attributes);
    }
    // Such a surface keeps XCB_NONE as its picture, and drawInto then skips it.
    if (format == XCB_NONE) continue;
    surface->picture = xcb_generate_id(c);
    xcb_render_create_picture(c, surface->picture, surface->window, format, 0, nullptr);
  }
  // Pictures of depth 32 need a drawable of that depth to be made against.
  pictureParent_ = xcb_generate_id(c);
  xcb_create_pixmap(c, 32, pictureParent_, surfaces_.front()->window, 1, 1);
  // A graphics context only works with drawables of the depth it was made for, so it is made
  // against the depth 32 pixmap, like those upload fills.
  gc_ = xcb_generate_id(c);
  xcb_create_gc(c, gc_, pictureParent_, 0, nullptr);
  xcb_flush(c);
}

bool Canvas::ready() const { return pictureParent_ != XCB_NONE && qtXcbConnection() != nullptr; }

// The caller owns the result and gives it back through freePicture. It is empty for a null image
// or before the canvas is ready, and composite ignores an empty one.
ServerPicture Canvas::upload(const QImage& source, bool repeat) const {
  ServerPicture out;
  xcb_connection_t* c = qtXcbConnection();
  if (!c || !ready() || source.isNull()) return out;
  const QImage image = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const int w = image.width(), h = image.height();
  out.size = image.size();
  out.pixmap = xcb_generate_id(c);
  xcb_create_pixmap(c, 32, out.pixmap, pictureParent_, static_cast<uint16_t>(w), static_cast<uint16_t>(h));
  const size_t stride = static_cast<size_t>(w) * 4;
  // The request limit counts units of 4 bytes; 64 bytes are left for the header and the whole is
  // capped at 4 MiB. With a limit of 65535 units and a width of 1000, 262076 / 4000 gives 65 rows,
  // so 200 rows go out as 65, 65, 65 and 5.
  const size_t maxBytes = std::min<size_t>(static_cast<size_t>(xcb_get_maximum_request_length(c)) * 4 - 64, 1 << 22);
  const int rows = std::max(1, static_cast<int>(maxBytes / stride));
  for (int y = 0; y < h; y += rows) {
    const int n = std::min(rows, h - y);
    xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, out.pixmap, gc_, static_cast<uint16_t>(w), static_cast<uint16_t>(n), 0,
                  static_cast<int16_t>(y), 0, 32, static_cast<uint32_t>(stride * static_cast<size_t>(n)),
                  image.constScanLine(y));
  }
  out.picture = xcb_generate_id(c);
  const uint32_t values[] = {XCB_RENDER_REPEAT_NORMAL};
  xcb_render_create_picture(c, out.picture, out.pixmap, argb32_, repeat ? XCB_RENDER_CP_REPEAT : 0,
                            repeat ? values : nullptr);
  return out;
}

void Canvas::freePicture(ServerPicture& p) {
  xcb_connection_t* c = qtXcbConnection();
  if (c && p.picture != XCB_NONE) xcb_render_free_picture(c, p.picture);
  if (c && p.pixmap != XCB_NONE) xcb_free_pixmap(c, p.pixmap);
  // Clearing the ids makes a second call do nothing.
  p = ServerPicture{};
}

// Draws nothing, and does not call draw, if the surface has no picture or the area misses the
// window. drawingOn_ is set only while draw runs, so fill, composite and setClip must be called
// from within it.
void Canvas::drawInto(const Surface& target, const QRegion& area, const std::function<void(const QRegion&)>& draw) {
  xcb_connection_t* c = qtXcbConnection();
  if (!c || target.picture == XCB_NONE) return;
  const QRegion region = area & all();
  if (region.isEmpty()) return;
  drawingOn_ = &target;
  setClip(region);
  draw(region);
  // The clip stays on a picture between requests, so it is removed here, whatever draw last set it
  // to.
  const uint32_t none[] = {XCB_NONE};
  xcb_render_change_picture(c, target.picture, XCB_RENDER_CP_CLIP_MASK, none);
  drawingOn_ = nullptr;
  xcb_flush(c);
}

void Canvas::setClip(const QRegion& region) {
  const auto clip = rects(region);
  xcb_render_set_picture_clip_rectangles(qtXcbConnection(), drawingOn_->picture, 0, 0,
                                         static_cast<uint32_t>(clip.size()), clip.data());
}

void Canvas::fill(uint8_t op, const QColor& color, const QRegion& region) {
  if (region.isEmpty()) return;
  const auto boxes = rects(region);
  xcb_render_fill_rectangles(qtXcbConnection(), op, drawingOn_->picture, renderColor(color),
                             static_cast<uint32_t>(boxes.size()), boxes.data());
}

// Here at is in window coordinates and is scaled, while from and size are in the picture's own
// pixels. At ratio 1.5 the point (10, 5) lands on pixel (15, 7). An empty size means the whole
// picture.
void Canvas::composite(uint8_t op, const ServerPicture& p, QPoint at, QPoint from, QSize size) {
  if (p.picture == XCB_NONE) return;
  const qreal r = ratio();
  if (size.isEmpty()) size = p.size;
  xcb_render_composite(qtXcbConnection(), op, p.picture, XCB_NONE, drawingOn_->picture, static_cast<int16_t>(from.x()),
                       static_cast<int16_t>(from.y()), 0, 0, static_cast<int16_t>(std::floor(at.x() * r)),
                       static_cast<int16_t>(std::floor(at.y() * r)), static_cast<uint16_t>(size.width()),
                       static_cast<uint16_t>(size.height()));
}

void Canvas::paintStrips() {
  for (size_t i = 0; i < strips_.size() && i < stripPictures_.size(); ++i)
    composite(XCB_RENDER_PICT_OP_OVER, stripPictures_[i], stripRect(strips_[i]).topLeft());
}

xcb_render_color_t Canvas::renderColor(const QColor& color) {
  // Render colours are premultiplied.
  const double a = color.alphaF();
  // Full red at half alpha gives about 0x8000 for red, and the alpha channel is the same sum with
  // v = 1.
  auto channel = [a](double v) { return static_cast<uint16_t>(std::lround(std::clamp(v * a, 0.0, 1.0) * 0xffff)); };
  return {channel(color.redF()), channel(color.greenF()), channel(color.blueF()), channel(1.0)};
}

}  // namespace tilewick::overlay
