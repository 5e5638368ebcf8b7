#pragma once
// The binding tables name keys by the virtual key codes of an ANSI keyboard
// layout; X names them by keysyms. This is the one table between the two.
#include <cstdint>
#include <optional>

namespace tilewick {

std::optional<uint32_t> keysymForKeyCode(int keyCode);
// Letters match in either case.
std::optional<int> keyCodeForKeysym(uint32_t keysym);

}  // namespace tilewick
