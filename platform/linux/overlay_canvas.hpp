#pragma once
// What the zone overlay's two ways of drawing share: its X windows, the scene
// with its geometry, the pictures kept in the X server and the render requests
// that put them on a window. Every picture lives in the server: zones are drawn
// once per style (ahead, while the program is idle) and uploaded, so a
// highlight change sends a few render requests and no pixels, and nothing
// waits on the server. Main thread; Qt's X connection.
#include <xcb/render.h>
#include <xcb/xcb.h>

#include <QColor>
#include <QExposeEvent>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRegion>
#include <QWindow>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "platform/overlay_window.hpp"

namespace tilewick::overlay {

QColor toQColor(const Rgba& c, bool opaque = false);

struct ServerPicture {
  xcb_pixmap_t pixmap = XCB_NONE;
  xcb_render_picture_t picture = XCB_NONE;
  QSize size;
};

// One overlay window: the X window is Qt's; what it shows is drawn with the
// render extension. Translucent (ARGB) for drawing with a compositor; without
// one, of the screen's own depth: the server would redirect an ARGB window and
// composite it itself, copying the whole screen when it maps.
class SurfaceWindow final : public QWindow {
 public:
  SurfaceWindow(bool translucent, std::function<void(const QRegion&)> exposed);

 protected:
  void exposeEvent(QExposeEvent* event) override;

 private:
  std::function<void(const QRegion&)> exposed_;
};

struct Surface {
  Surface(bool translucent, std::function<void(const QRegion&)> exposed) : qt(translucent, std::move(exposed)) {}
  SurfaceWindow qt;
  xcb_window_t window = XCB_NONE;
  xcb_render_picture_t picture = XCB_NONE;
  bool mapped = false;
};

class Canvas {
 public:
  explicit Canvas(std::vector<Surface*> surfaces) : surfaces_(std::move(surfaces)) {}
  ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  // The scene and the windows' place; the windows and their pictures are made
  // now, not when the overlay first shows mid-drag.
  void setScene(const OverlayScene& scene);
  const OverlayScene& scene() const { return scene_; }
  const OverlayZone* zone(int64_t id) const;
  OverlayZone* zone(int64_t id);
  const std::optional<OverlaySpanOutline>& outline() const { return outline_; }
  void setOutline(const std::optional<OverlaySpanOutline>& outline) { outline_ = outline; }
  const std::vector<OverlayIconStrip>& strips() const { return strips_; }
  void setStrips(const std::vector<OverlayIconStrip>& strips);

  // ----- geometry, in window coordinates (y down)
  QRectF toWidget(const quire::Rect& r) const;
  // A rectangle relative to a holder (y up) to window coordinates.
  static QRectF inHolder(const QRectF& holder, const quire::Rect& r);
  QRectF zoneBody(const OverlayZone& z) const { return toWidget(z.frame); }
  QRegion all() const;
  // The zone's body grown by `reach` on every side.
  QRect zoneReach(const OverlayZone& z, double reach) const;
  QRect badgeRect(const OverlayZone& z) const;
  QRect stripRect(const OverlayIconStrip& s) const;
  QRegion stripsArea() const;
  qreal ratio() const;
  // A region in the windows' pixels, as X takes rectangles.
  std::vector<xcb_rectangle_t> rects(const QRegion& region) const;

  // ----- drawing in memory
  static QFont textFont(const OverlayText& t);
  static void paintText(QPainter& p, const QRectF& holder, const OverlayText& t);
  QImage blankImage(const QSize& size) const;

  // ----- the server side
  bool ready() const;
  ServerPicture upload(const QImage& source, bool repeat = false) const;
  static void freePicture(ServerPicture& p);
  // Draws into a surface, clipped to an area of it; `fill`, `composite` and
  // `setClip` act on that surface meanwhile.
  void drawInto(const Surface& target, const QRegion& area, const std::function<void(const QRegion&)>& draw);
  void fill(uint8_t op, const QColor& color, const QRegion& region);
  void composite(uint8_t op, const ServerPicture& p, QPoint at, QPoint from = {}, QSize size = {});
  void setClip(const QRegion& region);
  void paintStrips();
  // A solid colour as a premultiplied render colour.
  static xcb_render_color_t renderColor(const QColor& color);

 private:
  void makeServerSide();
  QImage stripImage(const OverlayIconStrip& s) const;

  std::vector<Surface*> surfaces_;
  OverlayScene scene_;
  std::map<int64_t, size_t> zoneIndex_;
  std::optional<OverlaySpanOutline> outline_;
  std::vector<OverlayIconStrip> strips_;
  std::vector<ServerPicture> stripPictures_;
  const Surface* drawingOn_ = nullptr;
  xcb_pixmap_t pictureParent_ = XCB_NONE;
  xcb_gcontext_t gc_ = XCB_NONE;
  xcb_render_pictformat_t argb32_ = XCB_NONE;
};

// How the overlay reaches the screen: with a compositor, one translucent window
// blended whole and shown by its opacity; without one, windows mapped only
// while visible and shaped to the outlines, badges and letters they draw.
class Painter {
 public:
  virtual ~Painter() = default;
  // Its windows, the lowest first.
  virtual std::vector<Surface*> surfaces() = 0;
  // Shown by the windows' opacity while ordered in, rather than mapped only
  // while visible.
  virtual bool showsByOpacity() const = 0;
  // What a change of a zone's style, or of the span's outline, repaints.
  virtual QRegion styleArea(const OverlayZone& z) const = 0;
  virtual QRegion outlineArea(const std::optional<OverlaySpanOutline>& outline) const = 0;
  // Drawn ahead while the program is idle: one zone, then the scene done.
  virtual void prepare(const OverlayZone& z) = 0;
  virtual void prepared() = 0;
  // A new scene: whatever was drawn of the last one is forgotten.
  virtual void sceneChanged() = 0;
  // The windows' whole shape, shown or hidden; and the shape again after a
  // highlight changed what is drawn.
  virtual void shape(bool shown) = 0;
  virtual void reshape() = 0;
  // What highlights change, in an area; and everything.
  virtual void paint(const QRegion& area) = 0;
  virtual void paintAll() = 0;
  // Qt reports part of one of its windows exposed.
  virtual void exposed(const Surface& surface, const QRegion& area) = 0;
};

std::unique_ptr<Painter> compositedPainter(Canvas& canvas, Surface& window);
std::unique_ptr<Painter> shapedPainter(Canvas& canvas, Surface& outlines, Surface& letters);

}  // namespace tilewick::overlay
