/*
 * Checks the palette's filtering, ranking, highlight and run logic with no window or service
 * behind it. A test gives the model items and a query, then reads filtered or selection. The model
 * reaches the outside only through the hooks shorthand, close, run and beep, which the tests
 * replace with lambdas that count or record. Setting a query also puts the highlight back on the
 * first row, so moves belong after it.
 */
#include "app/shell/palette_model.hpp"

#include <gtest/gtest.h>

namespace tilewick {
namespace {

using quire::AppCommand;

// The default kind is not "Window", so these entries also show for a blank query. They share one
// action; a test that must tell entries apart by what they run has to replace it.
PaletteItem make(std::string title, std::string kind = "Arrange", std::string keywords = {}) {
  PaletteItem item;
  item.title = std::move(title);
  item.kind = std::move(kind);
  item.keywords = std::move(keywords);
  item.action = AppCommand::simple(AppCommand::Case::showZones);
  return item;
}

std::vector<std::string> titles(const std::vector<PaletteItem>& items) {
  std::vector<std::string> out;
  for (const auto& i : items) out.push_back(i.title);
  return out;
}

TEST(PaletteModelTest, BlankQueryShowsTheFirstFortyEntriesThatAreNotWindows) {
  for (const std::string query : {"", "   ", "\t "}) {
    PaletteModel model;
    // The window stands first in the list on purpose: it must be skipped without using up one of
    // the forty places. Of the 45 others, Entry 0 to Entry 39 remain.
    std::vector<PaletteItem> items{make("Mail", "Window")};
    for (int i = 0; i < 45; ++i) items.push_back(make("Entry " + std::to_string(i)));
    model.setItems(items);
    // Stays at zero because a query of nothing but spaces or tabs counts as blank and must not
    // reach the shorthand hook.
    int shorthandCalls = 0;
    model.shorthand = [&](const std::string&) {
      ++shorthandCalls;
      return std::vector<PaletteItem>{make("Snap to Zone 2", "Zone")};
    };
    model.setQuery(query);
    const auto results = model.filtered();
    ASSERT_EQ(results.size(), 40u) << "query '" << query << "'";
    EXPECT_EQ(results.front().title, "Entry 0");
    EXPECT_EQ(results.back().title, "Entry 39");
    EXPECT_EQ(shorthandCalls, 0);
  }
}

// The limit of forty applies to the ranked entries alone. All 50 match, 40 are kept and the
// shorthand entry is put on top, which makes 41.
TEST(PaletteModelTest, ShorthandEntriesStandAboveFortyRankedOnes) {
  PaletteModel model;
  std::vector<PaletteItem> items;
  for (int i = 0; i < 50; ++i) items.push_back(make("Zone 2 entry " + std::to_string(i)));
  model.setItems(items);
  model.shorthand = [](const std::string& text) {
    EXPECT_EQ(text, "zone 2");  // trimmed
    return std::vector<PaletteItem>{make("Snap to Zone 2", "Zone")};
  };
  model.setQuery("  zone 2 ");
  const auto results = model.filtered();
  ASSERT_EQ(results.size(), 41u);
  EXPECT_EQ(results.front().title, "Snap to Zone 2");
}

// "Other" is first in the list but matches only by its keyword, so it drops below both titles.
// Tidy A and Tidy B score the same and keep their given order, while Settings doesn't match and is
// left out.
TEST(PaletteModelTest, RanksByScoreKeepingEqualScoresInOrderAndKeywordsThreeLower) {
  PaletteModel model;
  model.setItems({make("Other", "Layout", "tidy"), make("Tidy A"), make("Tidy B"), make("Settings")});
  model.setQuery("tidy");
  EXPECT_EQ(titles(model.filtered()), (std::vector<std::string>{"Tidy A", "Tidy B", "Other"}));

  const auto byTitle = PaletteModel::matchScore(make("tidy"), "tidy");
  const auto byKeyword = PaletteModel::matchScore(make("zzz", "Layout", "tidy"), "tidy");
  // Both scores must exist before they are dereferenced; an entry that doesn't match has none, as
  // the last check shows.
  ASSERT_TRUE(byTitle && byKeyword);
  EXPECT_EQ(*byKeyword, *byTitle - 3);
  EXPECT_FALSE(PaletteModel::matchScore(make("Settings", "App", ""), "qx"));
}

// The query matches the window through its keyword "Mail", not its title, and a typed query lifts
// the rule that hides windows.
TEST(PaletteModelTest, WindowsAppearOnlyOnceSomethingIsTyped) {
  PaletteModel model;
  model.setItems({make("Tidy"), make("Inbox", "Window", "Mail")});
  model.setQuery("mail");
  EXPECT_EQ(titles(model.filtered()), (std::vector<std::string>{"Inbox"}));
}

TEST(PaletteModelTest, TypingHighlightsTheFirstRowAndArrowsWrapAround) {
  PaletteModel model;
  model.setItems({make("A"), make("B"), make("C")});
  struct Case {
    std::vector<int> moves;
    int expected;
  };
  // With three rows, -1 from row 0 wraps to 2, and four steps up go 2, 1, 0, 2. Each case relies
  // on setQuery putting the highlight back to 0, even though the query stays empty.
  for (const Case& c : std::vector<Case>{{{-1}, 2}, {{1, 1, 1}, 0}, {{1, 1}, 2}, {{-1, -1, -1, -1}, 2}}) {
    model.setQuery("");
    for (int d : c.moves) model.moveSelection(d);
    EXPECT_EQ(model.selection(), c.expected);
  }
  model.moveSelection(1);
  model.setQuery("b");
  EXPECT_EQ(model.selection(), 0);
  // No row matches, so there is nothing to wrap around; the move must leave the selection at 0.
  model.setQuery("qqq");
  model.moveSelection(1);
  EXPECT_EQ(model.selection(), 0);
}

// The order of the recorded events matters: the palette has to be closed before the command runs.
TEST(PaletteModelTest, RunClosesFirstThenRunsTheHighlightedEntryOrBeeps) {
  PaletteModel model;
  std::vector<std::string> events;
  model.close = [&] { events.push_back("close"); };
  model.run = [&](const PaletteItem::Action& a) {
    events.push_back(std::get<AppCommand>(a) == AppCommand::tidy(true) ? "run tidy all" : "run other");
  };
  model.beep = [&] { events.push_back("beep"); };
  PaletteItem all = make("Tidy All");
  all.action = AppCommand::tidy(true);
  model.setItems({make("Tidy This"), all});
  // Moves off the first row, whose action would be recorded as "run other".
  model.moveSelection(1);
  model.runSelected();
  EXPECT_EQ(events, (std::vector<std::string>{"close", "run tidy all"}));

  events.clear();
  // With no row to run, the only event is the beep: close isn't called, so the palette stays up.
  model.setQuery("nothing matches this");
  model.runSelected();
  EXPECT_EQ(events, (std::vector<std::string>{"beep"}));
}

}  // namespace
}  // namespace tilewick
