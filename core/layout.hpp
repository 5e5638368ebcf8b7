#pragma once
// A named set of zones the user applies to a display: a grid or a free canvas of
// rectangles, with the gap kept between zones and around them.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/geometry.hpp"
#include "core/grid_spec.hpp"
#include "core/json_support.hpp"
#include "core/uuid.hpp"
#include "core/zone.hpp"

namespace quire {

// Zone id to the zone's frame in screen coordinates (origin bottom left, y up).
using ZoneFrames = std::map<int64_t, Rect>;

struct Layout {
  // A grid, or a canvas: free rectangles that may overlap, leave holes, reach
  // outside the unit square and repeat ids; canvases are never validated.
  struct Kind {
    std::variant<GridSpec, std::vector<Zone>> value;

    static Kind grid(GridSpec spec) { return Kind{std::move(spec)}; }
    static Kind canvas(std::vector<Zone> zones) { return Kind{std::move(zones)}; }

    bool isGrid() const { return value.index() == 0; }
    bool isCanvas() const { return value.index() == 1; }
    const GridSpec* gridSpec() const { return std::get_if<GridSpec>(&value); }
    GridSpec* gridSpec() { return std::get_if<GridSpec>(&value); }
    const std::vector<Zone>* canvasZones() const { return std::get_if<std::vector<Zone>>(&value); }
    std::vector<Zone>* canvasZones() { return std::get_if<std::vector<Zone>>(&value); }

    // {"grid": GridSpec} or {"canvas": [Zone, ...]}; "grid" wins when both are
    // present.
    static Kind decode(const json::Node& node);
    json::Json encode() const;

    friend bool operator==(const Kind&, const Kind&) = default;
  };

  Uuid id;
  std::string name;
  Kind kind;
  double gap = 0;  // points

  static constexpr std::string_view ultrawideName = "Ultrawide Focus (½ centre, ¼ corners)";
  // Width divided by height at or above this counts as an ultrawide display.
  static constexpr double ultrawideAspectThreshold = 2.6;

  // An empty grid with the zero id; for containers that need a default value.
  Layout() = default;
  Layout(Uuid id, std::string name, Kind kind, double gap);
  Layout(Uuid id, std::string name, GridSpec grid, double gap);

  // Unit zones ascending by id; canvas zones with the same id keep their order.
  std::vector<Zone> unitZones() const;
  // The frames of the zones on a display's visible frame (screen coordinates).
  // A zone the gap leaves no room for gets the null rectangle; of zones sharing
  // an id, the last in `unitZones` order wins.
  ZoneFrames zoneFrames(const Rect& visibleFrame) const;

  // The six template layouts and the ultrawide layout, each with a new id.
  static std::vector<Layout> templates();
  static Layout ultrawide();

  // {"id": "UUID", "name": text, "kind": Kind, "gap": number}; runs inside
  // `json::decode`.
  static Layout decode(const json::Node& node);
  json::Json encode() const;

  // Ids equal, names equal as text, kinds equal and gaps numerically equal.
  friend bool operator==(const Layout& a, const Layout& b);
};

}  // namespace quire
