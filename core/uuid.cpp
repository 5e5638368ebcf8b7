/*
 * Creates, reads and writes 16-byte identifiers. The text form and the byte array share one order:
 * two hex digits per byte, high half first, with dashes before bytes 4, 6, 8 and 10.
 */
#include "core/uuid.hpp"

#include <mutex>
#include <random>

namespace quire {

Uuid Uuid::random() {
  static std::mutex mutex;
  static std::mt19937_64 engine{[] {
    std::random_device rd;
    std::seed_seq seq{rd(), rd(), rd(), rd(), rd(), rd(), rd(), rd()};
    return std::mt19937_64(seq);
  }()};
  std::array<uint8_t, 16> b{};
  {
    // The engine is shared by all callers and each draw changes its state, so both draws happen
    // under the lock.
    std::lock_guard lock(mutex);
    uint64_t hi = engine(), lo = engine();
    for (int i = 0; i < 8; ++i) {
      b[static_cast<size_t>(i)] = static_cast<uint8_t>(hi >> (8 * i));
      b[static_cast<size_t>(8 + i)] = static_cast<uint8_t>(lo >> (8 * i));
    }
  }
  // The high half of byte 6 becomes 4, the version: 0xAB turns into 0x4B. The top two bits of byte
  // 8 become 10, the variant: 0xFF turns into 0xBF.
  b[6] = static_cast<uint8_t>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<uint8_t>((b[8] & 0x3F) | 0x80);
  return Uuid(b);
}

std::optional<Uuid> Uuid::parse(std::string_view text) {
  if (text.size() != 36) return std::nullopt;
  std::array<uint8_t, 16> b{};
  size_t byte = 0;
  for (size_t i = 0; i < 36;) {
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (text[i] != '-') return std::nullopt;
      ++i;
      continue;
    }
    auto nibble = [](char c) -> int {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      if (c >= 'A' && c <= 'F') return c - 'A' + 10;
      return -1;
    };
    // Reading i + 1 stays in range: the length is 36 and each group between dashes has an even
    // number of digits, so a pair never straddles a dash or the end.
    int h = nibble(text[i]), l = nibble(text[i + 1]);
    if (h < 0 || l < 0) return std::nullopt;
    b[byte++] = static_cast<uint8_t>(h << 4 | l);
    i += 2;
  }
  return Uuid(b);
}

std::string Uuid::string() const {
  static const char* hex = "0123456789ABCDEF";
  std::string s;
  s.reserve(36);
  for (size_t i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) s += '-';
    s += hex[bytes_[i] >> 4];
    s += hex[bytes_[i] & 0xF];
  }
  return s;
}

}  // namespace quire
