#pragma once
// The small heads-up panel that shows a stack of windows in one zone: icons in
// a row above one line of text, on dark glass with rounded corners, over every
// window and never taking the keyboard or the mouse. The stack HUD computes the
// sizes and the place; the panel draws what it is given.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/geometry.hpp"
#include "platform/overlay_window.hpp"

namespace tilewick {

struct StackPanelIcon {
  ImageRef image;
  double side = 56;  // points; the image is scaled proportionally into it
  double alpha = 1;
  friend bool operator==(const StackPanelIcon&, const StackPanelIcon&) = default;
};

struct StackPanelContent {
  quire::Rect frame;  // screen coordinates (bottom-left origin)
  std::string text;   // system font, 13 pt, semibold
  std::vector<StackPanelIcon> icons;  // one row, spacing 12, above the text (spacing 10)
  friend bool operator==(const StackPanelContent&, const StackPanelContent&) = default;
};

class StackPanel {
 public:
  virtual ~StackPanel() = default;
  // Fades the alpha to 0 over the given time, then calls `done` on the main thread
  // (not when the panel was ordered out or destroyed meanwhile).
  virtual void fadeOut(double seconds, std::function<void()> done) = 0;
  virtual void orderOut() = 0;
};

class StackPanels {  // main thread
 public:
  virtual ~StackPanels() = default;
  // Makes the panel and shows it at alpha 1 in front of everything, without
  // activating the program.
  virtual std::unique_ptr<StackPanel> show(const StackPanelContent& content) = 0;
};

}  // namespace tilewick
