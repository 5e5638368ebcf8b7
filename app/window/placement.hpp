#pragma once
// Putting one window into a target frame, step by step and timed.
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "app/window/window_types.hpp"
#include "core/geometry.hpp"
#include "platform/applications.hpp"
#include "platform/execution.hpp"
#include "platform/window_access.hpp"

namespace tilewick {

// The order of the calls that set the size and the position.
enum class PlacementStrategy { moveThenResize, sizeMoveSize };

inline constexpr std::array<PlacementStrategy, 2> allPlacementStrategies = {PlacementStrategy::moveThenResize,
                                                                            PlacementStrategy::sizeMoveSize};
std::string_view rawValue(PlacementStrategy strategy);
std::optional<PlacementStrategy> placementStrategyFromRawValue(std::string_view raw);

struct PlacementResult {
  enum class Mode { resized, centredFixedSize, centredMinimumSize, refused };

  quire::Rect requested;              // window-access coordinates
  std::optional<quire::Rect> actual;  // read back at the end
  // A maximised window's frame once its manager restored it, before any step.
  std::optional<quire::Rect> unmaximized;
  std::optional<quire::Rect> bounds;  // the display's visible frame it was kept inside
  Mode mode = Mode::resized;
  PlacementStrategy strategy = PlacementStrategy::sizeMoveSize;
  double millis = 0;
  std::string steps;  // "label 12.3, label 0.4, ..."
  std::string appName;
  std::optional<std::string> appId;

  friend bool operator==(const PlacementResult&, const PlacementResult&) = default;
};

std::string_view rawValue(PlacementResult::Mode mode);
std::optional<PlacementResult::Mode> placementModeFromRawValue(std::string_view raw);
// The mode as the log tells it, with the place a window larger than its zone
// really got: centred, from the zone's edge, or against the display's edge.
std::string placementText(const PlacementResult&);

// Runs the whole placement with blocking calls; meant for the window service's queue.
// A window that stays larger than the target is centred on it inside `bounds`
// (the visible frame of the target's display) where given.
PlacementResult placeWindow(WindowAccess& access, Applications& apps, const Clock& clock, const WindowRef& window,
                            const quire::Rect& target, PlacementStrategy strategy,
                            const std::optional<quire::Rect>& bounds = std::nullopt);

}  // namespace tilewick
