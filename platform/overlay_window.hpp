#pragma once
// The window that draws the zone overlay of one display. The overlay component
// computes every shape once, when the screen model is rebuilt; the window only
// keeps what it is given, draws it and changes single properties afterwards, so
// a highlight change is a few property sets and one repaint of what changed.
//
// Geometry is in panel coordinates: origin at the bottom-left corner of the
// display, y growing upwards. Sub-shapes (badge, labels, icon strips) are given
// relative to the zone body that holds them, in the same orientation.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/geometry.hpp"
#include "platform/ids.hpp"

namespace tilewick {

struct Rgba {
  double red = 0;
  double green = 0;
  double blue = 0;
  double alpha = 1;

  Rgba withAlpha(double a) const { return {red, green, blue, a}; }
  friend bool operator==(const Rgba&, const Rgba&) = default;
};

// A decoded image in plain memory: width × height pixels, row by row from the
// top, each 0xAARRGGBB (not premultiplied).
struct RasterImage {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
};
using ImageRef = std::shared_ptr<const RasterImage>;

// How a zone body and its badge look right now; the only part a highlight changes.
struct OverlayZoneStyle {
  Rgba background;
  Rgba border;
  double borderWidth = 2;
  double shadowOpacity = 0;
  double badgeBorderWidth = 0;
  friend bool operator==(const OverlayZoneStyle&, const OverlayZoneStyle&) = default;
};

struct OverlayText {
  std::string text;
  quire::Rect frame;  // relative to the layer holding it
  double fontSize = 13;
  bool bold = false;
  bool monospacedDigits = false;
  Rgba color;
  friend bool operator==(const OverlayText&, const OverlayText&) = default;
};

struct OverlayZone {
  int64_t id = 0;
  quire::Rect frame;  // panel coordinates
  Rgba color;         // the zone's palette colour
  double cornerRadius = 16;
  double shadowRadius = 22;
  quire::Rect badge;  // relative to the body; drawn only when `badgeShown`
  bool badgeShown = false;
  std::optional<OverlayText> number;     // inside the badge
  std::optional<OverlayText> sizeLabel;  // inside the body
  OverlayZoneStyle style;
  // Every style a highlight may give the zone, so that each can be drawn ahead.
  std::vector<OverlayZoneStyle> styles;
};

struct OverlayScene {
  quire::Rect displayFrame;  // screen coordinates; the panel covers it
  Rgba dim;                  // the background of the whole panel
  double scale = 1;          // backing scale factor for text and images
  std::vector<OverlayZone> zones;
};

// The dashed outline around a span of zones.
struct OverlaySpanOutline {
  quire::Rect rect;  // panel coordinates
  double cornerRadius = 20;
  friend bool operator==(const OverlaySpanOutline&, const OverlaySpanOutline&) = default;
};

// The application icons shown in one zone.
struct OverlayIconStrip {
  int64_t zoneId = 0;
  quire::Rect frame;  // relative to the zone body
  double iconSize = 0;
  double step = 0;             // horizontal distance between icons (they overlap)
  std::vector<ImageRef> icons;  // the shown ones, the first lies on top
  std::optional<OverlayText> extra;  // "+n" for the icons not shown, relative to the strip
};

class OverlayWindow {
 public:
  virtual ~OverlayWindow() = default;

  // Everything drawn; called once right after the window is made.
  virtual void setScene(const OverlayScene& scene) = 0;
  // Several property changes that appear together, without animation.
  virtual void beginChanges() = 0;
  virtual void commitChanges() = 0;
  virtual void setZoneStyle(int64_t zoneId, const OverlayZoneStyle& style) = 0;
  virtual void setSpanOutline(const std::optional<OverlaySpanOutline>& outline) = 0;
  virtual void setIconStrips(const std::vector<OverlayIconStrip>& strips) = 0;

  // 0 hides the window's content, 1 shows it.
  virtual void setAlpha(double alpha) = 0;
  // 25 over ordinary windows (the status level), 0 among them.
  virtual void setLevel(int level) = 0;
  virtual int level() const = 0;
  virtual void orderFront() = 0;
  virtual void orderBelow(WindowNumber window) = 0;
  // Whether the window is ordered in (mapped) at all, whatever its alpha.
  virtual bool isOnScreen() const = 0;
  virtual void close() = 0;
};

class OverlayWindows {
 public:
  virtual ~OverlayWindows() = default;
  virtual std::unique_ptr<OverlayWindow> make() = 0;
  // Backing scale factor of the display at this position of the system's screen
  // list; nothing when the list has no such entry.
  virtual std::optional<double> backingScale(std::size_t screenIndex) = 0;
};

}  // namespace tilewick
