/*
 * Pins which live window each saved window is paired with: first by number within the same app,
 * then by title within the app, then by position among what that app has left.
 */
#include "core/arrangement_matcher.hpp"

#include <gtest/gtest.h>

using namespace quire;
using ArrangementMatcher::Window;
using Pairs = std::vector<std::pair<std::size_t, std::size_t>>;

TEST(ArrangementMatcher, PairsByNumberThenByTitle) {
  struct Case {
    const char* name;
    // Windows are written as number, app, title. An expected pair is the saved index followed by
    // the live index.
    std::vector<Window> saved, live;
    Pairs expected;
  };
  // In the leftovers row, saved 1 takes live 0 through number 2. Neither "gone" nor "b" has a live
  // title to match, so saved 0 and 2 take live 1 and 2 in list order.
  const Case cases[] = {
      {"the number wins over the title",
       {{5, "X", "Doc"}},
       {{7, "X", "Doc"}, {5, "X", "Other"}},
       {{0, 1}}},
      {"titles pair windows without numbers",
       {{std::nullopt, "Y", "A"}, {std::nullopt, "Y", "B"}},
       {{std::nullopt, "Y", "B"}, {std::nullopt, "Y", "A"}},
       {{0, 1}, {1, 0}}},
      {"a reused number of another app does not pair",
       {{5, "org.example.editor", "notes"}},
       {{5, "org.example.browser", "news"}, {9, "org.example.editor", "notes"}},
       {{0, 1}}},
      {"a reused number of another app with no window of the app",
       {{5, "org.example.editor", "notes"}},
       {{5, "org.example.browser", "notes"}},
       {}},
      {"the same number later in the list with the right app",
       {{5, "X", "a"}},
       {{5, "Y", "a"}, {5, "X", "b"}},
       {{0, 1}}},
      {"apps without saved windows are never paired",
       {{std::nullopt, "X", "a"}},
       {{std::nullopt, "Z", "a"}},
       {}},
      {"leftovers of an app pair by position",
       {{1, "X", "gone"}, {2, "X", "a"}, {std::nullopt, "X", "b"}},
       {{2, "X", "a"}, {8, "X", "c"}, {9, "X", "d"}},
       {{0, 1}, {1, 0}, {2, 2}}},
      {"each live window at most once",
       {{3, "X", "a"}, {3, "X", "a"}},
       {{3, "X", "a"}},
       {{0, 0}}},
      {"apps taken in order, result by saved index",
       {{std::nullopt, "b", "t"}, {std::nullopt, "a", "t"}, {std::nullopt, "b", "u"}},
       {{std::nullopt, "b", "u"}, {std::nullopt, "a", "t"}, {std::nullopt, "b", "t"}},
       {{0, 2}, {1, 1}, {2, 0}}},
      {"nothing saved", {}, {{1, "X", "a"}}, {}},
  };
  // The comparison includes the order of the pairs, so results must come sorted by saved index,
  // whichever step found them.
  for (const auto& c : cases) EXPECT_EQ(ArrangementMatcher::match(c.saved, c.live), c.expected) << c.name;
}
