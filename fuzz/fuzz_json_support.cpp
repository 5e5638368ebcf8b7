// Any bytes: parsing never crashes, and what parses writes and reads back equal.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/json_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto parsed = quire::json::parse(bytes);
  if (!parsed) return 0;
  for (auto style : {quire::json::Style::compact, quire::json::Style::pretty}) {
    auto text = quire::json::encode(parsed.value(), style);
    if (!text) continue;  // non-finite numbers are refused
    auto again = quire::json::parse(*text);
    if (!again || again.value() != parsed.value()) std::abort();
  }
  return 0;
}
