/*
 * Compares zones, and reads and writes them under the keys "id" and "rect".
 */
#include "core/zone.hpp"

namespace quire {

bool operator==(const Zone& a, const Zone& b) {
  // Standardizing makes x 1 with width -0.5 equal x 0.5 with width 0.5.
  return a.id == b.id && a.rect.standardized() == b.rect.standardized();
}

Zone Zone::decode(const json::Node& node) {
  Zone z;
  z.id = node.at("id").integer<int64_t>();
  z.rect = node.at("rect").rect();
  return z;
}

json::Json Zone::encode() const { return json::Json{{"id", id}, {"rect", json::rectJson(rect)}}; }

}  // namespace quire
