#include "platform/linux/qt_overlay_window.hpp"

#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <map>
#include <optional>

#include "platform/linux/font_database_reader.hpp"
#include "platform/linux/overlay_canvas.hpp"
#include "platform/linux/qt_xcb.hpp"
#include "platform/linux/x11_compositor_watch.hpp"
#include "platform/linux/x11_connection.hpp"

namespace tilewick {

namespace {

using overlay::Canvas;
using overlay::Painter;
using overlay::Surface;

// Between two looks at whether the fonts are read, before the zones are prepared.
constexpr std::chrono::milliseconds fontsWait{20};

// The opacity atom of Qt's X connection, read once; forgotten with the
// application that owns the connection.
xcb_atom_t opacityAtom(xcb_connection_t* c) {
  static QPointer<QCoreApplication> app;
  static xcb_atom_t atom = XCB_ATOM_NONE;
  if (app.isNull() || app.data() != QCoreApplication::instance()) {
    app = QCoreApplication::instance();
    atom = XCB_ATOM_NONE;
  }
  if (atom == XCB_ATOM_NONE) atom = x11::internAtom(c, "_NET_WM_WINDOW_OPACITY");
  return atom;
}

// The zone overlay of one display: the scene, what changed of it since it was
// last drawn, and whether and where its windows are shown. How it is drawn is
// its painter's: composited or shaped, whichever the compositor's presence
// asks for, switched the moment a compositor starts or stops.
class QtOverlayWindow final : public OverlayWindow {
 public:
  QtOverlayWindow()
      : translucent_(true, exposedBy(composited_, translucent_)),
        opaque_(false, exposedBy(shaped_, opaque_)),
        letters_(false, exposedBy(shaped_, letters_)),
        canvas_({&translucent_, &opaque_, &letters_}),
        composited_(overlay::compositedPainter(canvas_, translucent_)),
        shaped_(overlay::shapedPainter(canvas_, opaque_, letters_)),
        painter_(composited_.get()) {
    prepareTimer_.setSingleShot(true);
    prepareTimer_.setInterval(0);
    QObject::connect(&prepareTimer_, &QTimer::timeout, [this] { prepareNext(); });
    // An overlay kept mapped at opacity 0 would cover the screen opaque once
    // the compositor is gone.
    compositorChanged_ = CompositorWatch::current().subscribe([this](bool) { apply(); });
  }
  ~QtOverlayWindow() override { prepareTimer_.stop(); }

  void setScene(const OverlayScene& scene) override {
    composited_->sceneChanged();
    shaped_->sceneChanged();
    // The zones are drawn while the program is idle, not when the overlay
    // first shows mid-drag.
    canvas_.setScene(scene);
    prepareQueue_.clear();
    for (const auto& z : scene.zones) prepareQueue_.push_back(z.id);
    prepareTimer_.start();
    shapeChanged_ = true;
    if (mapped()) {
      shapeChanged_ = false;
      painter_->shape(shown_);
      painter_->paintAll();
    }
  }
  void beginChanges() override { ++depth_; }
  void commitChanges() override {
    if (depth_ > 0) --depth_;
    if (depth_ == 0) flush();
  }
  void setZoneStyle(int64_t zoneId, const OverlayZoneStyle& style) override {
    OverlayZone* zone = canvas_.zone(zoneId);
    if (!zone || zone->style == style) return;
    dirty_ += painter_->styleArea(*zone);
    zone->style = style;
    dirty_ += painter_->styleArea(*zone);
    if (depth_ == 0) flush();
  }
  void setSpanOutline(const std::optional<OverlaySpanOutline>& outline) override {
    if (outline == canvas_.outline()) return;
    dirty_ += painter_->outlineArea(canvas_.outline());
    canvas_.setOutline(outline);
    dirty_ += painter_->outlineArea(canvas_.outline());
    if (depth_ == 0) flush();
  }
  void setIconStrips(const std::vector<OverlayIconStrip>& strips) override {
    dirty_ += canvas_.stripsArea();
    canvas_.setStrips(strips);
    dirty_ += canvas_.stripsArea();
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
    if (mapped()) raise();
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
    // Every window of both painters, whichever showed last.
    for (Painter* painter : {composited_.get(), shaped_.get()}) setMapped(*painter, false);
  }

 private:
  std::function<void(const QRegion&)> exposedBy(std::unique_ptr<Painter>& painter, const Surface& surface) {
    return [this, &painter, &surface](const QRegion& area) {
      if (painter.get() == painter_) painter->exposed(surface, area);
    };
  }

