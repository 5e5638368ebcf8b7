/*
 * Turns a layout's zones, held as fractions of a unit square, into frames on a display, and reads
 * and writes layouts as JSON. Grids and canvases both pass through `unitZones`, which gives one
 * sorted list, so `zoneFrames` need not know the kind. Decoding relies on exceptions from the node
 * and so must run inside `json::decode`.
 */
#include "core/layout.hpp"

#include <algorithm>

#include "core/text.hpp"

namespace quire {

namespace {

constexpr double kBuiltInGap = 8;

}  // namespace

Layout::Layout(Uuid layoutId, std::string layoutName, Kind layoutKind, double layoutGap)
    : id(layoutId), name(std::move(layoutName)), kind(std::move(layoutKind)), gap(layoutGap) {}

Layout::Layout(Uuid layoutId, std::string layoutName, GridSpec grid, double layoutGap)
    : Layout(layoutId, std::move(layoutName), Kind::grid(std::move(grid)), layoutGap) {}

std::vector<Zone> Layout::unitZones() const {
  if (const GridSpec* grid = kind.gridSpec()) return grid->unitZones();
  // The variant has two alternatives, so with no grid present this access finds the canvas. It
  // copies the list, leaving the stored order untouched.
  std::vector<Zone> zones = std::get<std::vector<Zone>>(kind.value);
  // Repeated ids keep their order in the list, so every later choice among them
  // is the same on every run.
  std::stable_sort(zones.begin(), zones.end(), [](const Zone& a, const Zone& b) { return a.id < b.id; });
  return zones;
}

ZoneFrames Layout::zoneFrames(const Rect& visibleFrame) const {
  // Half the gap comes off the area and half off each zone, so borders and spaces between
  // neighbours both add up to one gap. With gap 8 and a frame 1000 wide from 0, the area spans 4
  // to 996; two halves then span 8 to 496 and 504 to 992.
  const double half = gap * 0.5;
  const Rect area = visibleFrame.insetBy(half, half);
  ZoneFrames frames;
  for (const Zone& zone : unitZones()) {
    // Starting from null gives every zone an entry even when the gap uses up the whole area.
    Rect frame = Rect::null();
    if (!area.isNull()) {
      // In an area from y 4 to 596, a zone with unit y 0 to 0.5 starts at 596 - 0.5 * 592 = 300,
      // the upper half.
      const Rect& u = zone.rect;
      // Unit y runs down from the top of the area, screen y up from its bottom.
      Rect placed(area.minX() + u.minX() * area.width(), area.maxY() - u.maxY() * area.height(),
                  u.width() * area.width(), u.height() * area.height());
      frame = placed.insetBy(half, half).integral();
    }
    frames.insert_or_assign(zone.id, frame);
  }
  return frames;
}

std::vector<Layout> Layout::templates() {
  return {
      Layout(Uuid::random(), "Halves", GridSpec::evenColumns(2), kBuiltInGap),
      Layout(Uuid::random(), "Thirds", GridSpec::evenColumns(3), kBuiltInGap),
      Layout(Uuid::random(), "Priority (¼ ½ ¼)", GridSpec::priority(), kBuiltInGap),
      Layout(Uuid::random(), "Grid 2×2", GridSpec::evenGrid(2, 2), kBuiltInGap),
      Layout(Uuid::random(), "Grid 2×3", GridSpec::evenGrid(2, 3), kBuiltInGap),
      Layout(Uuid::random(), "Rows ×2", GridSpec::evenRows(2), kBuiltInGap),
  };
}

Layout Layout::ultrawide() {
  return Layout(Uuid::random(), std::string(ultrawideName), GridSpec::ultrawideGrid(), kBuiltInGap);
}

Layout::Kind Layout::Kind::decode(const json::Node& node) {
  // A null "grid" counts as absent and lets "canvas" be tried; a grid that is present but invalid
  // fails without falling back.
  if (auto grid = node.optional("grid")) return Kind::grid(GridSpec::decode(*grid));
  if (auto canvas = node.optional("canvas")) return Kind::canvas(canvas->arrayOf<Zone>(Zone::decode));
  node.corrupted("Layout kind must be \"grid\" or \"canvas\"");
}

json::Json Layout::Kind::encode() const {
  if (const GridSpec* grid = gridSpec()) return json::Json{{"grid", grid->encode()}};
  // Created as an array so that a canvas without zones is written as [] and not as null.
  json::Json zones = json::Json::array();
  for (const Zone& z : std::get<std::vector<Zone>>(value)) zones.push_back(z.encode());
  return json::Json{{"canvas", std::move(zones)}};
}

// All four keys are required, and the first one that fails, in this order, decides the error.
Layout Layout::decode(const json::Node& node) {
  Uuid layoutId = node.at("id").uuid();
  std::string layoutName = node.at("name").string();
  Kind layoutKind = Kind::decode(node.at("kind"));
  double layoutGap = node.at("gap").number();
  return Layout(layoutId, std::move(layoutName), std::move(layoutKind), layoutGap);
}

json::Json Layout::encode() const {
  return json::Json{{"id", id.string()}, {"name", name}, {"kind", kind.encode()}, {"gap", gap}};
}

bool operator==(const Layout& a, const Layout& b) {
  return a.id == b.id && text::equalsCanonically(a.name, b.name) && a.kind == b.kind && a.gap == b.gap;
}

}  // namespace quire
