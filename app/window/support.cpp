/*
 * Posts jobs to the main executor and turns the platform's display list into the screen snapshot
 * used by the geometry code, giving each screen a text key.
 */
#include "app/window/support.hpp"

#include <utility>
#include <vector>

namespace tilewick {

void onMain(Executor& main, Job job) { main.post(std::move(job)); }

std::string displayKey(Displays& displays, const PlatformScreen& screen) {
  if (screen.displayNumber) {
    if (auto uuid = displays.uuid(*screen.displayNumber)) return *uuid;
  }
  // A screen numbered 3 without a UUID becomes "display-3"; screens that have no number all share
  // "display-0".
  return "display-" + std::to_string(screen.displayNumber.value_or(0));
}

quire::ScreenSnapshot currentScreenSnapshot(Displays& displays) {
  std::vector<quire::ScreenInfo> infos;
  for (const auto& screen : displays.screens()) {
    infos.push_back({screen.frame, screen.visibleFrame, displayKey(displays, screen), screen.name});
  }
  return quire::ScreenSnapshot(std::move(infos));
}

bool systemEdgeTilingEnabled(Displays& displays) { return displays.edgeTilingSetting().value_or(false); }

}  // namespace tilewick