  bool mapped() const { return painter_->surfaces().front()->mapped; }

  // The painter the compositor's presence asks for; shown by opacity while
  // composited, else mapped only while shown.
  void apply() {
    const bool compositing = CompositorWatch::current().running();
    Painter* wanted = compositing ? composited_.get() : shaped_.get();
    bool repaint = false;
    if (wanted != painter_) {
      setMapped(*painter_, false);
      painter_ = wanted;
      shapeChanged_ = true;
      repaint = true;
    }
    const bool shown = orderedIn_ && (painter_->showsByOpacity() || alpha_ > 0);
    const bool appeared = shown && !shown_;
    if (shown != shown_) {
      shown_ = shown;
      shapeChanged_ = true;
    }
    if (shapeChanged_) {
      shapeChanged_ = false;
      painter_->shape(shown_);
    }
    setOpacityProperty(painter_->showsByOpacity() ? alpha_ : 1.0);
    setMapped(*painter_, shown_);
    if (!painter_->showsByOpacity() && appeared) {
      // A mapped override-redirect window lands on top: back below the
      // dragged window.
      if (level_ >= 25) raise();
      restackBelow();
      repaint = true;
    }
    if (repaint && mapped()) painter_->paintAll();
  }

  void flush() {
    if (dirty_.isEmpty()) return;
    const QRegion area = dirty_;
    dirty_ = QRegion();
    if (shapeChanged_) {
      shapeChanged_ = false;
      painter_->shape(shown_);
    } else if (shown_) {
      painter_->reshape();
    }
    if (mapped() && shown_) painter_->paint(area);
  }

  // One zone's pictures per turn of the event loop, until all are drawn.
  void prepareNext() {
    if (prepareQueue_.empty() || !canvas_.ready()) return;
    // Labels are measured in the fonts: while their database is read on the
    // side at start-up, wait for it rather than block the main thread on it.
    if (!FontDatabaseReader::done()) return prepareTimer_.start(fontsWait);
    prepareTimer_.setInterval(0);
    const int64_t id = prepareQueue_.front();
    prepareQueue_.erase(prepareQueue_.begin());
    if (const OverlayZone* z = canvas_.zone(id)) {
      painter_->prepare(*z);
      if (xcb_connection_t* c = qtXcbConnection()) xcb_flush(c);
    }
    if (!prepareQueue_.empty())
      prepareTimer_.start();
    else
      painter_->prepared();
  }

  // Mapped and raised directly: Qt's show() waits on the server.
  static void setMapped(Painter& painter, bool on) {
    xcb_connection_t* c = qtXcbConnection();
    if (!c) return;
    for (Surface* surface : painter.surfaces()) {
      if (surface->window == XCB_NONE || surface->mapped == on) continue;
      surface->mapped = on;
      if (on)
        xcb_map_window(c, surface->window);
      else
        xcb_unmap_window(c, surface->window);
    }
    xcb_flush(c);
  }
  void raise() {
    xcb_connection_t* c = qtXcbConnection();
    if (!c) return;
    const uint32_t values[] = {XCB_STACK_MODE_ABOVE};
    for (Surface* surface : painter_->surfaces()) {
      if (surface->window != XCB_NONE) xcb_configure_window(c, surface->window, XCB_CONFIG_WINDOW_STACK_MODE, values);
    }
    xcb_flush(c);
  }
  void restackBelow() {
    xcb_connection_t* c = qtXcbConnection();
    if (!c || !below_ || !mapped() || level_ >= 25) return;
    const uint32_t values[] = {below_->second, XCB_STACK_MODE_BELOW};
    for (Surface* surface : painter_->surfaces()) {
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
    const uint32_t value = static_cast<uint32_t>(std::llround(std::clamp(alpha, 0.0, 1.0) * 0xffffffffu));
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, painter_->surfaces().front()->window, opacityAtom(c),
                        XCB_ATOM_CARDINAL, 32, 1, &value);
    xcb_flush(c);
  }

  Surface translucent_, opaque_, letters_;
  Canvas canvas_;
  std::unique_ptr<Painter> composited_, shaped_;
  Painter* painter_;
  std::vector<int64_t> prepareQueue_;
  QTimer prepareTimer_;

  QRegion dirty_;
  int depth_ = 0;
  bool shapeChanged_ = true;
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
