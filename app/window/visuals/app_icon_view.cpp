/*
 * Paints one application's icon in a fixed square widget. The image is fetched from the shared
 * cache at each paint, so a size change needs no more than a new fixed size and a repaint. An id
 * without an icon gets a smaller, centred symbol instead.
 */
#include "app/window/visuals/app_icon_view.hpp"

#include <QPainter>
#include <cmath>

#include "app/window/visuals/app_icon_cache.hpp"
#include "app/window/visuals/system_colors.hpp"
#include "app/window/visuals/system_symbols.hpp"

namespace tilewick {

AppIconView::AppIconView(AppIconCache& icons, std::string appId, double size, QWidget* parent)
    : QWidget(parent), icons_(icons), appId_(std::move(appId)), size_(0) {
  setIconSize(size);
}

void AppIconView::setIconSize(double size) {
  // NaN, infinite and negative sizes become 0, which makes the widget 0 × 0 and lets paintEvent
  // return at once.
  size_ = std::isfinite(size) && size > 0 ? size : 0;
  setFixedSize(sizeHint());
  update();
}

QSize AppIconView::sizeHint() const {
  // Rounded up so that a fractional size is not clipped: 20.5 gives a widget of 21, while the icon
  // is still painted 20.5 wide.
  const int side = static_cast<int>(std::ceil(size_));
  return {side, side};
}

void AppIconView::paintEvent(QPaintEvent*) {
  if (size_ <= 0) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  const QRectF square(0, 0, size_, size_);
  // Twice the size, so that the icon stays sharp on HiDPI screens.
  if (const ImagePtr icon = icons_.appIcon(appId_, size_ * 2)) {
    icon->draw(painter, square);
    return;
  }
  if (const ImagePtr placeholder = symbolImage("app.dashed", size_ * 0.7, SymbolWeight::regular,
                                               systemColor(SystemColor::secondaryLabel))) {
    const QSizeF s = placeholder->size();
    placeholder->draw(painter, QRectF(square.center() - QPointF(s.width() / 2, s.height() / 2), s));
  }
}

}  // namespace tilewick
