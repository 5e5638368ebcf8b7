/*
 * Walks the candidate once, taking the first place where each query character fits, with extra
 * points for runs and word starts, then a prefix bonus and a small charge for length.
 */
#include "core/fuzzy_match.hpp"

#include <string>
#include <vector>

#include "core/text.hpp"

namespace quire::FuzzyMatch {

namespace {

std::vector<std::string> canonicalCharacters(std::string_view lowered) {
  std::vector<std::string> out = text::graphemes(lowered);
  for (std::string& c : out) c = text::canonicalKey(c);
  return out;
}

bool startsWith(const std::vector<std::string>& text, const std::vector<std::string>& prefix) {
  if (prefix.size() > text.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (text[i] != prefix[i]) return false;
  }
  return true;
}

}  // namespace

std::optional<std::int64_t> score(std::string_view query, std::string_view candidate) {
  std::vector<std::string> fullQuery = canonicalCharacters(text::lowercased(query));
  std::vector<std::string> q;
  for (const std::string& c : fullQuery) {
    if (!text::isWhitespaceCharacter(c)) q.push_back(c);
  }
  if (q.empty()) return 0;

  std::vector<std::string> cand = canonicalCharacters(text::lowercased(candidate));
  std::int64_t total = 0;
  std::size_t qi = 0;
  std::optional<std::size_t> previous;
  for (std::size_t j = 0; j < cand.size() && qi < q.size(); ++j) {
    if (cand[j] != q[qi]) continue;
    // Query "ab" against "ab" gets 6, 9 and the prefix bonus 10, so 25. Against "a ab" the first a
    // is taken, b is not adjacent to it, and the total is 7.
    std::int64_t points = previous && *previous + 1 == j ? 9 : 1;
    if (j == 0 || (!text::isLetterCharacter(cand[j - 1]) && !text::isNumberCharacter(cand[j - 1]))) points += 5;
    total += points;
    ++qi;
    previous = j;
  }
  if (qi < q.size()) return std::nullopt;
  // The query keeps its whitespace here: "a b" earns the bonus against "a bc" but not "abc".
  if (startsWith(cand, fullQuery)) total += 10;
  total -= static_cast<std::int64_t>(cand.size() / 10);
  return total;
}

}  // namespace quire::FuzzyMatch
