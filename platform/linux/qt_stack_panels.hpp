#pragma once
// The stack panel as a frameless, click-through Qt window on dark glass.
#include "platform/stack_panel.hpp"

namespace tilewick {

class QtStackPanels final : public StackPanels {
 public:
  std::unique_ptr<StackPanel> show(const StackPanelContent& content) override;
};

}  // namespace tilewick
