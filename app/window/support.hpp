#pragma once
// Small helpers every subsystem uses: the hop to the main thread, the displays as
// a screen snapshot with their keys, and the desktop's own edge tiling.
#include <string>

#include "core/screen_geometry.hpp"
#include "platform/displays.hpp"
#include "platform/execution.hpp"

namespace tilewick {

// Runs the job later on the main executor; never inline, also when called there,
// so completions posted from one serial queue arrive in the order they were made.
void onMain(Executor& main, Job job);

// The display's UUID text; else "display-" and its number (0 for a screen without one).
std::string displayKey(Displays& displays, const PlatformScreen& screen);

// The connected displays in the system's order, the primary first.
quire::ScreenSnapshot currentScreenSnapshot(Displays& displays);

// Whether the desktop tiles windows dragged to a screen edge itself; off when unknown.
bool systemEdgeTilingEnabled(Displays& displays);

}  // namespace tilewick
