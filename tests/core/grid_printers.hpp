/*
 * Supplies the PrintTo overloads GoogleTest finds by argument-dependent lookup, which is why they
 * sit in the namespace of the types; failed comparisons then show fractions, cells and zones.
 */
#pragma once
// Readable failure output for grid values.
#include <ostream>

#include "core/grid_spec.hpp"

namespace quire {

inline void PrintTo(const GridSpec& g, std::ostream* os) {
  *os << "rows [";
  for (double f : g.rows) *os << f << " ";
  *os << "] columns [";
  for (double f : g.columns) *os << f << " ";
  *os << "] cells [";
  for (const auto& row : g.cells) {
    *os << "[";
    for (int64_t id : row) *os << id << " ";
    *os << "]";
  }
  *os << "]";
}

inline void PrintTo(const Zone& z, std::ostream* os) { *os << "zone " << z.id << " " << toString(z.rect); }

}  // namespace quire
