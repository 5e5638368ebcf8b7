#pragma once
// Draw panels: one full-screen panel per display on which the user drags out the
// rectangle a window goes to. The draw overlay keeps the state and every shape;
// a panel draws what it is given and reports the mouse and the keys.
//
// Geometry is in panel coordinates: origin at the bottom-left corner of the
// display, y growing upwards.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/geometry.hpp"
#include "platform/overlay_window.hpp"

namespace tilewick {

// A zone's rounded, dashed outline (radius 14, line 1.5, dashes 6 on 6 off).
struct DrawZoneOutline {
  quire::Rect rect;
  Rgba color;
  friend bool operator==(const DrawZoneOutline&, const DrawZoneOutline&) = default;
};

// A capsule of white semibold text on dark glass, centred on `center`; the
// panel's icon sits before the text when `withIcon` is set.
struct DrawLabel {
  std::string text;
  quire::Point center;
  bool withIcon = false;
  friend bool operator==(const DrawLabel&, const DrawLabel&) = default;
};

struct DrawScene {
  Rgba dim;                              // fills the whole panel first
  std::vector<DrawZoneOutline> zones;
  std::optional<quire::Rect> rectangle;  // filled and stroked in the accent colour
  DrawLabel label;
  friend bool operator==(const DrawScene&, const DrawScene&) = default;
};

// What a panel reports, on the main thread, in panel coordinates.
struct DrawPanelEvents {
  std::function<void(quire::Point)> mouseDown;
  std::function<void(quire::Point)> mouseDragged;
  std::function<void(quire::Point)> mouseUp;
  std::function<void()> rightMouseDown;
  std::function<void(int keyCode)> keyDown;  // virtual key code of the binding tables
};

class DrawPanel {
 public:
  virtual ~DrawPanel() = default;
  virtual void setScene(const DrawScene& scene) = 0;
  // The panel receives the keyboard from now on.
  virtual void takeKeyboard() = 0;
  // Orders the panel out and gives the keyboard back; it reports nothing after this.
  virtual void close() = 0;
};

class DrawPanels {  // main thread
 public:
  virtual ~DrawPanels() = default;
  // A panel covering `frame` (screen coordinates), in front of everything,
  // without activating the program. A handler may close and destroy the panel
  // that reports to it.
  virtual std::unique_ptr<DrawPanel> make(const quire::Rect& frame, ImageRef icon, DrawPanelEvents events) = 0;
  // The pointer in screen coordinates.
  virtual quire::Point pointerLocation() = 0;
  virtual void pushCrosshair() = 0;
  virtual void popCursor() = 0;
};

}  // namespace tilewick
