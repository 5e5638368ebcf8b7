#pragma once
// The pointer and its buttons from the X server, in screen coordinates.
#include <memory>

#include "platform/pointer_state.hpp"

namespace tilewick {

namespace x11 {
class Connection;
}

class X11PointerState final : public PointerState {
 public:
  X11PointerState();
  ~X11PointerState() override;
  quire::Point location() override;
  bool anyButtonPressed() override;

 private:
  std::unique_ptr<x11::Connection> connection_;
};

}  // namespace tilewick
