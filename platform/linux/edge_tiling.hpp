#pragma once
// Whether the desktop tiles windows dragged to a screen edge by itself.
#include <optional>
#include <string>
#include <string_view>

namespace tilewick {

// Asks the running desktop (XDG_CURRENT_DESKTOP): GNOME's mutter setting,
// KDE's kwinrc, XFCE's xfwm4 channel. Nothing when the desktop is unknown or
// its setting can't be read.
std::optional<bool> readEdgeTilingSetting();

// kwinrc's [Windows] ElectricBorderMaximize; KWin's default (on) when unset.
bool kwinEdgeTiling(std::string_view kwinrc);

// "true"/"false" as gsettings and xfconf-query print them.
std::optional<bool> parseBooleanOutput(std::string_view text);

}  // namespace tilewick
