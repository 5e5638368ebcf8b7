/*
 * Shows a dark rounded panel with a row of icons above a text, and fades or hides it on request.
 * QtStackPanels::show builds the widget, which converts its icons once, and returns a QtStackPanel
 * that steers it. The widget has no parent: the panel object tracks it through a QPointer and
 * schedules its deletion when destroyed. The compositor watch tells the widget whether to cut its
 * window to the glass.
 */
#include "platform/linux/qt_stack_panels.hpp"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPropertyAnimation>
#include <QWidget>

#include <algorithm>
#include <cmath>

#include "platform/linux/qt_screen_mapping.hpp"
#include "platform/linux/x11_compositor_watch.hpp"

namespace tilewick {
namespace {

// In X pixels, as the content's frame and icon sides are: painting divides them by the ratio,
// because QPainter works in device-independent pixels.
constexpr double kCornerRadius = 18;
constexpr double kStackSpacing = 10;
constexpr double kIconSpacing = 12;
constexpr double kFontSize = 13;
// The dark glass of a heads-up panel and its text.
const Rgba kGlass{0.11, 0.11, 0.12, 0.82};
const Rgba kLabel{1, 1, 1, 0.92};

class HudWidget final : public QWidget {
 public:
  explicit HudWidget(const StackPanelContent& content)
      : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool |
                             Qt::X11BypassWindowManagerHint | Qt::WindowTransparentForInput |
                             Qt::WindowDoesNotAcceptFocus),
        content_(content) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    const ScreenMapping mapping = ScreenMapping::current();
    ratio_ = mapping.ratio > 0 ? mapping.ratio : 1;
    setGeometry(mapping.toQt(content.frame).toRect());
    // One entry per icon, null images included: paintEvent looks them up by the icon's index.
    for (const auto& icon : content.icons) images_.push_back(toQImage(icon.image));
    // Comes after the geometry and the ratio, since the mask is built from both.
    followCompositor(CompositorWatch::current().running());
    compositorChanged_ =
        CompositorWatch::current().subscribe([this](bool running) { followCompositor(running); });
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF bounds(0, 0, width(), height());
    const QPainterPath glass = glassPath();
    p.fillPath(glass, toQColor(kGlass));
    p.setClipPath(glass);

    QFont font;
    // Rounded to whole pixels and at least 1: at ratio 2, 6.5 becomes 7.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(kFontSize / ratio_))));
    font.setWeight(QFont::DemiBold);
    const QFontMetricsF metrics(font);
    const double textHeight = metrics.height();

    // Icons in one row above the text, the whole block centred.
    double rowWidth = 0, rowHeight = 0;
    for (const auto& icon : content_.icons) {
      rowWidth += icon.side / ratio_;
      rowHeight = std::max(rowHeight, icon.side / ratio_);
    }
    // Skipped without icons, where size() - 1 would wrap round. Three icons of 48 at ratio 1 make
    // 144 + 2 * 12 = 168.
    if (!content_.icons.empty()) rowWidth += kIconSpacing / ratio_ * static_cast<double>(content_.icons.size() - 1);
    const double blockHeight = content_.icons.empty() ? textHeight : rowHeight + kStackSpacing / ratio_ + textHeight;
    // With one icon of 64, a text height of 16 and a panel 130 high at ratio 1, the block is 64 +
    // 10 + 16 = 90: it starts at 20 and its text at 94.
    double top = (bounds.height() - blockHeight) / 2;

    if (!content_.icons.empty()) {
      double x = (bounds.width() - rowWidth) / 2;
      for (size_t i = 0; i < content_.icons.size(); ++i) {
        const double side = content_.icons[i].side / ratio_;
        const QRectF slot(x, top + (rowHeight - side) / 2, side, side);
        if (!images_[i].isNull()) {
          // A 64 by 32 image in a slot of 48 becomes 48 by 24, with 12 left above and below.
          QSizeF fitted = QSizeF(images_[i].size()).scaled(slot.size(), Qt::KeepAspectRatio);
          const QRectF target(slot.center().x() - fitted.width() / 2, slot.center().y() - fitted.height() / 2,
                              fitted.width(), fitted.height());
          p.setOpacity(content_.icons[i].alpha);
          p.drawImage(target, images_[i]);
          p.setOpacity(1);
        }
        // Advances past a null image too, so the other icons keep their places.
        x += side + kIconSpacing / ratio_;
      }
      top += rowHeight + kStackSpacing / ratio_;
    }
    p.setFont(font);
    p.setPen(toQColor(kLabel));
    p.drawText(QRectF(0, top, bounds.width(), textHeight), Qt::AlignCenter, QString::fromStdString(content_.text));
  }

 private:
  QPainterPath glassPath() const {
    QPainterPath glass;
    glass.addRoundedRect(QRectF(0, 0, width(), height()), kCornerRadius / ratio_, kCornerRadius / ratio_);
    return glass;
  }
  // Without a compositor the corners outside the glass would show black: the
  // window is cut to the glass instead.
  void followCompositor(bool running) {
    if (running)
      clearMask();
    else
      setMask(QRegion(glassPath().toFillPolygon().toPolygon()));
  }

  StackPanelContent content_;
  std::vector<QImage> images_;
  double ratio_ = 1;
  // Held as long as the widget, whose this the callback captures.
  std::shared_ptr<void> compositorChanged_;
};

class QtStackPanel final : public StackPanel {
 public:
  explicit QtStackPanel(HudWidget* widget) : widget_(widget) {}
  ~QtStackPanel() override {
    // Deferred to the event loop, so the panel may be destroyed from within the done callback of
    // its own fade.
    if (widget_) widget_->deleteLater();
  }

  // Returns at once; the event loop runs the fade. With the widget already gone, done isn't
  // called. The animation is the widget's child, so deleting the widget ends it too.
  void fadeOut(double seconds, std::function<void()> done) override {
    if (!widget_) return;
    auto* animation = new QPropertyAnimation(widget_.data(), "windowOpacity", widget_.data());
    animation->setDuration(static_cast<int>(seconds * 1000));
    animation->setStartValue(widget_->windowOpacity());
    animation->setEndValue(0.0);
    QPointer<HudWidget> watched = widget_;
    QObject::connect(animation, &QPropertyAnimation::finished, widget_.data(), [watched, done = std::move(done)] {
      // A panel ordered out meanwhile has finished its life already.
      if (const HudWidget* widget = watched; widget && widget->isVisible() && done) done();
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
  }

  void orderOut() override {
    if (widget_) widget_->hide();
  }

 private:
  QPointer<HudWidget> widget_;
};

}  // namespace

std::unique_ptr<StackPanel> QtStackPanels::show(const StackPanelContent& content) {
  auto* widget = new HudWidget(content);
  widget->setWindowOpacity(1.0);
  widget->show();
  widget->raise();
  return std::make_unique<QtStackPanel>(widget);
}

}  // namespace tilewick
