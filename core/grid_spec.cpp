#include "core/grid_spec.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

namespace quire {

namespace {

constexpr std::string_view kInvalidGrid =
    "Invalid grid: rows and columns must each add up to 1, cells must be rows × columns, and every zone must be a "
    "rectangle";

// Fractions must add up to 1 within this (strictly).
constexpr double kSumTolerance = 0.001;

// A split may leave this little on either side of its line: the minimum less a
// hair, so that a line exactly the minimum away from another is accepted whether
// the subtraction that measures the distance rounds up or down.
constexpr double kSplitMinimum = GridSpec::minimumFraction - 1e-9;

// Sum of v[from..to), from 0 upward in ascending order (so every caller gets the
// same rounding for the same line).
double sumOf(const std::vector<double>& v, size_t from, size_t to) {
  double s = 0;
  to = std::min(to, v.size());
  for (size_t i = from; i < to; ++i) s += v[i];
  return s;
}

bool fractionsValid(const std::vector<double>& v) {
  if (v.empty()) return false;
  double s = 0;
  for (double f : v) {
    if (!(f > 0)) return false;
    s += f;
  }
  return std::fabs(s - 1) < kSumTolerance;
}

// The track containing v: the first whose running end is past v, else the last.
size_t trackAt(const std::vector<double>& fractions, double v) {
  double end = 0;
  for (size_t i = 0; i < fractions.size(); ++i) {
    end += fractions[i];
    if (end > v) return i;
  }
  return fractions.empty() ? 0 : fractions.size() - 1;
}

bool inUnitRange(double v) { return v >= 0 && v <= 1; }

// Row and column counts agree with the fractions: the table can be indexed.
bool hasShape(const GridSpec& g) {
  if (g.cells.size() != g.rows.size()) return false;
  return std::all_of(g.cells.begin(), g.cells.end(),
                     [&](const std::vector<int64_t>& row) { return row.size() == g.columns.size(); });
}

// Grows a block to take in the cell (r, c).
void include(GridSpec::Block& b, size_t r, size_t c) {
  b.rows.lower = std::min(b.rows.lower, r);
  b.rows.upper = std::max(b.rows.upper, r + 1);
  b.columns.lower = std::min(b.columns.lower, c);
  b.columns.upper = std::max(b.columns.upper, c + 1);
}

// The smallest block holding every cell whose id passes the test.
template <class Test>
std::optional<GridSpec::Block> blockWhere(const GridSpec& g, Test&& test) {
  std::optional<GridSpec::Block> box;
  for (size_t r = 0; r < g.cells.size(); ++r) {
    for (size_t c = 0; c < g.cells[r].size(); ++c) {
      if (!test(g.cells[r][c])) continue;
      if (!box) {
        box = GridSpec::Block{{r, r + 1}, {c, c + 1}};
      } else {
        include(*box, r, c);
      }
    }
  }
  return box;
}

struct Extent {
  GridSpec::Block block;
  size_t count = 0;
};

// The block and cell count of every id, in one pass over the cells.
std::unordered_map<int64_t, Extent> extentsOf(const GridSpec& g) {
  std::unordered_map<int64_t, Extent> out;
  for (size_t r = 0; r < g.cells.size(); ++r) {
    for (size_t c = 0; c < g.cells[r].size(); ++c) {
      auto [it, fresh] = out.try_emplace(g.cells[r][c]);
      Extent& e = it->second;
      if (fresh) {
        e.block = {{r, r + 1}, {c, c + 1}};
      } else {
        include(e.block, r, c);
      }
      ++e.count;
    }
  }
  return out;
}

std::optional<int64_t> largestId(const GridSpec& g) {
  std::optional<int64_t> best;
  for (const auto& row : g.cells) {
    for (int64_t id : row) {
      if (!best || id > *best) best = id;
    }
  }
  return best;
}

std::vector<double> evenFractions(int64_t count) {
  count = std::max<int64_t>(count, 1);
  return std::vector<double>(static_cast<size_t>(count), 1.0 / static_cast<double>(count));
}

}  // namespace

std::optional<GridSpec> GridSpec::make(std::vector<double> rows, std::vector<double> columns,
                                       std::vector<std::vector<int64_t>> cells) {
  GridSpec g{std::move(rows), std::move(columns), std::move(cells)};
  if (!g.isValid()) return std::nullopt;
  g.normalize();
  return g;
}

GridSpec GridSpec::evenColumns(int64_t count) { return evenGrid(1, count); }

GridSpec GridSpec::evenRows(int64_t count) { return evenGrid(count, 1); }

GridSpec GridSpec::evenGrid(int64_t rowCount, int64_t columnCount) {
  GridSpec g;
  g.rows = evenFractions(rowCount);
  g.columns = evenFractions(columnCount);
  int64_t next = 0;
  g.cells.assign(g.rows.size(), std::vector<int64_t>(g.columns.size()));
  for (auto& row : g.cells) {
    for (int64_t& id : row) id = next++;
  }
  return g;
}

GridSpec GridSpec::priority() { return GridSpec{{1.0}, {0.25, 0.5, 0.25}, {{0, 1, 2}}}; }

GridSpec GridSpec::ultrawideGrid() { return GridSpec{{0.5, 0.5}, {0.25, 0.5, 0.25}, {{0, 1, 2}, {3, 1, 4}}}; }

bool GridSpec::isValid() const {
  if (rows.empty() || columns.empty() || !hasShape(*this)) return false;
  if (!fractionsValid(rows) || !fractionsValid(columns)) return false;
  // Every cell of an id lies inside its block, so the block is filled exactly
  // when the id occurs as often as the block has cells.
  for (const auto& [id, e] : extentsOf(*this)) {
    size_t area = (e.block.rows.upper - e.block.rows.lower) * (e.block.columns.upper - e.block.columns.lower);
    if (e.count != area) return false;
  }
  return true;
}

void GridSpec::normalize() {
  // Merging tracks needs a table; a grid whose shape is broken is only renumbered.
  if (hasShape(*this)) {
    // Columns: compare each column with the last one kept; the columns merged into
    // that one are identical to it, so this is the neighbour comparison.
    if (columns.size() >= 2) {
      std::vector<size_t> kept{0};
      std::vector<double> merged{columns[0]};
      for (size_t j = 1; j < columns.size(); ++j) {
        size_t k = kept.back();
        bool same = std::all_of(cells.begin(), cells.end(), [&](const auto& row) { return row[j] == row[k]; });
        if (same) {
          merged.back() += columns[j];
        } else {
          kept.push_back(j);
          merged.push_back(columns[j]);
        }
      }
      if (kept.size() != columns.size()) {
        for (auto& row : cells) {
          std::vector<int64_t> compact;
          compact.reserve(kept.size());
          for (size_t j : kept) compact.push_back(row[j]);
          row = std::move(compact);
        }
      }
      columns = std::move(merged);
    }
    // Rows, the same way.
    if (rows.size() >= 2) {
      std::vector<size_t> kept{0};
      std::vector<double> merged{rows[0]};
      for (size_t i = 1; i < rows.size(); ++i) {
        if (cells[i] == cells[kept.back()]) {
          merged.back() += rows[i];
        } else {
          kept.push_back(i);
          merged.push_back(rows[i]);
        }
      }
      if (kept.size() != rows.size()) {
        std::vector<std::vector<int64_t>> compact;
        compact.reserve(kept.size());
        for (size_t i : kept) compact.push_back(std::move(cells[i]));
        cells = std::move(compact);
      }
      rows = std::move(merged);
    }
  }
  // Renumber in reading order.
  std::unordered_map<int64_t, int64_t> renumbered;
  int64_t next = 0;
  for (auto& row : cells) {
    for (int64_t& id : row) {
      auto [it, fresh] = renumbered.try_emplace(id, next);
      if (fresh) ++next;
      id = it->second;
    }
  }
}

int64_t GridSpec::zoneCount() const {
  std::optional<int64_t> top = largestId(*this);
  if (!top) return 0;
  // Saturates rather than overflowing on a hand-made grid.
  return *top == std::numeric_limits<int64_t>::max() ? *top : *top + 1;
}

std::optional<GridSpec::Block> GridSpec::boundingBox(int64_t id) const {
  return blockWhere(*this, [id](int64_t cell) { return cell == id; });
}

Rect GridSpec::unitRect(Span rowSpan, Span columnSpan) const {
  return Rect(sumOf(columns, 0, columnSpan.lower), sumOf(rows, 0, rowSpan.lower),
              sumOf(columns, columnSpan.lower, columnSpan.upper), sumOf(rows, rowSpan.lower, rowSpan.upper));
}

std::vector<Zone> GridSpec::unitZones() const {
  // Ids 0 up to zoneCount - 1 that occur, ascending; blocks found in one pass so
  // that sparse ids in a hand-made grid cost nothing extra.
  auto extents = extentsOf(*this);
  std::vector<int64_t> ids;
  ids.reserve(extents.size());
  for (const auto& [id, e] : extents) {
    if (id >= 0) ids.push_back(id);
  }
  std::sort(ids.begin(), ids.end());
  std::vector<Zone> zones;
  zones.reserve(ids.size());
  for (int64_t id : ids) {
    const Block& b = extents.at(id).block;
    zones.push_back(Zone{id, unitRect(b.rows, b.columns)});
  }
  return zones;
}

bool GridSpec::splitZone(int64_t id, Axis axis, double position, double reuseTolerance) {
  if (!hasShape(*this)) return false;
  std::optional<Block> box = boundingBox(id);
  if (!box) return false;
  const bool horizontal = axis == Axis::horizontal;
  std::vector<double>& fractions = horizontal ? rows : columns;
  const Span span = horizontal ? box->rows : box->columns;

  Rect unit = unitRect(box->rows, box->columns);
  double lo = horizontal ? unit.origin.y : unit.origin.x;
  double hi = lo + (horizontal ? unit.size.height : unit.size.width);
  if (!(position - lo >= kSplitMinimum) || !(hi - position >= kSplitMinimum)) return false;

  std::optional<int64_t> top = largestId(*this);
  if (!top || *top == std::numeric_limits<int64_t>::max()) return false;
  const int64_t newId = *top + 1;

  // The first track after the line that divides the zone.
  std::optional<size_t> after;
  double linePosition = sumOf(fractions, 0, span.lower);
  for (size_t i = span.lower; i + 1 < span.upper; ++i) {
    linePosition += fractions[i];
    if (std::fabs(linePosition - position) <= reuseTolerance) {
      after = i + 1;
      break;
    }
  }

  if (!after) {
    double start = sumOf(fractions, 0, span.lower);
    std::optional<size_t> track;
    for (size_t k = span.lower; k < span.upper; ++k) {
      double end = start + fractions[k];
      if (start < position && end > position) {
        track = k;
        break;
      }
      start = end;
    }
    if (!track) return false;
    const size_t k = *track;
    double first = position - start;
    double second = start + fractions[k] - position;
    if (first < kSplitMinimum || second < kSplitMinimum) return false;
    fractions[k] = first;
    fractions.insert(fractions.begin() + static_cast<std::ptrdiff_t>(k) + 1, second);
    if (horizontal) {
      std::vector<int64_t> copy = cells[k];
      cells.insert(cells.begin() + static_cast<std::ptrdiff_t>(k) + 1, std::move(copy));
    } else {
      for (auto& row : cells) {
        int64_t copy = row[k];
        row.insert(row.begin() + static_cast<std::ptrdiff_t>(k) + 1, copy);
      }
    }
    after = k + 1;
  }

  for (size_t r = 0; r < cells.size(); ++r) {
    for (size_t c = 0; c < cells[r].size(); ++c) {
      if (cells[r][c] == id && (horizontal ? r : c) >= *after) cells[r][c] = newId;
    }
  }
  normalize();
  return true;
}

void GridSpec::moveDivider(Axis axis, int64_t line, double position) {
  std::vector<double>& fractions = axis == Axis::horizontal ? rows : columns;
  if (line < 0 || static_cast<uint64_t>(line) + 1 >= fractions.size() || std::isnan(position)) return;
  const size_t i = static_cast<size_t>(line);
  double start = sumOf(fractions, 0, i);
  double end = (fractions[i] + start) + fractions[i + 1];
  // Lower bound first, then the upper one, which wins when both cannot hold.
  double q = std::min(end - minimumFraction, std::max(position, start + minimumFraction));
  double before = q - start;
  double after = end - q;
  // Two tracks measuring together no more than the minimum (only a hand-edited
  // file has them) would lose one of them: such a line stays where it is.
  if (!(before > 0) || !(after > 0)) return;
  fractions[i] = before;
  fractions[i + 1] = after;
}

bool GridSpec::mergeZones(const std::set<int64_t>& ids) {
  if (ids.size() < 2 || rows.empty() || cells.empty()) return false;
  std::optional<Block> box = blockWhere(*this, [&](int64_t cell) { return ids.count(cell) > 0; });
  if (!box) return false;
  for (size_t r = box->rows.lower; r < box->rows.upper; ++r) {
    for (size_t c = box->columns.lower; c < box->columns.upper; ++c) {
      if (c >= cells[r].size() || !ids.count(cells[r][c])) return false;
    }
  }
  const int64_t target = *ids.begin();
  for (size_t r = box->rows.lower; r < box->rows.upper; ++r) {
    for (size_t c = box->columns.lower; c < box->columns.upper; ++c) cells[r][c] = target;
  }
  normalize();
  return true;
}

bool GridSpec::removeZone(int64_t id) {
  if (zoneCount() <= 1 || !hasShape(*this)) return false;
  std::optional<Block> box = boundingBox(id);
  if (!box) return false;
  const Block b = *box;
  auto extents = extentsOf(*this);

  enum Side { left, right, above, below };
  // The cell beside the zone on a side, at track t along that edge.
  auto neighbourAt = [&](Side side, size_t t) -> int64_t {
    switch (side) {
      case left: return cells[t][b.columns.lower - 1];
      case right: return cells[t][b.columns.upper];
      case above: return cells[b.rows.lower - 1][t];
      case below: return cells[b.rows.upper][t];
    }
    return 0;
  };
  auto atOuterEdge = [&](Side side) {
    switch (side) {
      case left: return b.columns.lower == 0;
      case right: return b.columns.upper == columns.size();
      case above: return b.rows.lower == 0;
      case below: return b.rows.upper == rows.size();
    }
    return true;
  };

  std::optional<Side> chosen;
  size_t fewest = 0;
  for (Side side : {left, right, above, below}) {
    if (atOuterEdge(side)) continue;
    const bool alongRows = side == left || side == right;
    const Span edge = alongRows ? b.rows : b.columns;
    std::set<int64_t> neighbours;
    for (size_t t = edge.lower; t < edge.upper; ++t) neighbours.insert(neighbourAt(side, t));
    bool fits = std::all_of(neighbours.begin(), neighbours.end(), [&](int64_t n) {
      const Block& nb = extents.at(n).block;
      const Span s = alongRows ? nb.rows : nb.columns;
      return s.lower >= edge.lower && s.upper <= edge.upper;
    });
    if (fits && (!chosen || neighbours.size() < fewest)) {
      chosen = side;
      fewest = neighbours.size();
    }
  }
  if (!chosen) return false;

  for (size_t r = b.rows.lower; r < b.rows.upper; ++r) {
    for (size_t c = b.columns.lower; c < b.columns.upper; ++c) {
      if (cells[r][c] != id) continue;
      const bool alongRows = *chosen == left || *chosen == right;
      cells[r][c] = neighbourAt(*chosen, alongRows ? r : c);
    }
  }
  normalize();
  return true;
}

std::optional<int64_t> GridSpec::zoneID(Point unitPoint) const {
  if (!inUnitRange(unitPoint.x) || !inUnitRange(unitPoint.y) || rows.empty() || columns.empty()) return std::nullopt;
  size_t r = trackAt(rows, unitPoint.y);
  size_t c = trackAt(columns, unitPoint.x);
  if (r >= cells.size() || c >= cells[r].size()) return std::nullopt;
  return cells[r][c];
}

std::vector<double> GridSpec::dividerPositions(Axis axis) const {
  const std::vector<double>& fractions = axis == Axis::horizontal ? rows : columns;
  std::vector<double> out;
  double running = 0;
  for (size_t i = 0; i + 1 < fractions.size(); ++i) {
    running += fractions[i];
    out.push_back(running);
  }
  return out;
}

bool GridSpec::isZoneEdge(Axis axis, int64_t line, double position) const {
  const bool horizontal = axis == Axis::horizontal;
  const std::vector<double>& fractions = horizontal ? rows : columns;
  const std::vector<double>& across = horizontal ? columns : rows;
  if (line < 0 || static_cast<uint64_t>(line) + 1 >= fractions.size() || !inUnitRange(position) || across.empty()) {
    return false;
  }
  const size_t i = static_cast<size_t>(line);
  const size_t t = trackAt(across, position);
  auto cell = [&](size_t r, size_t c) -> std::optional<int64_t> {
    if (r >= cells.size() || c >= cells[r].size()) return std::nullopt;
    return cells[r][c];
  };
  auto a = horizontal ? cell(i, t) : cell(t, i);
  auto b = horizontal ? cell(i + 1, t) : cell(t, i + 1);
  return a && b && *a != *b;
}

GridSpec GridSpec::decode(const json::Node& node) {
  auto numbers = [](const json::Node& n) { return n.arrayOf<double>([](const json::Node& e) { return e.number(); }); };
  GridSpec g;
  g.rows = numbers(node.at("rows"));
  g.columns = numbers(node.at("columns"));
  g.cells = node.at("cells").arrayOf<std::vector<int64_t>>([](const json::Node& row) {
    return row.arrayOf<int64_t>([](const json::Node& e) { return e.integer<int64_t>(); });
  });
  if (!g.isValid()) node.corrupted(std::string(kInvalidGrid));
  g.normalize();
  return g;
}

json::Json GridSpec::encode() const {
  return json::Json{{"rows", rows}, {"columns", columns}, {"cells", cells}};
}

std::string_view toString(GridSpec::Axis axis) {
  return axis == GridSpec::Axis::vertical ? "vertical" : "horizontal";
}

std::optional<GridSpec::Axis> axisFromString(std::string_view text) {
  if (text == "vertical") return GridSpec::Axis::vertical;
  if (text == "horizontal") return GridSpec::Axis::horizontal;
  return std::nullopt;
}

}  // namespace quire
