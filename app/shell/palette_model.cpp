/*
 * Keeps an opening's entries and ranks them against the query. Results are not stored: filtered()
 * works them out at each call, for moveSelection and runSelected too, so the highlight is a bare
 * index into whatever the query and entries give at that moment.
 */
#include "app/shell/palette_model.hpp"

#include <algorithm>

#include "core/fuzzy_match.hpp"
#include "core/text.hpp"

namespace tilewick {

void PaletteModel::setQuery(std::string query) {
  query_ = std::move(query);
  selection_ = 0;
  notify();
}

void PaletteModel::setSelection(int row) {
  selection_ = row;
  notify();
}

void PaletteModel::setItems(std::vector<PaletteItem> items) {
  items_ = std::move(items);
  notify();
}

void PaletteModel::appendItems(std::vector<PaletteItem> items) {
  items_.insert(items_.end(), std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
  notify();
}

void PaletteModel::notify() {
  if (changed) changed();
}

std::optional<std::int64_t> PaletteModel::matchScore(const PaletteItem& item, std::string_view query) {
  std::optional<std::int64_t> best = quire::FuzzyMatch::score(query, item.title);
  if (auto keyword = quire::FuzzyMatch::score(query, item.keywords)) {
    // A title score of 10 beats a keyword score of 12, which counts as 9, but loses to 14, which
    // counts as 11.
    const std::int64_t lowered = *keyword - keywordPenalty;
    if (!best || lowered > *best) best = lowered;
  }
  return best;
}

std::vector<PaletteItem> PaletteModel::filtered() const {
  const std::string q = quire::text::trimmed(query_, quire::text::spacesAndTabs);
  std::vector<PaletteItem> out;
  if (q.empty()) {
    for (const PaletteItem& item : items_) {
      if (out.size() == maxRanked) break;
      if (item.kind != windowKind) out.push_back(item);
    }
    return out;
  }
  // Holds pointers into items_, so the shorthand hook called below must not change the entries.
  std::vector<std::pair<std::int64_t, const PaletteItem*>> scored;
  for (const PaletteItem& item : items_) {
    if (auto score = matchScore(item, q)) scored.emplace_back(*score, &item);
  }
  out = shorthand ? shorthand(q) : std::vector<PaletteItem>{};
  // Stable, so equal scores keep the order in which the entries were added.
  std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  const std::size_t n = std::min(scored.size(), maxRanked);
  for (std::size_t i = 0; i < n; ++i) out.push_back(*scored[i].second);
  return out;
}

void PaletteModel::moveSelection(int rows) {
  const int n = static_cast<int>(filtered().size());
  if (n == 0) return;
  // The remainder of a negative number is negative in C++, hence the added n: up from row 0 of 5
  // gives -1, then 4.
  selection_ = ((selection_ + rows) % n + n) % n;
  notify();
}

void PaletteModel::runSelected() {
  const std::vector<PaletteItem> results = filtered();
  // The setters don't clamp the highlight, so it is checked here.
  if (selection_ < 0 || static_cast<std::size_t>(selection_) >= results.size()) {
    beep();
    return;
  }
  const PaletteItem::Action action = results[static_cast<std::size_t>(selection_)].action;
  close();
  run(action);
}

}  // namespace tilewick
