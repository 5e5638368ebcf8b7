#pragma once
// Decides which zones each window of one display goes to when the display is tidied.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "core/geometry.hpp"
#include "core/layout.hpp"

namespace quire::Tidy {

struct Window {
  Rect frame;
  // The zones the application's rule asks for on this display, if any.
  std::optional<std::set<std::int64_t>> preferred;
};

// How well a window fits a zone: the covered share of the zone when they overlap,
// otherwise minus the centre distance / 100000. Null zones score -infinity.
double score(const Rect& window, const Rect& zone);

// Window index to its zones; one entry for every window while any zone has a
// frame (null frames are never chosen), empty with no zones.
std::map<std::size_t, std::set<std::int64_t>> plan(const std::vector<Window>& windows, const ZoneFrames& zones);

}  // namespace quire::Tidy
