#pragma once
// One zone of a layout: a number and a rectangle in unit coordinates of a
// display's usable area (x from the left, y from the top, both 0 to 1).
#include <cstdint>

#include "core/geometry.hpp"
#include "core/json_support.hpp"

namespace quire {

struct Zone {
  int64_t id = 0;
  Rect rect;

  // Ids equal and rectangles equal as geometric rectangles.
  friend bool operator==(const Zone& a, const Zone& b);

  // {"id": integer, "rect": [[x, y], [width, height]]}. `decode` reports errors
  // through the node, so it runs inside `json::decode`.
  static Zone decode(const json::Node& node);
  json::Json encode() const;
};

}  // namespace quire
