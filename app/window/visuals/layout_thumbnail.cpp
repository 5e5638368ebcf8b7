/*
 * Builds pictures of zones and keeps them in a map under a text key. A request works out the width
 * and the unit zones, turns them into the key and returns the stored image on a hit; on a miss it
 * wraps a drawing of those zones in a new image and stores that. Colours are looked up when the
 * drawing runs, not when the picture is cached.
 */
#include "app/window/visuals/layout_thumbnail.hpp"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <charconv>
#include <cmath>

#include "app/window/visuals/system_colors.hpp"
#include "app/window/visuals/zone_palette.hpp"
#include "core/geometry.hpp"

namespace tilewick {
namespace {

// A stroke reaches half its width beyond its path, here at most 0.6, so this inset keeps the
// outline inside the image.
constexpr double kOutlineInset = 0.75;
constexpr double kOutlineRadius = 2.5;
constexpr double kZoneInset = 0.55;
constexpr double kZoneRadius = 1.2;

// The shortest text that reads back as the same double; whole numbers keep a
// ".0" so that 1 and 1.0 cannot be told apart by the key's reader.
std::string shortestText(double value) {
  // The shortest form of a double takes at most 24 characters, so the buffer always suffices and
  // the error code can go unchecked.
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string text(buffer, result.ptr);
  // Text of digits and a minus sign alone is a whole number: "1" becomes "1.0", while "0.5" and
  // "1e+20" stay as they are.
  if (text.find_first_not_of("-0123456789") == std::string::npos) text += ".0";
  return text;
}

QRectF toQt(const quire::Rect& r) { return QRectF(r.minX(), r.minY(), r.width(), r.height()); }

void fillRounded(QPainter& painter, const quire::Rect& r, double radius, const QColor& color) {
  QPainterPath path;
  path.addRoundedRect(toQt(r), radius, radius);
  painter.fillPath(path, color);
}

void drawLayout(QPainter& painter, const QRectF& bounds, const std::vector<quire::Zone>& zones, bool isTemplate) {
  const quire::Rect outline =
      quire::Rect(bounds.x(), bounds.y(), bounds.width(), bounds.height()).insetBy(kOutlineInset, kOutlineInset);
  if (outline.isNull()) return;
  const double innerInset = isTemplate ? 1.6 : 1.4;
  const quire::Rect inner = outline.insetBy(innerInset, innerInset);

  QPainterPath outlinePath;
  outlinePath.addRoundedRect(toQt(outline), kOutlineRadius, kOutlineRadius);
  // A template counts by its alpha alone, so it gets no background tint and its zones are opaque
  // black.
  if (!isTemplate) painter.fillPath(outlinePath, withOpacity(systemColor(SystemColor::label), 0.08));
  QPen pen(isTemplate ? QColor(Qt::black) : systemColor(SystemColor::separator));
  pen.setWidthF(isTemplate ? 1.2 : 0.75);
  painter.strokePath(outlinePath, pen);

  if (inner.isNull()) return;
  for (const auto& zone : zones) {
    const quire::Rect& unit = zone.rect;
    // Unit rectangles have their origin at the top left, as the image does.
    const quire::Rect r = quire::Rect(inner.minX() + unit.minX() * inner.width(),
                                      inner.minY() + unit.minY() * inner.height(), unit.width() * inner.width(),
                                      unit.height() * inner.height())
                              .insetBy(kZoneInset, kZoneInset);
    if (r.isNull() || !r.isFinite()) continue;
    fillRounded(painter, r, kZoneRadius,
                isTemplate ? QColor(Qt::black) : withOpacity(zoneColor(zone.id), 0.85));
  }
}

}  // namespace

std::optional<std::string> layoutThumbnailKey(const std::vector<quire::Zone>& unitZones, double width,
                                              double height, bool isTemplate) {
  const auto w = quire::wholePoints(width);
  const auto h = quire::wholePoints(height);
  if (!w || !h) return std::nullopt;
  std::string key;
  for (std::size_t i = 0; i < unitZones.size(); ++i) {
    const auto& zone = unitZones[i];
    if (i > 0) key += ";";
    // The id belongs in the key because it picks the zone's colour: equal rectangles with other
    // ids make another picture.
    key += std::to_string(zone.id) + ":" + shortestText(zone.rect.minX()) + "," + shortestText(zone.rect.minY()) +
           "," + shortestText(zone.rect.width()) + "," + shortestText(zone.rect.height());
  }
  key += "|" + std::to_string(*w) + "x" + std::to_string(*h) + "|" + (isTemplate ? "true" : "false");
  return key;
}

double layoutThumbnailWidth(double aspect, double height, double maxWidth) {
  // At height 18 an aspect of 1.6 gives 28.8, while 0.3 gives 5.4 and is raised to 9. The maximum
  // is applied last and so wins even over that minimum.
  double width = aspect * height;
  if (width <= height / 2) width = height / 2;
  return std::min(maxWidth, width);
}

ImagePtr LayoutThumbnails::layoutThumbnail(const quire::Layout& layout, bool isTemplate, double aspect,
                                           double height, double maxWidth) {
  const double width = layoutThumbnailWidth(aspect, height, maxWidth);
  auto zones = layout.unitZones();
  const auto key = layoutThumbnailKey(zones, width, height, isTemplate);
  if (!key) return nullptr;
  if (const auto it = cache_.find(*key); it != cache_.end()) return it->second;

  // Counted before the capture below moves the zones away, as the description needs the number
  // afterwards.
  const std::size_t count = zones.size();
  auto image = std::make_shared<DrawnImage>(
      QSizeF(std::round(width), height),
      [zones = std::move(zones), isTemplate](QPainter& painter, const QRectF& bounds) {
        drawLayout(painter, bounds, zones, isTemplate);
      });
  image->setTemplate(isTemplate);
  image->setAccessibilityDescription(QString::fromStdString(layout.name) + QStringLiteral(", ") +
                                     QString::number(count) + QStringLiteral(" zones"));
  // The map shares ownership with the callers, so a picture stays available after they drop
  // theirs.
  cache_.emplace(*key, image);
  return image;
}

}  // namespace tilewick
