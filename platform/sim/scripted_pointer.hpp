#pragma once
// The pointer as a test scripts it.
#include "platform/pointer_state.hpp"

namespace tilewick {

class ScriptedPointer final : public PointerState {
 public:
  quire::Point location() override { return at; }
  bool anyButtonPressed() override { return pressed; }
  quire::Point at;
  bool pressed = false;
};

}  // namespace tilewick
