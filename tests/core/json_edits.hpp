#pragma once
// Test documents made by changing one member of a sample.
#include <optional>
#include <string>

#include "core/json_support.hpp"

namespace quire::fixtures {

// The sample with the member at `pointer` (a JSON pointer) set to `value`, or
// removed when there is no value (an array element by its index); as text.
inline std::string editedJson(const std::string& sample, const std::string& pointer,
                              const std::optional<json::Json>& value) {
  json::Json j = json::Json::parse(sample);
  json::Json::json_pointer ptr(pointer);
  if (value) {
    j[ptr] = *value;
  } else if (json::Json& parent = j[ptr.parent_pointer()]; parent.is_array()) {
    parent.erase(std::stoul(ptr.back()));
  } else {
    parent.erase(ptr.back());
  }
  return j.dump();
}

}  // namespace quire::fixtures
