/*
 * Turns the server's keyboard and modifier tables into lookups between keys, keysyms and modifier
 * bits. read() fills the state that the other methods only consult, so before it has run they find
 * no keys. It waits for two replies from the server, and the keysym table has to be in place
 * before the modifier table can be interpreted.
 */
#include "platform/linux/x11_keyboard.hpp"

#include <X11/keysym.h>

#include "platform/linux/x11_reply.hpp"

namespace tilewick::x11 {
namespace {

constexpr uint16_t kDefaultAltMask = XCB_MOD_MASK_1;
constexpr uint16_t kDefaultSuperMask = XCB_MOD_MASK_4;

}  // namespace

void KeyboardMap::read(xcb_connection_t* connection) {
  const xcb_setup_t* setup = xcb_get_setup(connection);
  minKeycode_ = setup->min_keycode;
  const auto count = static_cast<uint8_t>(setup->max_keycode - setup->min_keycode + 1);
  Reply<xcb_get_keyboard_mapping_reply_t> mapping(xcb_get_keyboard_mapping_reply(
      connection, xcb_get_keyboard_mapping(connection, minKeycode_, count), nullptr));
  // Emptied before the reply is checked: after a failed request the lookups find nothing rather
  // than keys of an earlier layout.
  keysyms_.clear();
  keysymsPerKeycode_ = 0;
  if (mapping) {
    keysymsPerKeycode_ = mapping->keysyms_per_keycode;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(mapping.get());
    keysyms_.assign(syms, syms + xcb_get_keyboard_mapping_keysyms_length(mapping.get()));
  }

  altMask_ = 0;
  superMask_ = 0;
  numLockMask_ = 0;
  modifierOf_.fill(0);
  Reply<xcb_get_modifier_mapping_reply_t> modifiers(
      xcb_get_modifier_mapping_reply(connection, xcb_get_modifier_mapping(connection), nullptr));
  if (modifiers && keysymsPerKeycode_ > 0) {
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(modifiers.get());
    const int perModifier = modifiers->keycodes_per_modifier;
    for (int m = 0; m < 8; ++m) {
      const auto mask = static_cast<uint16_t>(1U << m);
      for (int k = 0; k < perModifier; ++k) {
        const xcb_keycode_t key = codes[m * perModifier + k];
        // Key code 0 fills unused slots in the modifier table. A key listed under several
        // modifiers collects all their bits.
        if (key != 0) modifierOf_[key] = static_cast<uint16_t>(modifierOf_[key] | mask);
        for (uint32_t sym : keysymsOf(key)) {
          // The lowest modifier wins: with Alt_L under bits 3 and 5, altMask_ stays 0x08.
          if ((sym == XK_Alt_L || sym == XK_Alt_R) && altMask_ == 0) altMask_ = mask;
          if ((sym == XK_Super_L || sym == XK_Super_R) && superMask_ == 0) superMask_ = mask;
          if (sym == XK_Num_Lock && numLockMask_ == 0) numLockMask_ = mask;
        }
      }
    }
  }
  // NumLock gets no fallback; its mask stays 0 and lockVariants() leaves it out.
  if (altMask_ == 0) altMask_ = kDefaultAltMask;
  if (superMask_ == 0) superMask_ = kDefaultSuperMask;
}

std::vector<uint32_t> KeyboardMap::keysymsOf(uint8_t key) const {
  if (key < minKeycode_ || keysymsPerKeycode_ == 0) return {};
  // With minKeycode_ 8 and 7 keysyms per key, key 10 starts at index 14 and ends before 21.
  const std::size_t row = static_cast<std::size_t>(key - minKeycode_) * keysymsPerKeycode_;
  if (row + keysymsPerKeycode_ > keysyms_.size()) return {};
  return {keysyms_.begin() + static_cast<std::ptrdiff_t>(row),
          keysyms_.begin() + static_cast<std::ptrdiff_t>(row + keysymsPerKeycode_)};
}

std::optional<uint8_t> KeyboardMap::keyFor(uint32_t keysym) const {
  if (keysymsPerKeycode_ == 0) return std::nullopt;
  const std::size_t rows = keysyms_.size() / keysymsPerKeycode_;
  // Columns are the outer loop, so a match in a lower column on any key beats one in a higher
  // column.
  for (std::size_t col = 0; col < keysymsPerKeycode_; ++col) {
    for (std::size_t row = 0; row < rows; ++row) {
      if (keysyms_[row * keysymsPerKeycode_ + col] == keysym) return static_cast<uint8_t>(minKeycode_ + row);
    }
  }
  return std::nullopt;
}

std::vector<uint16_t> KeyboardMap::lockVariants() const {
  std::vector<uint16_t> variants{0, XCB_MOD_MASK_LOCK};
  // With NumLock on 0x10 the result is 0, 0x02, 0x10 and 0x12; without it, a zero mask would only
  // repeat the first two.
  if (numLockMask_ != 0) {
    variants.push_back(numLockMask_);
    variants.push_back(static_cast<uint16_t>(numLockMask_ | XCB_MOD_MASK_LOCK));
  }
  return variants;
}

}  // namespace tilewick::x11
