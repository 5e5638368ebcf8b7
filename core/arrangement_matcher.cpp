/*
 * Pairs saved windows with live ones in two passes that share the used flags. The first takes
 * equal window numbers; the second hands what is left, one application at a time, to the title
 * matcher. Both append to one list, which is sorted at the end.
 */
#include "core/arrangement_matcher.hpp"

#include <algorithm>
#include <set>

#include "core/window_matcher.hpp"

namespace quire::ArrangementMatcher {

std::vector<std::pair<std::size_t, std::size_t>> match(const std::vector<Window>& saved,
                                                       const std::vector<Window>& live) {
  std::vector<std::pair<std::size_t, std::size_t>> pairs;
  std::vector<bool> savedUsed(saved.size(), false), liveUsed(live.size(), false);

  for (std::size_t i = 0; i < saved.size(); ++i) {
    if (!saved[i].id) continue;
    for (std::size_t j = 0; j < live.size(); ++j) {
      // A saved number 7 does not take a live window 7 of another application; that saved window
      // stays open to the title pass.
      if (!liveUsed[j] && live[j].id == saved[i].id && live[j].appId == saved[i].appId) {
        pairs.emplace_back(i, j);
        savedUsed[i] = liveUsed[j] = true;
        break;
      }
    }
  }

  // The windows of one application that the numbers left unpaired, with their titles.
  auto leftovers = [](const std::vector<Window>& list, const std::vector<bool>& used, const std::string& appId) {
    // Indices and titles run in parallel, so a position in the title list leads back to the full
    // list.
    std::pair<std::vector<std::size_t>, std::vector<std::string>> out;
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (!used[i] && list[i].appId == appId) {
        out.first.push_back(i);
        out.second.push_back(list[i].title);
      }
    }
    return out;
  };
  std::set<std::string> appIds;
  // Applications found only among the live windows have nothing to pair with.
  for (const Window& w : saved) appIds.insert(w.appId);
  for (const std::string& appId : appIds) {
    const auto [savedIndex, savedTitles] = leftovers(saved, savedUsed, appId);
    const auto [liveIndex, liveTitles] = leftovers(live, liveUsed, appId);
    for (const auto& [i, j] : WindowMatcher::pairByTitle(savedTitles, liveTitles)) {
      pairs.emplace_back(savedIndex[i], liveIndex[j]);
    }
  }

  std::sort(pairs.begin(), pairs.end());
  return pairs;
}

}  // namespace quire::ArrangementMatcher
