#pragma once
// The panel that shows a zone's stack of windows after a cycle: the zone, how
// many windows share it and their icons in the new order. One panel at most; it
// fades out by itself 1.3 s after it appeared unless a newer one took over.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/geometry.hpp"
#include "platform/displays.hpp"
#include "platform/execution.hpp"
#include "platform/pointer_state.hpp"
#include "platform/stack_panel.hpp"

namespace tilewick {

class StackHUD {
 public:
  static constexpr size_t maxIcons = 8;
  static constexpr double iconSize = 56;
  static constexpr double visibleSeconds = 1.3;
  static constexpr double fadeSeconds = 0.25;

  StackHUD(StackPanels& panels, Displays& displays, PointerState& pointer, Scheduler& scheduler);
  ~StackHUD();
  StackHUD(const StackHUD&) = delete;
  StackHUD& operator=(const StackHUD&) = delete;

  // `rect` in screen coordinates; without one the panel is centred on the
  // screen under the pointer.
  void show(const std::string& text, const std::vector<ImageRef>& icons, const std::optional<quire::Rect>& rect);

  // What `show` hands the panel, without showing it.
  StackPanelContent content(const std::string& text, const std::vector<ImageRef>& icons,
                            const std::optional<quire::Rect>& rect);
  static StackPanelIcon iconView(size_t index, ImageRef image, double size = iconSize);

  std::unique_ptr<StackPanel> panel;  // the one shown last, kept after it faded
  int64_t token = 0;

 private:
  void hideLater(int64_t shownToken);

  StackPanels& panels_;
  Displays& displays_;
  PointerState& pointer_;
  Scheduler& scheduler_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace tilewick
