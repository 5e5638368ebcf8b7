#pragma once
// 128-bit identifiers in the standard 8-4-4-4-12 text form, written upper case.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quire {

class Uuid {
 public:
  Uuid() = default;  // all zero
  explicit Uuid(const std::array<uint8_t, 16>& bytes) : bytes_(bytes) {}

  // A random (version 4) identifier.
  static Uuid random();
  // Reads the standard form in either case; nothing else is accepted.
  static std::optional<Uuid> parse(std::string_view text);

  std::string string() const;  // upper case
  const std::array<uint8_t, 16>& bytes() const { return bytes_; }

  friend auto operator<=>(const Uuid&, const Uuid&) = default;

 private:
  std::array<uint8_t, 16> bytes_{};
};

}  // namespace quire

template <>
struct std::hash<quire::Uuid> {
  size_t operator()(const quire::Uuid& u) const noexcept {
    size_t h = 1469598103934665603ull;
    for (uint8_t b : u.bytes()) h = (h ^ b) * 1099511628211ull;
    return h;
  }
};
