/*
 * Sizes a panel by its number of icons, centres it on a rectangle or a display, and shows it in
 * place of the one before. Each call of show raises `token`, and the two later steps, hideLater
 * and the end of the fade, carry the value they started with, so they leave a newer panel alone.
 * Both also test a weak pointer to `alive_`, because a timer or a fade can end after the object
 * has gone.
 */
#include "app/services/stack_hud.hpp"

#include <algorithm>

namespace tilewick {

namespace {
constexpr double kMinWidth = 220;
constexpr double kIconStep = 68;
constexpr double kWidthPadding = 36;
constexpr double kHeightWithIcons = 124;
constexpr double kHeightTextOnly = 64;
constexpr double kSmallIconScale = 0.8;
constexpr double kSmallIconAlpha = 0.7;
}  // namespace

StackHUD::StackHUD(StackPanels& panels, Displays& displays, PointerState& pointer, Scheduler& scheduler)
    : panels_(panels), displays_(displays), pointer_(pointer), scheduler_(scheduler) {}

StackHUD::~StackHUD() = default;

StackPanelIcon StackHUD::iconView(size_t index, ImageRef image, double size) {
  if (index == 0) return StackPanelIcon{std::move(image), size, 1.0};
  return StackPanelIcon{std::move(image), size * kSmallIconScale, kSmallIconAlpha};
}

StackPanelContent StackHUD::content(const std::string& text, const std::vector<ImageRef>& icons,
                                    const std::optional<quire::Rect>& rect) {
  const size_t n = std::min(icons.size(), maxIcons);
  // Three icons give 3 * 68 + 36 = 240; two would give 172 and get the minimum of 220.
  const double width = std::max(kMinWidth, static_cast<double>(n) * kIconStep + kWidthPadding);
  const double height = n >= 1 ? kHeightWithIcons : kHeightTextOnly;

  quire::Point center;
  if (rect) {
    center = {rect->midX(), rect->midY()};
  } else {
    const auto screens = displays_.screens();
    const quire::Point mouse = pointer_.location();
    auto under = std::find_if(screens.begin(), screens.end(),
                              [&](const PlatformScreen& s) { return s.frame.contains(mouse); });
    // A pointer outside every frame falls back to the first screen.
    if (under == screens.end() && !screens.empty()) under = screens.begin();
    if (under != screens.end()) center = {under->visibleFrame.midX(), under->visibleFrame.midY()};
  }

  StackPanelContent out;
  out.frame = quire::Rect(center.x - width / 2, center.y - height / 2, width, height);
  out.text = text;
  for (size_t i = 0; i < n; ++i) out.icons.push_back(iconView(i, icons[i]));
  return out;
}

void StackHUD::show(const std::string& text, const std::vector<ImageRef>& icons,
                    const std::optional<quire::Rect>& rect) {
  if (panel) panel->orderOut();
  const StackPanelContent shown = content(text, icons, rect);
  panel = panels_.show(shown);
  const int64_t shownToken = ++token;
  std::weak_ptr<int> alive = alive_;
  scheduler_.after(visibleSeconds, [this, alive, shownToken] {
    if (alive.lock()) hideLater(shownToken);
  });
}

void StackHUD::hideLater(int64_t shownToken) {
  if (token != shownToken || !panel) return;
  std::weak_ptr<int> alive = alive_;
  // The token is tested again when the fade ends, since a newer panel may have replaced this one
  // meanwhile.
  panel->fadeOut(fadeSeconds, [this, alive, shownToken] {
    if (alive.lock() && token == shownToken && panel) panel->orderOut();
  });
}

}  // namespace tilewick
