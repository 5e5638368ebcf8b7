/*
 * Shows a panel over the screen that paints a scene and reports mouse and key input to the
 * caller's handlers. QtDrawPanels makes a DrawWidget, which does the painting and input, and
 * returns a QtDrawPanel, the handle through which the caller sets scenes, takes the keyboard and
 * closes. Scenes and reported points are in X pixels measured from the panel's bottom left with y
 * upwards, so they are flipped and scaled on the way in and out. With a compositor the window is
 * translucent; without one it paints over a picture of the screen taken beforehand.
 */
#include "platform/linux/qt_draw_panels.hpp"

#include <QCursor>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <X11/keysym.h>

#include "platform/linux/key_code_table.hpp"
#include "platform/linux/qt_screen_mapping.hpp"
#include "platform/linux/x11_compositor_watch.hpp"

namespace tilewick {
namespace {

constexpr double kOutlineRadius = 14;
constexpr double kOutlineWidth = 1.5;
constexpr double kOutlineDash = 6;
constexpr double kRectangleRadius = 12;
constexpr double kRectangleWidth = 3;
constexpr double kLabelHeight = 40;
constexpr double kLabelInset = 16;
constexpr double kIconSide = 26;
constexpr double kIconToText = 36;
constexpr int kKeyboardGrabTries = 50;
constexpr int kKeyboardGrabRetryMs = 10;

// Looks the key up by its X keysym; nullopt means the table has no code for it, and the key is
// then left to Qt.
std::optional<int> tableKeyCode(const QKeyEvent& event) {
  if (auto code = keyCodeForKeysym(event.nativeVirtualKey())) return code;
  // Without the X keysym (another Qt platform) the common keys still count.
  if (event.key() == Qt::Key_Escape) return keyCodeForKeysym(XK_Escape);
  return std::nullopt;
}

class DrawWidget final : public QWidget {
 public:
  DrawWidget(const quire::Rect& frame, QImage icon, DrawPanelEvents events)
      : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                             Qt::X11BypassWindowManagerHint),
        frame_(frame), icon_(std::move(icon)), events_(std::move(events)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    const ScreenMapping mapping = ScreenMapping::current();
    ratio_ = mapping.ratio;
    setGeometry(mapping.toQt(frame).toRect());
    // Comes after setGeometry(), because the picture is cut out by geometry(), and before the
    // first show(), so that the panel is not in its own picture.
    followCompositor(CompositorWatch::current().running());
    compositorChanged_ = CompositorWatch::current().subscribe([this](bool running) {
      // A hidden panel only renews its picture; showing it here would bring back a closed one.
      if (!isVisible()) return followCompositor(running);
      // The backdrop is the screen without this panel on it.
      hide();
      followCompositor(running);
      show();
      raise();
      // X drops a keyboard grab when its window is unmapped, so hide() above has lost it.
      if (wantsKeyboard_) tryKeyboardGrab(kKeyboardGrabTries);
    });
  }

  void setScene(const DrawScene& scene) {
    scene_ = scene;
    update();
  }

  void wantKeyboard() {
    wantsKeyboard_ = true;
    tryKeyboardGrab(kKeyboardGrabTries);
  }

  void closePanel() {
    // Emptied first, so no handler is called from here on, even while the widget waits for
    // deletion. Clearing wantsKeyboard_ ends the retries still pending in tryKeyboardGrab().
    events_ = {};
    wantsKeyboard_ = false;
    releaseKeyboard();
    hide();
  }

