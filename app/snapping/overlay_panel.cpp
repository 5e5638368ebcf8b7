/*
 * Turns zone rectangles into the shapes of one display's overlay and drives the window that draws
 * them. The constructor moves the usable zones into panel coordinates, sends the finished scene
 * and keeps the colour, frame and badge that later calls need. From then on highlight changes
 * styles and the span outline, showOccupants replaces the icon strips, and hiding and showing
 * touch only the alpha. Badges, size labels and strips are placed relative to their own zone, with
 * y growing upwards.
 */
#include "app/snapping/overlay_panel.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace tilewick {

namespace {

const Rgba white{1, 1, 1, 1};

}  // namespace

std::string OverlayPanel::zoneNumberText(int64_t zoneId) {
  // Ids come from the user's canvas layouts: the largest one must not overflow.
  if (zoneId == std::numeric_limits<int64_t>::max()) return "9223372036854775808";
  return std::to_string(zoneId + 1);
}

// A 600 by 480 zone gives 480 / 6 = 80, while a shorter side of 150 gives 25 and is raised to 44.
double OverlayPanel::badgeDiameter(double width, double height) {
  return std::min(std::max(std::min(width, height) / 6, 44.0), 96.0);
}

double OverlayPanel::iconSize(double width, double height) {
  return std::min(std::max(std::min(width, height) / 9, 28.0), 44.0);
}

std::string OverlayPanel::sizeText(double width, double height) {
  return quire::wholePointsText(width) + " \u00D7 " + quire::wholePointsText(height);
}

// The values are positional, so they must follow the field order of OverlayZoneStyle.
OverlayZoneStyle OverlayPanel::zoneStyle(Rgba color, bool highlighted) {
  if (highlighted) return {color.withAlpha(0.38), color.withAlpha(1), 4, 0.7, 3};
  return {color.withAlpha(0.16), color.withAlpha(0.75), 2, 0, 0};
}

OverlayZone OverlayPanel::makeZoneLayers(int64_t zoneId, const quire::Rect& panelRect,
                                         bool showZoneNumbers, Rgba color) {
  const double w = panelRect.width();
  const double h = panelRect.height();
  const double d = badgeDiameter(w, h);

  OverlayZone zone;
  zone.id = zoneId;
  zone.frame = panelRect;
  zone.color = color;
  zone.style = zoneStyle(color, false);
  // Both looks are prepared with the scene; the zone starts in the plain one.
  zone.styles = {zone.style, zoneStyle(color, true)};
  // 12 points above the zone's centre.
  zone.badge = quire::Rect((w - d) / 2, (h - d) / 2 + 12, d, d);
  zone.badgeShown = showZoneNumbers;
  if (showZoneNumbers) {
    zone.number = OverlayText{zoneNumberText(zoneId),
                              quire::Rect(0, (d - 0.62 * d) / 2 - 0.02 * d, d, 0.62 * d),
                              d / 2, true, false, white};
    // The label is 18 high and starts 26 below the badge, which leaves a gap of 8. In a 600 by 480
    // zone the badge starts at y 212 and the label covers 186 to 204.
    zone.sizeLabel = OverlayText{sizeText(w, h), quire::Rect(0, zone.badge.minY() - 26, w, 18), 13,
                                 true, true, white.withAlpha(0.92)};
  }
  return zone;
}

std::optional<OverlaySpanOutline> OverlayPanel::spanOutline(
    const std::set<int64_t>& zoneIds, const std::map<int64_t, quire::Rect>& spanRects) {
  if (zoneIds.size() < 2) return std::nullopt;
  // Ids without a rectangle leave u as it is, so it is still null at the end when none was found.
  // Two ids of which one is known still give an outline.
  quire::Rect u = quire::Rect::null();
  for (int64_t id : zoneIds) {
    auto it = spanRects.find(id);
    if (it != spanRects.end()) u = u.unionWith(it->second);
  }
  if (u.isNull()) return std::nullopt;
  // A negative inset enlarges: the outline runs 5 points outside the zones on each side.
  return OverlaySpanOutline{u.insetBy(-5, -5), 20};
}

