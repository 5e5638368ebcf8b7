#include "app/window/visuals/scalar_sum.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tilewick {
namespace {

TEST(ScalarSum, AddsTheUnicodeScalarValues) {
  struct Case {
    std::string text;
    std::int64_t sum;
  };
  const Case cases[] = {
      {"", 0},
      {"abc", 294},
      {"org.gnome.Terminal", 1782},
      {"\xc3\xa9", 0xE9},                  // é as one scalar, not two bytes
      {"e\xcc\x81", 'e' + 0x301},          // e + combining accent: two scalars
      {"\xf0\x9f\x98\x80", 0x1F600},       // outside the basic plane: one scalar
      {"a\xff", 'a' + 0xFFFD},             // ill-formed byte counts as U+FFFD
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(scalarSum(c.text), c.sum);
  }
}

}  // namespace
}  // namespace tilewick
