#pragma once
// The zone overlay of one display: every zone as a tinted rounded rectangle with
// its number badge and size, the highlight of the zones a dragged window would
// drop into, a dashed outline around a span and the icons of the windows already
// in each zone. All shapes are computed here, once, when the overlay is made; the
// window behind the port only draws them and is shown and hidden by its alpha.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "core/geometry.hpp"
#include "platform/overlay_window.hpp"

namespace tilewick {

using ZoneColorFn = std::function<Rgba(int64_t zoneIndex)>;

class OverlayPanel {
 public:
  // The level over ordinary windows that overlays use outside a drag.
  static constexpr int statusLevel = 25;

  // zoneRects: zone id → rectangle in screen coordinates. The window is given its
  // scene at once and ordered in, transparent.
  OverlayPanel(std::unique_ptr<OverlayWindow> panel, const std::map<int64_t, quire::Rect>& zoneRects,
               bool showZoneNumbers, const quire::Rect& displayFrame, double scale,
               const ZoneColorFn& zoneColor);
  OverlayPanel(const OverlayPanel&) = delete;
  OverlayPanel& operator=(const OverlayPanel&) = delete;

  // Draws exactly these zones highlighted, outlined when there are two or more;
  // nothing when the set is the one already drawn.
  void highlight(const std::set<int64_t>& zoneIds);
  // Replaces every icon strip; an empty map removes them all.
  void showOccupants(const std::map<int64_t, std::vector<ImageRef>>& icons);
  // Alpha 0 when visible.
  void hide();
  // Alpha 1. Ordering the window in is the caller's business.
  void showByAlpha();

  OverlayWindow& panel() { return *panel_; }
  bool isVisible() const { return isVisible_; }
  const std::set<int64_t>& highlighted() const { return highlighted_; }
  double scale() const { return scale_; }
  const std::map<int64_t, quire::Rect>& spanRects() const { return spanRects_; }
  // The window number the panel was last ordered below during a drag.
  std::optional<WindowNumber> belowWindow;

  // ---- the geometry, as pure functions ----
  // min(w, h) / 6, at least 44, at most 96.
  static double badgeDiameter(double width, double height);
  // min(w, h) / 9, at least 28, at most 44.
  static double iconSize(double width, double height);
  // A zone, its rectangle already in panel coordinates.
  static OverlayZone makeZoneLayers(int64_t zoneId, const quire::Rect& panelRect, bool showZoneNumbers,
                                    Rgba color);
  static OverlayZoneStyle zoneStyle(Rgba color, bool highlighted);
  // The outline around the zones of a set that have a rectangle; nothing for
  // fewer than two zones or when none of them has one.
  static std::optional<OverlaySpanOutline> spanOutline(const std::set<int64_t>& zoneIds,
                                                       const std::map<int64_t, quire::Rect>& spanRects);
  // The strip of icons of one zone of the given size and badge (relative to the
  // body); nothing without icons.
  static std::optional<OverlayIconStrip> iconStrip(int64_t zoneId, quire::Size zoneSize,
                                                   const quire::Rect& badge,
                                                   const std::vector<ImageRef>& icons);
  // The number a user sees for a zone id: the id plus one.
  static std::string zoneNumberText(int64_t zoneId);
  // "w × h" with both truncated to whole points.
  static std::string sizeText(double width, double height);

 private:
  struct ZoneLayers {
    Rgba color;
    quire::Rect frame;  // panel coordinates
    quire::Rect badge;  // relative to the body
  };

  std::unique_ptr<OverlayWindow> panel_;
  std::map<int64_t, ZoneLayers> zones_;
  std::set<int64_t> highlighted_;
  bool isVisible_ = false;
  double scale_ = 1;
  std::map<int64_t, quire::Rect> spanRects_;
};

}  // namespace tilewick
