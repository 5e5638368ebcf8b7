#pragma once
// Stack panels as small frameless Qt windows over everything: click-through,
// never activating the program, faded out through the window opacity.
#include <memory>

#include "platform/stack_panel.hpp"

namespace tilewick {

class QtStackPanels final : public StackPanels {
 public:
  std::unique_ptr<StackPanel> show(const StackPanelContent& content) override;
};

}  // namespace tilewick
