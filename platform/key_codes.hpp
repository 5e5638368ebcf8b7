#pragma once
// The key codes shared by hotkeys and the key tap: virtual key codes of an ANSI
// keyboard layout, which each backend translates to the keys of X.
namespace tilewick::keyCodes {

// The digits 1 to 9, in that order.
inline constexpr int digitRow[9] = {18, 19, 20, 21, 23, 22, 26, 28, 25};
inline constexpr int keypadDigits[9] = {83, 84, 85, 86, 87, 88, 89, 91, 92};

}  // namespace tilewick::keyCodes