 protected:
  void mousePressEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton) {
      call(events_.mouseDown, toPanel(e->position()));
    } else if (e->button() == Qt::RightButton) {
      // Copied because closePanel() empties events_, which would destroy the handler while it is
      // still running.
      const auto handler = events_.rightMouseDown;
      if (handler) handler();
    }
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    // For a move, button() is Qt::NoButton; the buttons held down are in buttons().
    if ((e->buttons() & Qt::LeftButton) != 0) call(events_.mouseDragged, toPanel(e->position()));
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton) call(events_.mouseUp, toPanel(e->position()));
  }
  void keyPressEvent(QKeyEvent* e) override {
    const auto code = tableKeyCode(*e);
    const auto handler = events_.keyDown;
    if (code && handler) {
      handler(*code);
    } else {
      QWidget::keyPressEvent(e);
    }
  }

  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // At ratio 2, a frame 3840 pixels wide fills a widget 1920 Qt units wide.
    p.scale(1 / ratio_, 1 / ratio_);  // from here on, X pixels (points)
    const QRectF all(0, 0, frame_.width(), frame_.height());
    if (backdrop_.isNull()) {
      // Source replaces the pixels with the dim colour and its alpha instead of blending; the
      // compositor then does the blending with what lies below.
      p.setCompositionMode(QPainter::CompositionMode_Source);
      p.fillRect(all, toQColor(scene_.dim));
      p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    } else {
      // Nothing blends without a compositor: the screen as it was, dimmed here.
      p.drawImage(all, backdrop_);
      p.fillRect(all, toQColor(scene_.dim));
    }

    for (const DrawZoneOutline& zone : scene_.zones) {
      QPen pen(toQColor(zone.color), kOutlineWidth);
      // 6 / 1.5 gives dashes and gaps of 4 pen widths, which is 6 pixels each.
      pen.setDashPattern({kOutlineDash / kOutlineWidth, kOutlineDash / kOutlineWidth});  // in pen widths
      p.setPen(pen);
      p.setBrush(Qt::NoBrush);
      p.drawRoundedRect(toLocal(zone.rect), kOutlineRadius, kOutlineRadius);
    }
    if (scene_.rectangle) {
      QColor accent = palette().color(QPalette::Highlight);
      QColor fill = accent;
      fill.setAlphaF(0.28F);
      p.setPen(QPen(accent, kRectangleWidth));
      p.setBrush(fill);
      p.drawRoundedRect(toLocal(*scene_.rectangle), kRectangleRadius, kRectangleRadius);
    }
    drawLabel(p, scene_.label);
  }

 private:
  template <class Handler>
  static void call(const Handler& handler, quire::Point point) {
    // A copy: the handler may close and drop this panel.
    const auto copy = handler;
    if (copy) copy(point);
  }

  // Without a compositor the dim is drawn over a picture of the screen taken
  // before the panel covers it; a translucent fill would show black.
  void followCompositor(bool running) {
    // A null picture tells paintEvent() to fill translucently. It also stays null when no screen
    // lies under the panel's centre.
    backdrop_ = QImage();
    if (running) return;
    const QRect area = geometry();
    QScreen* screen = QGuiApplication::screenAt(area.center());
    if (screen == nullptr) return;
    // Grabbing the desktop takes coordinates on the screen grabbed.
    const QPoint at = area.topLeft() - screen->geometry().topLeft();
    // A panel at x 1920 on a screen that begins at 1920 is grabbed from x 0.
    backdrop_ = screen->grabWindow(0, at.x(), at.y(), area.width(), area.height()).toImage();
  }

  // With ratio 2 and a frame 1000 high, the Qt position (10, 20) becomes (20, 960).
  quire::Point toPanel(QPointF local) const { return {local.x() * ratio_, frame_.height() - local.y() * ratio_}; }
  // The upper edge is maxY, which becomes Qt's top: in a frame 1000 high, a rectangle from y 100
  // to 300 starts at 700 and is 200 high.
  QRectF toLocal(const quire::Rect& r) const {
    return {r.minX(), frame_.height() - r.maxY(), r.width(), r.height()};
  }

  void drawLabel(QPainter& p, const DrawLabel& label) {
    if (label.text.empty()) return;
    QFont font = QGuiApplication::font();
    font.setPixelSize(15);
    font.setWeight(QFont::DemiBold);
    const QFontMetricsF metrics(font);
    const QString text = QString::fromStdString(label.text);
    const double textWidth = metrics.horizontalAdvance(text);
    const bool withIcon = label.withIcon && !icon_.isNull();
    // Leaves 16 pixels at both ends: with the icon, 16 + 36 before the text and 16 after make 68,
    // the 26 + 42 here; without it, 16 + 16 make 32. A change to kLabelInset or kIconToText must
    // be carried over to 42 and 32.
    const double width = withIcon ? textWidth + kIconSide + 42 : textWidth + 32;
    const QPointF center(label.center.x, frame_.height() - label.center.y);
    const QRectF capsule(center.x() - width / 2, center.y() - kLabelHeight / 2, width, kLabelHeight);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 158));  // black at 0.62
    p.drawRoundedRect(capsule, kLabelHeight / 2, kLabelHeight / 2);
    double textX = capsule.left() + kLabelInset;
    if (withIcon) {
      p.drawImage(QRectF(textX, center.y() - kIconSide / 2, kIconSide, kIconSide), icon_);
      textX += kIconToText;
    }
    p.setFont(font);
    p.setPen(Qt::white);
    const double textHeight = metrics.height();
    // The extra pixel keeps rounding of the measured width from clipping the last letter.
    p.drawText(QRectF(textX, center.y() - textHeight / 2, textWidth + 1, textHeight),
               Qt::AlignLeft | Qt::AlignVCenter, text);
  }

  // Tries at once, then up to 50 times more at 10 ms intervals, so it gives up after about half a
  // second. Having `this` as the timer's context drops a pending retry if the widget is deleted.
  void tryKeyboardGrab(int triesLeft) {
    if (!wantsKeyboard_) return;
    // The grab needs the window on screen, which X reports a moment after show().
    QWindow* window = windowHandle();
    if (window != nullptr && window->setKeyboardGrabEnabled(true)) return;
    if (triesLeft <= 0) return;
    QTimer::singleShot(kKeyboardGrabRetryMs, this, [this, triesLeft] { tryKeyboardGrab(triesLeft - 1); });
  }

  quire::Rect frame_;
  double ratio_ = 1;
  QImage icon_;
  DrawPanelEvents events_;
  DrawScene scene_;
  bool wantsKeyboard_ = false;
  QImage backdrop_;
  std::shared_ptr<void> compositorChanged_;
};

