#pragma once
// Where the pointer is and whether a mouse button is held, anywhere on screen.
// Main thread.
#include "core/geometry.hpp"

namespace tilewick {

class PointerState {
 public:
  virtual ~PointerState() = default;
  // Screen coordinates (bottom-left origin of the primary display).
  virtual quire::Point location() = 0;
  virtual bool anyButtonPressed() = 0;
};

}  // namespace tilewick
