#pragma once
// The pointer anywhere on the X display: its place through Qt, its buttons
// from the server (Qt only knows the buttons over its own windows).
#include "platform/pointer_state.hpp"

using Display = struct _XDisplay;

namespace tilewick {

class X11PointerState final : public PointerState {
 public:
  X11PointerState();
  ~X11PointerState() override;
  X11PointerState(const X11PointerState&) = delete;
  X11PointerState& operator=(const X11PointerState&) = delete;

  quire::Point location() override;
  bool anyButtonPressed() override;

 private:
  Display* display_ = nullptr;
};

}  // namespace tilewick
