/*
 * Checks when repeated placements of an app lead to an offer of a rule. Snaps go through record in
 * order, and the suggester keeps a run for each app and remembers which apps had an offer.
 */
#include "core/rule_suggester.hpp"

#include <gtest/gtest.h>

#include <vector>

using quire::RuleSuggester;

namespace {
// The fields with defaults come last so that a row can leave them out.
struct Snap {
  const char* appId;
  std::set<std::int64_t> zones;
  bool suppressed = false;
  const char* display = "D";
};

// The suggester is passed by reference, so a second call continues from the state the first one
// left.
std::vector<bool> run(RuleSuggester& s, const std::vector<Snap>& snaps, const std::set<std::string>& declined = {}) {
  std::vector<bool> answers;
  for (const Snap& snap : snaps) answers.push_back(s.record(snap.appId, snap.display, snap.zones, declined, snap.suppressed));
  return answers;
}
}  // namespace

TEST(RuleSuggester, OffersOnTheThresholdthPlacementInARow) {
  struct Case {
    const char* what;
    std::vector<Snap> snaps;
    std::vector<bool> answers;
  };
  // A suppressed third placement still counts, so the fourth gets the offer. The test for the
  // threshold is therefore "at least 3", not "exactly 3".
  const std::vector<Case> cases = {
      {"zone order plays no part; offered once",
       {{"A", {0, 1}}, {"A", {1, 0}}, {"A", {0, 1}}, {"A", {0, 1}}},
       {false, false, true, false}},
      {"moving elsewhere restarts", {{"A", {0}}, {"A", {1}}, {"A", {0}}}, {false, false, false}},
      {"other apps in between do not matter",
       {{"A", {0}}, {"B", {2}}, {"A", {0}}, {"A", {0}}},
       {false, false, false, true}},
      {"another display restarts", {{"A", {0}}, {"A", {0}, false, "E"}, {"A", {0}}}, {false, false, false}},
      {"suppressed keeps counting and marks nothing",
       {{"A", {0}}, {"A", {0}}, {"A", {0}, true}, {"A", {0}}},
       {false, false, false, true}},
  };
  for (const Case& c : cases) {
    RuleSuggester s(3);
    EXPECT_EQ(run(s, c.snaps), c.answers) << c.what;
  }
}

TEST(RuleSuggester, DeclinedNeverOfferedAndForgetStartsAfresh) {
  RuleSuggester declined(3);
  EXPECT_EQ(run(declined, {{"A", {0}}, {"A", {0}}, {"A", {0}}}, {"A"}), (std::vector<bool>{false, false, false}));
  EXPECT_TRUE(declined.offered().empty());

  RuleSuggester s(3);
  EXPECT_EQ(run(s, {{"A", {0}}, {"A", {0}}, {"A", {0}}}), (std::vector<bool>{false, false, true}));
  // Both records must go. A kept run would bring the offer too early, and a kept offer mark would
  // prevent it.
  s.forget("A");
  EXPECT_FALSE(s.last().contains("A"));
  EXPECT_FALSE(s.offered().contains("A"));
  EXPECT_EQ(run(s, {{"A", {0}}, {"A", {0}}, {"A", {0}}}), (std::vector<bool>{false, false, true}));
}
