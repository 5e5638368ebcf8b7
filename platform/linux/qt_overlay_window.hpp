#pragma once
// Zone overlay windows on X11, drawn with Qt: frameless, override-redirect,
// click-through (an empty input shape) and translucent. While a compositing
// manager runs they stay mapped and are shown by their opacity; without one they
// are mapped and unmapped and draw only outlines, shaped to what they draw.
// They switch the moment a compositor starts or stops. Needs a QApplication on
// the xcb platform.
#include "platform/overlay_window.hpp"

namespace tilewick {

class QtOverlayWindows final : public OverlayWindows {
 public:
  std::unique_ptr<OverlayWindow> make() override;
  std::optional<double> backingScale(std::size_t screenIndex) override;
};

// Whether a compositing manager owns _NET_WM_CM_S<n> of the default screen.
bool compositingManagerRunning();

}  // namespace tilewick
