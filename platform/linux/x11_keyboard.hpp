#pragma once
// The keyboard as X describes it to one connection: the keysyms of every key
// and which modifier bits Alt, Super and NumLock sit on. Read again after a
// MappingNotify.
#include <xcb/xcb.h>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace tilewick::x11 {

class KeyboardMap {
 public:
  void read(xcb_connection_t* connection);

  // The key producing `keysym`, the unshifted level first so that a digit finds
  // its own key and not a keypad one.
  std::optional<uint8_t> keyFor(uint32_t keysym) const;
  // The keysyms of one key, level by level (NoSymbol where a level is empty).
  std::vector<uint32_t> keysymsOf(uint8_t key) const;

  uint16_t altMask() const { return altMask_; }
  uint16_t superMask() const { return superMask_; }
  uint16_t numLockMask() const { return numLockMask_; }
  // The modifier states a grab must cover so that CapsLock and NumLock don't defeat it.
  std::vector<uint16_t> lockVariants() const;
  // The modifier bit a key sets while held; 0 for other keys.
  uint16_t modifierOf(uint8_t key) const { return modifierOf_[key]; }

 private:
  uint8_t minKeycode_ = 0;
  uint8_t keysymsPerKeycode_ = 0;
  std::vector<uint32_t> keysyms_;
  uint16_t altMask_ = 0;
  uint16_t superMask_ = 0;
  uint16_t numLockMask_ = 0;
  std::array<uint16_t, 256> modifierOf_{};
};

}  // namespace tilewick::x11