std::optional<OverlayIconStrip> OverlayPanel::iconStrip(int64_t zoneId, quire::Size zoneSize,
                                                        const quire::Rect& badge,
                                                        const std::vector<ImageRef>& icons) {
  // This also keeps k at 1 or more, since k - 1 below is unsigned and would wrap round at zero.
  if (icons.empty()) return std::nullopt;
  const double w = zoneSize.width;
  const double s = iconSize(w, zoneSize.height);
  const double step = 0.62 * s;
  const size_t n = icons.size();
  const size_t k = std::min<size_t>(n, 4);
  const size_t e = n - k;
  // Icons overlap, as each step is 0.62 of an icon. Six icons in a 360 by 360 zone have size 40,
  // so four are drawn and the width is 3 * 24.8 + 40 + 36 = 150.4, the last 36 being room for
  // "+2".
  const double stripWidth = static_cast<double>(k - 1) * step + s + (e > 0 ? 0.9 * s : 0);

  OverlayIconStrip strip;
  strip.zoneId = zoneId;
  // The strip's top lies 46 below the badge and so clears the size label. In a low zone the floor
  // of 10 wins, and the strip may then cover the label.
  strip.frame = quire::Rect((w - stripWidth) / 2, std::max(badge.minY() - 34 - s - 12, 10.0),
                            stripWidth, s);
  strip.iconSize = s;
  strip.step = step;
  strip.icons.assign(icons.begin(), icons.begin() + static_cast<std::ptrdiff_t>(k));
  if (e > 0) {
    strip.extra = OverlayText{"+" + std::to_string(e),
                              quire::Rect(static_cast<double>(k - 1) * step + s + 4, 0.25 * s,
                                          0.8 * s, 0.55 * s),
                              0.4 * s, true, false, white};
  }
  return strip;
}

OverlayPanel::OverlayPanel(std::unique_ptr<OverlayWindow> panel,
                           const std::map<int64_t, quire::Rect>& zoneRects, bool showZoneNumbers,
                           const quire::Rect& displayFrame, double scale,
                           const ZoneColorFn& zoneColor)
    : panel_(std::move(panel)), scale_(scale) {
  OverlayScene scene;
  scene.displayFrame = displayFrame;
  scene.dim = Rgba{0, 0, 0, 0.14};
  scene.scale = scale;
  for (const auto& [id, rect] : zoneRects) {
    if (rect.isNull()) continue;  // a zone the layout's gap leaves no room for
    const quire::Rect panelRect = rect.offsetBy(-displayFrame.minX(), -displayFrame.minY());
    const Rgba color = zoneColor ? zoneColor(id) : Rgba{};
    OverlayZone zone = makeZoneLayers(id, panelRect, showZoneNumbers, color);
    zones_[id] = ZoneLayers{color, panelRect, zone.badge};
    spanRects_[id] = panelRect;
    scene.zones.push_back(std::move(zone));
  }
  panel_->setScene(scene);
  panel_->setLevel(statusLevel);
  // Transparent before it is ordered in, so the zones do not flash up; this agrees with isVisible_
  // starting as false.
  panel_->setAlpha(0);
  panel_->orderFront();
}

void OverlayPanel::highlight(const std::set<int64_t>& zoneIds) {
  if (zoneIds == highlighted_) return;
  panel_->beginChanges();
  for (const auto& [id, layers] : zones_) {
    const bool now = zoneIds.count(id) > 0;
    const bool before = highlighted_.count(id) > 0;
    // From an empty set every zone is styled anew; later only the zones that changed are. Going
    // from {1} to {1, 2} touches zone 2 alone.
    if (now != before || highlighted_.empty()) panel_->setZoneStyle(id, zoneStyle(layers.color, now));
  }
  panel_->setSpanOutline(spanOutline(zoneIds, spanRects_));
  panel_->commitChanges();
  highlighted_ = zoneIds;
}

void OverlayPanel::showOccupants(const std::map<int64_t, std::vector<ImageRef>>& icons) {
  std::vector<OverlayIconStrip> strips;
  for (const auto& [id, list] : icons) {
    auto zone = zones_.find(id);
    // Icons for a zone that was left out of the scene are dropped.
    if (zone == zones_.end()) continue;
    const quire::Rect& f = zone->second.frame;
    auto strip = iconStrip(id, quire::Size{f.width(), f.height()}, zone->second.badge, list);
    if (strip) strips.push_back(std::move(*strip));
  }
  panel_->beginChanges();
  panel_->setIconStrips(strips);
  panel_->commitChanges();
}

void OverlayPanel::hide() {
  if (!isVisible_) return;
  // The window stays ordered in and keeps its highlight, so whoever shows it again must set the
  // highlight first.
  panel_->setAlpha(0);
  isVisible_ = false;
}

void OverlayPanel::showByAlpha() {
  panel_->setAlpha(1);
  isVisible_ = true;
}

}  // namespace tilewick
