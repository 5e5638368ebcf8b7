// Any bytes as a layout: decoding never crashes; a decoded grid is valid and
// normalised, reads back equal, and stays valid through every editing operation.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/layout.hpp"

namespace {

// Aborting turns a broken promise into a crash that the fuzzer reports.
void require(bool ok) {
  if (!ok) std::abort();
}

// Each edit runs on a fresh copy of the decoded grid, so a failure comes from that single
// operation and not from a chain of edits.
void exerciseGrid(const quire::GridSpec& grid) {
  using Axis = quire::GridSpec::Axis;
  require(grid.isValid());
  quire::GridSpec normalised = grid;
  normalised.normalize();
  // A decoded grid must already be in normal form, so normalizing a copy may change nothing.
  require(normalised == grid);
  const int64_t zones = grid.zoneCount();
  // The cap of 8 bounds the work for a grid with many zones.
  for (int64_t id = 0; id < zones && id < 8; ++id) {
    for (Axis axis : {Axis::vertical, Axis::horizontal}) {
      for (double p : {0.05, 0.3, 0.5, 0.77, 0.95}) {
        quire::GridSpec g = grid;
        g.splitZone(id, axis, p, 0.02);
        require(g.isValid());
      }
      quire::GridSpec moved = grid;
      moved.moveDivider(axis, id, 0.4);
      require(moved.isValid());
    }
    quire::GridSpec removed = grid;
    removed.removeZone(id);
    require(removed.isValid());
    quire::GridSpec merged = grid;
    // For the last id, id + 1 equals the zone count, so the merge is also tried at the upper end.
    merged.mergeZones({id, id + 1});
    require(merged.isValid());
  }
  // The result is ignored; the lookups at (0, 1), (0.5, 0.5) and (1, 0) only have to return.
  for (double x : {0.0, 0.5, 1.0}) grid.zoneID({x, 1 - x});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto layout = quire::json::decode(bytes, [](const quire::json::Node& n) { return quire::Layout::decode(n); });
  if (!layout) return 0;
  const quire::Layout& l = layout.value();
  for (const auto& [id, frame] : l.zoneFrames(quire::Rect(0, 0, 2560, 1400))) {
    require(frame.isNull() || frame.isFinite());
  }
  if (const quire::GridSpec* grid = l.kind.gridSpec()) exerciseGrid(*grid);
  auto text = quire::json::encode(l.encode(), quire::json::Style::compact);
  if (!text) return 0;  // a non-finite gap cannot come from a document, but stay safe
  auto again = quire::json::decode(*text, [](const quire::json::Node& n) { return quire::Layout::decode(n); });
  // The check for success comes first, so the value is read only when the second decode worked.
  require(again.ok() && again.value() == l);
  return 0;
}