// The caller's handle on a widget that has no Qt parent: destroying the handle closes the widget
// and schedules its deletion. After close() the widget still exists, hidden.
class QtDrawPanel final : public DrawPanel {
 public:
  explicit QtDrawPanel(DrawWidget* widget) : widget_(widget) {}
  ~QtDrawPanel() override {
    DrawWidget* widget = widget_;
    if (widget == nullptr) return;
    widget->closePanel();
    // The panel may be dropped from inside one of its own event handlers.
    widget->deleteLater();
  }
  QtDrawPanel(const QtDrawPanel&) = delete;
  QtDrawPanel& operator=(const QtDrawPanel&) = delete;

  void setScene(const DrawScene& scene) override {
    if (DrawWidget* widget = widget_) widget->setScene(scene);
  }
  void takeKeyboard() override {
    DrawWidget* widget = widget_;
    if (widget == nullptr) return;
    widget->raise();
    widget->wantKeyboard();
  }
  void close() override {
    if (DrawWidget* widget = widget_) widget->closePanel();
  }

 private:
  // Turns null by itself if the widget is destroyed first, hence the check before each use.
  QPointer<DrawWidget> widget_;
};

}  // namespace

std::unique_ptr<DrawPanel> QtDrawPanels::make(const quire::Rect& frame, ImageRef icon, DrawPanelEvents events) {
  auto* widget = new DrawWidget(frame, toQImage(icon), std::move(events));
  widget->show();
  widget->raise();
  return std::make_unique<QtDrawPanel>(widget);
}

quire::Point QtDrawPanels::pointerLocation() { return ScreenMapping::current().fromQt(QCursor::pos()); }

// Qt keeps override cursors on a stack, so each push needs one popCursor() to bring the earlier
// cursor back.
void QtDrawPanels::pushCrosshair() { QGuiApplication::setOverrideCursor(Qt::CrossCursor); }

void QtDrawPanels::popCursor() { QGuiApplication::restoreOverrideCursor(); }

}  // namespace tilewick
