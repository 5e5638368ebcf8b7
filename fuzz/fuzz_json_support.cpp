// Any bytes: parsing never crashes, and what parses writes and reads back equal.
// Writing recurses, so only documents of a depth the program writes are re-encoded.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/json_support.hpp"

namespace {

// The deepest nesting of arrays and objects, counted outside strings.
size_t nesting(std::string_view bytes) {
  size_t depth = 0, deepest = 0;
  bool inString = false, escaped = false;
  for (const char c : bytes) {
    if (inString) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return deepest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto parsed = quire::json::parse(bytes);
  if (!parsed || nesting(bytes) > 256) return 0;
  for (auto style : {quire::json::Style::compact, quire::json::Style::pretty}) {
    auto text = quire::json::encode(parsed.value(), style);
    if (!text) continue;  // non-finite numbers are refused
    auto again = quire::json::parse(*text);
    if (!again || again.value() != parsed.value()) std::abort();
  }
  return 0;
}
