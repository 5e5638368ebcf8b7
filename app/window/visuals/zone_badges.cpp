/*
 * Draws each zone as a filled circle with its one-based number in white. ZoneBadge works out its
 * text and size once, in the constructor, and paints from them. ZoneBadges sorts a copy of the ids
 * and centres a badge for each between two stretches, duplicates included, while zones() still
 * gives the order passed in.
 */
#include "app/window/visuals/zone_badges.hpp"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <limits>

#include "app/window/visuals/system_fonts.hpp"
#include "app/window/visuals/zone_palette.hpp"

namespace tilewick {
namespace {

constexpr qreal kMinimumSide = 18;

QFont badgeFont() {
  QFont font = systemFont(TextStyle::caption);
  font.setBold(true);
  return font;
}

// The number shown to the user; the largest id must not overflow.
QString oneBased(std::int64_t zone) {
  if (zone == std::numeric_limits<std::int64_t>::max()) return QStringLiteral("9223372036854775808");
  return QString::number(zone + 1);
}

}  // namespace

ZoneBadge::ZoneBadge(std::int64_t zone, QWidget* parent)
    : QWidget(parent), zone_(zone), text_(oneBased(zone)) {
  setFont(badgeFont());
  setAccessibleName(QStringLiteral("zone ") + text_);
  // sizeHint() measures the text in the widget's font, so the badge font has to be set before
  // this.
  setFixedSize(sizeHint());
}

QSize ZoneBadge::sizeHint() const {
  const QFontMetricsF metrics(font());
  const qreal width = std::max(kMinimumSide, metrics.horizontalAdvance(text_) + 6);
  const qreal height = std::max(kMinimumSide, metrics.height() + 2);
  // The larger measure serves for both sides, so the ellipse is a circle. A text 20.3 wide needs
  // 26.3 and gives 27 by 27 if the height is less.
  const auto side = static_cast<int>(std::ceil(std::max(width, height)));
  return {side, side};
}

void ZoneBadge::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(zoneColor(zone_));
  painter.drawEllipse(QRectF(rect()));
  painter.setPen(Qt::white);
  painter.drawText(rect(), Qt::AlignCenter, text_);
}

ZoneBadges::ZoneBadges(std::vector<std::int64_t> zones, QWidget* parent)
    : QWidget(parent), zones_(std::move(zones)) {
  std::vector<std::int64_t> sorted = zones_;
  std::sort(sorted.begin(), sorted.end());
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(3);
  row->addStretch(1);
  for (const std::int64_t zone : sorted) {
    auto* badge = new ZoneBadge(zone, this);
    badges_.append(badge);
    row->addWidget(badge, 0, Qt::AlignVCenter);
  }
  row->addStretch(1);
}

}  // namespace tilewick
