#pragma once
// Draw panels as frameless full-screen Qt windows above everything. The panel
// that holds the keyboard grabs it, so Esc reaches it although the program is
// not active, and lets it go when the panel closes.
#include <memory>

#include "platform/draw_panel.hpp"

namespace tilewick {

class QtDrawPanels final : public DrawPanels {
 public:
  std::unique_ptr<DrawPanel> make(const quire::Rect& frame, ImageRef icon, DrawPanelEvents events) override;
  quire::Point pointerLocation() override;
  void pushCrosshair() override;
  void popCursor() override;
};

}  // namespace tilewick
