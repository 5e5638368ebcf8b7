#include "platform/linux/qt_stack_panels.hpp"

#include <QFont>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScreen>
#include <QVariantAnimation>
#include <QWidget>

#include "platform/linux/qt_raster_image.hpp"

namespace tilewick {

namespace {

constexpr double iconSpacing = 12;
constexpr double textSpacing = 10;
constexpr double cornerRadius = 16;

class StackWidget final : public QWidget {
 public:
  explicit StackWidget(StackPanelContent content)
      : QWidget(nullptr, Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint | Qt::WindowTransparentForInput |
                             Qt::WindowDoesNotAcceptFocus | Qt::Tool),
        content_(std::move(content)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    for (const auto& icon : content_.icons) images_.push_back(toQImage(icon.image));
    // Screen coordinates have their origin at the primary display's bottom left.
    const QRect primary = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry() : QRect();
    const auto& f = content_.frame;
    setGeometry(static_cast<int>(primary.x() + f.minX()), static_cast<int>(primary.y() + primary.height() - f.maxY()),
                static_cast<int>(f.width()), static_cast<int>(f.height()));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath glass;
    glass.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    p.fillPath(glass, QColor(20, 20, 24, 215));
    QFont font = p.font();
    font.setPointSizeF(13);
    font.setWeight(QFont::DemiBold);
    p.setFont(font);
    const double textHeight = QFontMetricsF(font).height();
    double rowWidth = 0, side = 0;
    for (const auto& icon : content_.icons) {
      rowWidth += icon.side;
      side = std::max(side, icon.side);
    }
    if (!content_.icons.empty()) rowWidth += iconSpacing * static_cast<double>(content_.icons.size() - 1);
    const double block = side + (content_.icons.empty() ? 0 : textSpacing) + textHeight;
    double x = (width() - rowWidth) / 2;
    const double top = (height() - block) / 2;
    for (size_t i = 0; i < content_.icons.size(); ++i) {
      const auto& icon = content_.icons[i];
      if (!images_[i].isNull()) {
        p.setOpacity(icon.alpha);
        p.drawImage(QRectF(x, top + (side - icon.side) / 2, icon.side, icon.side), images_[i]);
      }
      x += icon.side + iconSpacing;
    }
    p.setOpacity(1);
    p.setPen(Qt::white);
    p.drawText(QRectF(0, top + block - textHeight, width(), textHeight), Qt::AlignCenter,
               QString::fromStdString(content_.text));
  }

 private:
  StackPanelContent content_;
  std::vector<QImage> images_;
};

class QtStackPanel final : public StackPanel {
 public:
  explicit QtStackPanel(const StackPanelContent& content) : widget_(new StackWidget(content)) { widget_->show(); }
  ~QtStackPanel() override { delete widget_.data(); }

  void fadeOut(double seconds, std::function<void()> done) override {
    if (!widget_) return;
    auto* animation = new QVariantAnimation(widget_);
    animation->setStartValue(widget_->windowOpacity());
    animation->setEndValue(0.0);
    animation->setDuration(static_cast<int>(seconds * 1000));
    QPointer<QWidget> widget = widget_.data();
    QObject::connect(animation, &QVariantAnimation::valueChanged, widget_, [widget](const QVariant& v) {
      if (widget) widget->setWindowOpacity(v.toDouble());
    });
    QObject::connect(animation, &QVariantAnimation::finished, widget_, [widget, done = std::move(done)] {
      if (widget && widget->isVisible() && done) done();
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
  }

  void orderOut() override {
    if (widget_) widget_->hide();
  }

 private:
  QPointer<StackWidget> widget_;
};

}  // namespace

std::unique_ptr<StackPanel> QtStackPanels::show(const StackPanelContent& content) {
  return std::make_unique<QtStackPanel>(content);
}

}  // namespace tilewick
