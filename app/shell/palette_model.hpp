#pragma once
// The command palette's entries and its model: the query, the highlighted row,
// the entries of this opening and the ranking. Knows nothing of the services:
// the delegate fills the entries and the `shorthand`, `run` and `close` hooks.
// Main thread.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/window/visuals/drawn_image.hpp"
#include "app/window/window_types.hpp"
#include "core/app_command.hpp"
#include "core/uuid.hpp"

namespace tilewick {

struct PaletteItem {
  // A symbol drawn white on a tile of the named colour ("blue", "purple"...).
  struct Symbol {
    std::string name;
    std::string color;
    friend bool operator==(const Symbol&, const Symbol&) = default;
  };
  // A round badge in the zone's colour with the zone's number.
  struct Zone {
    std::int64_t zone = 0;
    friend bool operator==(const Zone&, const Zone&) = default;
  };
  using Icon = std::variant<Symbol, ImagePtr, Zone>;
  // A command of the shared vocabulary, or a window to raise and focus.
  using Action = std::variant<quire::AppCommand, WindowRef>;

  quire::Uuid id = quire::Uuid::random();
  std::string title;
  std::string subtitle;
  std::string kind;
  Icon icon;
  std::string keys;
  Action action;
  std::string keywords;
};

class PaletteModel {
 public:
  static constexpr std::size_t maxRanked = 40;
  static constexpr std::int64_t keywordPenalty = 3;
  static constexpr const char* windowKind = "Window";

  const std::string& query() const { return query_; }
  // Every new query highlights the first row again.
  void setQuery(std::string query);
  int selection() const { return selection_; }
  void setSelection(int row);
  const std::vector<PaletteItem>& items() const { return items_; }
  void setItems(std::vector<PaletteItem> items);
  // Entries that arrive while the palette is open, in one change.
  void appendItems(std::vector<PaletteItem> items);

  std::function<std::vector<PaletteItem>(const std::string&)> shorthand = [](const std::string&) {
    return std::vector<PaletteItem>{};
  };
  std::function<void(const PaletteItem::Action&)> run = [](const PaletteItem::Action&) {};
  std::function<void()> close = [] {};
  std::function<void()> beep = [] {};
  // Told after every change of the query, the highlight or the entries.
  std::function<void()> changed;

  // The results for the current query: the shorthand entries, then at most 40
  // ranked ones; with a blank query the first 40 entries that are not windows.
  std::vector<PaletteItem> filtered() const;
  // The title's score, or the keywords' 3 points lower, whichever is better.
  static std::optional<std::int64_t> matchScore(const PaletteItem& item, std::string_view query);
  void moveSelection(int rows);
  // Closes the palette, then runs the highlighted entry; beeps when there is none.
  void runSelected();

 private:
  void notify();

  std::string query_;
  int selection_ = 0;
  std::vector<PaletteItem> items_;
};

}  // namespace tilewick
