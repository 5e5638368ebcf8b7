#pragma once
// Where the panels leave room on each monitor.
#include <array>
#include <optional>
#include <vector>

#include "core/geometry.hpp"

namespace tilewick::x11 {

// _NET_WM_STRUT_PARTIAL: left, right, top, bottom, then the start and end of
// each (left_start_y, left_end_y, right_start_y, right_end_y, top_start_x,
// top_end_x, bottom_start_x, bottom_end_x). _NET_WM_STRUT is widened to it.
using Strut = std::array<double, 12>;
Strut strutFromLegacy(const std::array<double, 4>& strut, quire::Size screen);

// The visible frame of each monitor (root coordinates), in the same order:
// `gtkWorkAreas` (_GTK_WORKAREAS_Dn) when present, else the struts, else
// `netWorkArea` when there is one monitor, else the whole monitor.
std::vector<quire::Rect> visibleFrames(const std::vector<quire::Rect>& monitors, quire::Size screen,
                                       const std::vector<quire::Rect>& gtkWorkAreas,
                                       const std::vector<Strut>& struts,
                                       const std::optional<quire::Rect>& netWorkArea);

}  // namespace tilewick::x11
