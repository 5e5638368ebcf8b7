#include "core/fuzzy_match.hpp"

#include <gtest/gtest.h>

#include <optional>

using quire::FuzzyMatch::score;

TEST(FuzzyMatch, Scores) {
  struct Case {
    const char* query;
    const char* candidate;
    std::optional<std::int64_t> want;
  };
  const Case cases[] = {
      {"ab", "Abc", 25},           // 6 + 9 + prefix 10 - 0
      {"gc", "Green Circle", 11},  // 6 + 6 - 1
      {"", "anything", 0},
      {"   ", "anything", 0},
      {"xyz", "Editor", std::nullopt},
      {"s f", "Surf", 6 + 1 + 0},      // blank dropped, no prefix bonus
      {"ba", "ab", std::nullopt},      // greedy, in order
      {"SL", "slack", 6 + 9 + 10},     // case-insensitive
      {"e", "te-e", 1},                // greedy: the first e wins, not the word start after it
      {"x", "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", 6 + 10 - 8},
      {"q", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaq", 1 - 4},  // long candidates go below zero
      {"\xC3\xA9t\xC3\xA9", "E\xCC\x81T\xC3\x89", 6 + 9 + 9 + 10},  // canonical equivalence after lower-casing
      {"e", "\xC3\xA9", std::nullopt},  // é is one character, not e
  };
  for (const Case& c : cases) {
    EXPECT_EQ(score(c.query, c.candidate), c.want) << "'" << c.query << "' vs '" << c.candidate << "'";
  }
}

TEST(FuzzyMatch, WordStartsAfterNonAlphanumerics) {
  // The c after '-' and the 2 after '_' earn the word-start bonus; a digit is not a boundary.
  EXPECT_EQ(score("c", "ab-c"), 6);
  EXPECT_EQ(score("2", "ab_2"), 6);
  EXPECT_EQ(score("b", "1b"), 1);
}
