// Any bytes as a URL or a palette phrase: no crash, and what parses renders as one
// log line and keeps the grammar's promises.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/app_command.hpp"
#include "core/text.hpp"

namespace {
void check(bool ok) {
  if (!ok) std::abort();
}
bool oneLine(const std::string& s) { return s.find('\n') == std::string::npos && s.find('\r') == std::string::npos; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  check(oneLine(quire::forLog(bytes)));

  if (auto command = quire::AppCommand::fromUrl(bytes)) {
    check(size <= 4096);
    check(oneLine(quire::forLog(*command)));
    check(quire::text::isValidUtf8(command->name));
    check(command->name.find('\0') == std::string::npos);
    using C = quire::AppCommand::Case;
    if (command->kind == C::snap || command->kind == C::moveApp) check(command->zone >= 0);
  }

  if (auto phrase = quire::AppCommand::parseZonePhrase(bytes)) {
    check(phrase->zone >= 0 && phrase->zone <= 8);
    if (phrase->appName) check(!phrase->appName->empty());
  }
  return 0;
}
