// Ranking the palette's entries for a short query must stay well under 1 ms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/fuzzy_match.hpp"

namespace {

// Builds the same 500 texts on each call: entry 0 is "Snap Workspace to zone 1". With 24 words and
// 9 zone numbers the texts repeat every 72 entries.
std::vector<std::string> paletteEntries() {
  const char* words[] = {"Snap",   "Move",    "Layout", "Workspace", "Tidy",   "Display", "Zone",   "Safari",
                         "Editor", "Terminal", "Notes", "Calendar",  "Slack",  "Mail",    "Finder", "Music",
                         "Thirds", "Halves",  "Grid",   "Priority",  "Focus",  "Meeting", "Undo",   "Redo"};
  constexpr std::size_t n = sizeof words / sizeof words[0];
  std::vector<std::string> out;
  for (std::size_t i = 0; out.size() < 500; ++i) {
    out.push_back(std::string(words[i % n]) + " " + words[(i * 7 + 3) % n] + " to zone " + std::to_string(i % 9 + 1));
  }
  return out;
}

// Entries are built before the timed loop, so only scoring and sorting count.
void BM_FuzzyMatchRank500(benchmark::State& state) {
  const std::vector<std::string> entries = paletteEntries();
  std::vector<std::pair<std::int64_t, std::size_t>> ranked;
  for (auto _ : state) {
    // Clearing keeps the capacity, so later iterations don't pay for growing the vector again.
    ranked.clear();
    for (std::size_t i = 0; i < entries.size(); ++i) {
      // An entry without a score is left out; the others are kept by index, without copying their
      // text.
      if (auto s = quire::FuzzyMatch::score("stz", entries[i])) ranked.emplace_back(*s, i);
    }
    // Highest score first; stability leaves equal scores in entry order.
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    benchmark::DoNotOptimize(ranked.data());
  }
  state.SetLabel("one ranking of 500 entries; target < 1 ms");
}
BENCHMARK(BM_FuzzyMatchRank500)->Unit(benchmark::kMicrosecond);

}  // namespace
