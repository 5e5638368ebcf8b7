#pragma once
// A number made from a text that stays the same between runs, used to give each
// application a stable colour.
#include <cstdint>
#include <string_view>

namespace tilewick {

// The sum of the text's Unicode scalar values, from 0. Ill-formed UTF-8
// sequences count as U+FFFD.
std::int64_t scalarSum(std::string_view utf8);

}  // namespace tilewick
