#pragma once
// Scores a typed query against a candidate text, for ranking palette entries and
// picking the application a typed name means.
#include <cstdint>
#include <optional>
#include <string_view>

namespace quire::FuzzyMatch {

// None when the query's characters do not all appear in order in the candidate;
// otherwise a score, higher is better, possibly negative. Case-insensitive, on
// user-perceived characters; whitespace in the query is ignored.
std::optional<std::int64_t> score(std::string_view query, std::string_view candidate);

}  // namespace quire::FuzzyMatch
