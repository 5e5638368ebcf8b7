/*
 * Narrows a file listing to recent entries whose names fit one of a few prefixes, comparing names
 * by whole characters rather than bytes.
 */
#include "core/problem_reports.hpp"

#include <algorithm>

#include "core/text.hpp"

namespace quire::ProblemReports {

const std::vector<std::string>& reportPrefixes() {
  static const std::vector<std::string> prefixes{"Tilewick", "QuireSpike", "Quire"};
  return prefixes;
}

bool matchesReportName(std::string_view name) {
  std::vector<std::string> characters = text::graphemes(name);
  for (const std::string& prefix : reportPrefixes()) {
    std::vector<std::string> p = text::graphemes(prefix);
    // The extra 2 covers the separator and the character after it, keeping both lookups below in
    // range: "Quire-" has 6 characters where prefix "Quire" needs 7, so it is passed over.
    if (characters.size() < p.size() + 2) continue;
    if (!std::equal(p.begin(), p.end(), characters.begin())) continue;
    const std::string& separator = characters[p.size()];
    if (separator != "-" && separator != "_") continue;
    if (text::isNumberCharacter(characters[p.size() + 1])) return true;
  }
  return false;
}

std::vector<File> recentReports(const std::vector<File>& files, std::chrono::system_clock::time_point cutoff) {
  std::vector<File> kept;
  for (const File& f : files) {
    if (f.modified > cutoff && matchesReportName(f.name)) kept.push_back(f);
  }
  std::stable_sort(kept.begin(), kept.end(), [](const File& a, const File& b) { return a.modified > b.modified; });
  return kept;
}

}  // namespace quire::ProblemReports
