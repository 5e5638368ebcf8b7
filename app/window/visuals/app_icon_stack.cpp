/*
 * Shows a group of applications as a row of overlapping icons, either as one drawn image or as a
 * widget with child icon views and a "+N" label for those beyond its limit. Both forms drop
 * repeated ids first. In the widget, a new icon size or limit recreates the children and then
 * positions them, while a resize only positions them again.
 */
#include "app/window/visuals/app_icon_stack.hpp"

#include <QLabel>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "app/window/visuals/app_icon_cache.hpp"
#include "app/window/visuals/app_icon_view.hpp"
#include "app/window/visuals/system_colors.hpp"
#include "app/window/visuals/system_fonts.hpp"
#include "app/window/visuals/system_symbols.hpp"

namespace tilewick {
namespace {

constexpr std::size_t kStackImageIcons = 3;
constexpr double kStackImageStep = 0.55;   // of the size, between icon origins
constexpr double kViewOverlap = 0.3;       // of the size, shared by neighbours
constexpr double kOverflowPadding = 0.4;   // of the size, before the "+N"

}  // namespace

// Keeps the first occurrence of each id in its original order: "a", "b", "a" gives "a", "b". The
// set only answers whether an id was seen.
std::vector<std::string> uniqueAppIds(const std::vector<std::string>& ids) {
  std::vector<std::string> unique;
  std::unordered_set<std::string> seen;
  for (const auto& id : ids) {
    if (seen.insert(id).second) unique.push_back(id);
  }
  return unique;
}

ImagePtr appIconStackImage(AppIconCache& icons, const std::vector<std::string>& appIds, double size) {
  const auto ids = uniqueAppIds(appIds);
  std::vector<ImagePtr> found;
  // Only the first three are tried, even when some of them have no icon.
  for (std::size_t i = 0; i < ids.size() && i < kStackImageIcons; ++i) {
    if (auto icon = icons.appIcon(ids[i], size * 2)) found.push_back(std::move(icon));
  }
  // Also reached for a size of zero or less, since the cache then returns no icons. Returning here
  // keeps found.size() - 1 below from wrapping around on an empty list.
  if (found.empty()) return symbolImage("rectangle.3.group", 13, SymbolWeight::regular, std::nullopt);

  const double step = kStackImageStep * size;
  // Three icons at size 20 are 11 apart, so the image is 2 × 11 + 20 = 42 wide.
  const double width = static_cast<double>(found.size() - 1) * step + size;
  // The lambda holds its own copy of the icon pointers, so the icons live as long as the image
  // that draws them.
  return std::make_shared<DrawnImage>(QSizeF(width, size), [found, step, size](QPainter& painter, const QRectF&) {
    // Last first, so that the first icon lies on top.
    for (std::size_t i = found.size(); i-- > 0;) {
      found[i]->draw(painter, QRectF(static_cast<double>(i) * step, 0, size, size));
    }
  });
}

AppIconStack::AppIconStack(AppIconCache& icons, std::vector<std::string> appIds, double size, int limit,
                           QWidget* parent)
    : QWidget(parent), icons_(icons), appIds_(std::move(appIds)), size_(0), limit_(std::max(limit, 0)) {
  // Checks the size and builds the children for the first time, so icons_, appIds_ and limit_ must
  // already be set.
  setIconSize(size);
}

void AppIconStack::setIconSize(double size) {
  size_ = std::isfinite(size) && size > 0 ? size : 0;
  rebuild();
}

void AppIconStack::setLimit(int limit) {
  limit_ = std::max(limit, 0);
  rebuild();
}

QString AppIconStack::overflowText() const { return overflow_ != nullptr ? overflow_->text() : QString(); }

void AppIconStack::rebuild() {
  for (AppIconView* view : views_) delete view;
  views_.clear();
  delete overflow_;
  // Other methods test this pointer to learn whether there is a label, so it must not keep
  // pointing at the deleted one.
  overflow_ = nullptr;

  const auto ids = uniqueAppIds(appIds_);
  const std::size_t shown = std::min(ids.size(), static_cast<std::size_t>(limit_));
  // Created left to right, so each icon overlaps the one before it.
  for (std::size_t i = 0; i < shown; ++i) {
    auto* view = new AppIconView(icons_, ids[i], size_, this);
    // Qt leaves a child hidden when it is added to a parent that is already visible, so it has to
    // be shown explicitly.
    view->show();
    views_.push_back(view);
  }
  if (ids.size() > shown) {
    // Seven unique ids with a limit of 5 give "+2".
    overflow_ = new QLabel(QStringLiteral("+%1").arg(ids.size() - shown), this);
    QFont font = systemFont(TextStyle::caption2);
    font.setWeight(QFont::DemiBold);
    overflow_->setFont(font);
    QPalette palette = overflow_->palette();
    palette.setColor(QPalette::WindowText, systemColor(SystemColor::secondaryLabel));
    overflow_->setPalette(palette);
    overflow_->setContentsMargins(static_cast<int>(std::lround(kOverflowPadding * size_)), 0, 0, 0);
    overflow_->adjustSize();
    overflow_->show();
  }
  // Tells a surrounding layout that the size hint may have changed. place() is still called
  // directly, because no resize event comes when the widget keeps its size.
  updateGeometry();
  place();
}

double AppIconStack::contentWidth() const {
  const double overlap = kViewOverlap * size_;
  double width = 0;
  // Each view adds its width less the shared part. Without a label the last view shares nothing,
  // so its overlap is added back: three views 20 wide at size_ 20 give 3 × 14 + 6 = 48. With a
  // label, the label starts inside the last view's overlap and its left margin moves the text
  // clear.
  for (const AppIconView* view : views_) width += view->width() - overlap;
  if (overflow_ != nullptr) width += overflow_->sizeHint().width();
  else if (!views_.empty()) width += overlap;
  return std::max(width, 0.0);
}

QSize AppIconStack::sizeHint() const {
  int height = 0;
  for (const AppIconView* view : views_) height = std::max(height, view->height());
  if (overflow_ != nullptr) height = std::max(height, overflow_->sizeHint().height());
  return {static_cast<int>(std::ceil(contentWidth())), height};
}

void AppIconStack::resizeEvent(QResizeEvent*) { place(); }

void AppIconStack::place() {
  // A centred row whose neighbours share 0.3 × size.
  const double overlap = kViewOverlap * size_;
  // This is negative when the row is wider than the widget, so the row then sticks out equally on
  // both sides.
  double x = (width() - contentWidth()) / 2;
  for (AppIconView* view : views_) {
    view->move(static_cast<int>(std::lround(x)), (height() - view->height()) / 2);
    x += view->width() - overlap;
  }
  if (overflow_ != nullptr) {
    const QSize hint = overflow_->sizeHint();
    overflow_->setGeometry(static_cast<int>(std::lround(x)), (height() - hint.height()) / 2, hint.width(),
                           hint.height());
  }
}

}  // namespace tilewick
