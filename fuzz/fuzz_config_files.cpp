// Any bytes as config.json and as state.json: reading never crashes, and what
// reads writes bytes that read back equal and write again the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/app_config.hpp"
#include "core/arrangement.hpp"

namespace {

void checkConfig(std::string_view bytes) {
  auto config = quire::AppConfig::decoded(bytes);
  if (!config) {
    if (quire::AppConfig::loadErrorMessage(config.error()).empty()) std::abort();
    return;
  }
  auto text = config->encoded();
  if (!text) std::abort();
  auto again = quire::AppConfig::decoded(*text);
  if (!again || !(again.value() == config.value()) || again->encoded() != text) std::abort();
}

void checkState(std::string_view bytes) {
  auto memory = quire::json::decode(bytes, quire::DisplayMemory::decode);
  if (!memory) return;
  auto text = quire::json::encode(memory->encode(), quire::json::Style::compact);
  if (!text) std::abort();
  auto again = quire::json::decode(*text, quire::DisplayMemory::decode);
  if (!again || !(again.value() == memory.value())) std::abort();
  if (quire::json::encode(again->encode(), quire::json::Style::compact) != text) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  checkConfig(bytes);
  checkState(bytes);
  return 0;
}
