#pragma once
// A grid layout: full-length lines cut the unit square into rows and columns, and
// every cell names the zone it belongs to. Held normalised everywhere (adjacent
// identical tracks merged, ids numbered 0, 1, ... in reading order), so a zone's
// id is its reading-order number.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "core/geometry.hpp"
#include "core/json_support.hpp"
#include "core/zone.hpp"

namespace quire {

struct GridSpec {
  // The direction of a grid line: a vertical line lies between two columns, a
  // horizontal one between two rows.
  enum class Axis { vertical, horizontal };

  // Half-open range of track indices.
  struct Span {
    size_t lower = 0;
    size_t upper = 0;
    friend bool operator==(const Span&, const Span&) = default;
  };
  struct Block {
    Span rows;
    Span columns;
    friend bool operator==(const Block&, const Block&) = default;
  };

  // Fractions of the whole height (top row first) and width (left column first).
  std::vector<double> rows;
  std::vector<double> columns;
  // cells[r][c]: the zone id of the cell in row r and column c.
  std::vector<std::vector<int64_t>> cells;

  // The smallest fraction a split leaves on either side of a new line, and the
  // smallest distance a moved line keeps from its neighbours.
  static constexpr double minimumFraction = 0.05;

  // A normalised grid, or nothing when the fields do not form a valid grid.
  static std::optional<GridSpec> make(std::vector<double> rows, std::vector<double> columns,
                                      std::vector<std::vector<int64_t>> cells);

  static GridSpec evenColumns(int64_t count);
  static GridSpec evenRows(int64_t count);
  static GridSpec evenGrid(int64_t rowCount, int64_t columnCount);
  static GridSpec priority();
  static GridSpec ultrawideGrid();

  bool isValid() const;
  void normalize();
  // The largest id plus 1; 0 when there is no cell.
  int64_t zoneCount() const;
  std::optional<Block> boundingBox(int64_t id) const;
  Rect unitRect(Span rowSpan, Span columnSpan) const;
  // Ascending by id; ids below 0 or absent from the cells are not listed.
  std::vector<Zone> unitZones() const;

  // Editing. Refusals answer false and leave the grid as it was; successful
  // changes of cells normalise the grid.
  bool splitZone(int64_t id, Axis axis, double position, double reuseTolerance);
  void moveDivider(Axis axis, int64_t line, double position);
  bool mergeZones(const std::set<int64_t>& ids);
  bool removeZone(int64_t id);

  // Queries for drawing and hit-testing. A point on a line belongs to the track
  // after it.
  std::optional<int64_t> zoneID(Point unitPoint) const;
  std::vector<double> dividerPositions(Axis axis) const;
  bool isZoneEdge(Axis axis, int64_t line, double position) const;

  // {"rows": [...], "columns": [...], "cells": [[...], ...]}. Decoding refuses an
  // invalid grid and normalises a valid one; it reports errors through the node,
  // so it runs inside `json::decode`.
  static GridSpec decode(const json::Node& node);
  json::Json encode() const;

  friend bool operator==(const GridSpec&, const GridSpec&) = default;
};

std::string_view toString(GridSpec::Axis axis);
std::optional<GridSpec::Axis> axisFromString(std::string_view text);

}  // namespace quire
