/*
 * Scales the union of the display frames to fit the maximum size, maps displays and windows into
 * that picture and returns an image whose drawing runs later. Rectangles and icons are settled up
 * front and copied into the drawing, which therefore needs neither the arguments nor the cache
 * afterwards; colours are looked up at each draw. Coordinates keep y up until the drawing flips
 * them.
 */
#include "app/window/visuals/arrangement_thumbnail.hpp"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "app/window/visuals/app_icon_cache.hpp"
#include "app/window/visuals/scalar_sum.hpp"
#include "app/window/visuals/system_colors.hpp"
#include "app/window/visuals/zone_palette.hpp"
#include "core/window_matcher.hpp"

namespace tilewick {
namespace {

constexpr double kLargestIconBase = 13;
constexpr double kIconShare = 0.85;
constexpr double kSmallestIcon = 7;

struct Window {
  quire::Rect rect;  // in the picture, y up
  std::int64_t colorIndex;
  ImagePtr icon;
};

// A rectangle of the picture (y up, as screen coordinates) in Qt's y-down terms.
QRectF flipped(const quire::Rect& r, double imageHeight) {
  // The top edge in Qt's terms is the height less the upper edge: in a picture 90 high, a
  // rectangle from y = 10 to 40 starts at 90 - 40 = 50 and ends at 80.
  return QRectF(r.minX(), imageHeight - r.maxY(), r.width(), r.height());
}

void drawRounded(QPainter& painter, const QRectF& r, double radius, const QColor& fill, const QColor& stroke,
                 double lineWidth) {
  QPainterPath path;
  path.addRoundedRect(r, radius, radius);
  painter.fillPath(path, fill);
  QPen pen(stroke);
  pen.setWidthF(lineWidth);
  painter.strokePath(path, pen);
}

}  // namespace

std::optional<double> arrangementIconSide(double width, double height) {
  // A 10 × 30 window gives 10 × 0.85 = 8.5 and a 100 × 50 one 13 × 0.85 = 11.05; an 8 × 20 one
  // gives 6.8 and gets no icon.
  const double side = std::min({width, height, kLargestIconBase}) * kIconShare;
  if (!(side >= kSmallestIcon)) return std::nullopt;
  return side;
}

ImagePtr arrangementThumbnail(const quire::Arrangement& arrangement, const std::vector<quire::ScreenInfo>& screens,
                              double maxHeight, double maxWidth, AppIconCache& icons) {
  quire::Rect bounds = quire::Rect::null();
  for (const auto& screen : screens) bounds = bounds.unionWith(screen.frame);
  // Without displays this area keeps the scale defined; no entry finds its display then, so the
  // picture stays blank.
  if (screens.empty()) bounds = quire::Rect(0, 0, 160, 90);
  if (bounds.isNull() || !bounds.isFinite() || std::isnan(maxHeight) || std::isnan(maxWidth)) return nullptr;
  // The smaller ratio keeps the picture within both limits: 1920 × 1080 in at most 100 × 40 gives
  // min(0.052, 0.037), a picture of about 71 × 40.
  const double scale = std::min(maxWidth / bounds.width(), maxHeight / bounds.height());
  // Displays without any area or a maximum size that is no size leave nothing to draw.
  if (!std::isfinite(scale) || !(scale > 0)) return nullptr;

  // Subtracting the corner of the bounds brings displays with negative coordinates into the
  // picture. The inset comes after scaling, so it is in picture units whatever the scale.
  const auto inPicture = [&](const quire::Rect& frame, double inset) {
    return quire::Rect((frame.minX() - bounds.minX()) * scale, (frame.minY() - bounds.minY()) * scale,
                       frame.width() * scale, frame.height() * scale)
        .insetBy(inset, inset);
  };
  std::vector<quire::Rect> outlines;
  for (const auto& screen : screens) outlines.push_back(inPicture(screen.frame, 0.5));

  std::vector<Window> windows;
  for (const auto& item : arrangement.entries) {
    const auto& entry = item.entry;
    const auto screen = std::find_if(screens.begin(), screens.end(),
                                     [&](const quire::ScreenInfo& s) { return s.key == entry.displayKey; });
    // The entry's rectangle is relative to its display's visible frame, so without that display it
    // has no place in the picture.
    if (screen == screens.end()) continue;
    const quire::Rect frame = quire::WindowMatcher::absoluteRect(entry.rect, screen->visibleFrame);
    // The colour index depends on the app id alone, so windows of one application match. The icon
    // is fetched at 32, well above the largest side it is drawn at, 11.05.
    windows.push_back({inPicture(frame, 0.6), zonePaletteIndex(scalarSum(entry.appId)),
                       icons.appIcon(entry.appId, 32)});
  }

  const QSizeF size(std::round(bounds.width() * scale), std::round(bounds.height() * scale));
  auto image = std::make_shared<DrawnImage>(size, [outlines, windows](QPainter& painter, const QRectF& area) {
    const double h = area.height();
    for (const auto& outline : outlines) {
      if (outline.isNull()) continue;
      drawRounded(painter, flipped(outline, h), 2, withOpacity(systemColor(SystemColor::label), 0.07),
                  systemColor(SystemColor::separator), 0.75);
    }
    // In entry order: later windows lie over earlier ones.
    for (const auto& window : windows) {
      if (window.rect.isNull() || !window.rect.isFinite()) continue;
      const QRectF r = flipped(window.rect, h);
      const QColor color = zoneColor(window.colorIndex);
      drawRounded(painter, r, 1.2, withOpacity(color, 0.32), withOpacity(color, 0.9), 0.6);
      const auto side = arrangementIconSide(r.width(), r.height());
      if (side && window.icon) {
        window.icon->draw(painter, QRectF(r.center() - QPointF(*side / 2, *side / 2), QSizeF(*side, *side)));
      }
    }
  });
  image->setAccessibilityDescription(QString::number(arrangement.entries.size()) + QStringLiteral(" windows"));
  return image;
}

}  // namespace tilewick
