#pragma once
#include "platform/beeper.hpp"

namespace tilewick {

// The desktop's bell, through Qt.
class QtBeeper final : public Beeper {
 public:
  void beep() override;
};

}  // namespace tilewick
