/*
 * Checks AppRule as a value: the text it shows for its zones, the screen and zones it resolves to
 * on the current displays, its trigger texts and its JSON form. The first two tests build rules in
 * memory through ruleWith, while the JSON test starts from the fullRule text and edits parsed
 * copies of it to provoke errors.
 */
#include "core/app_rule.hpp"

#include <gtest/gtest.h>

using namespace quire;
using Kind = json::DecodingError::Kind;

namespace {

// Only the zones and the display key vary between cases. Each call draws a new random id, so no
// expectation may depend on it.
AppRule ruleWith(std::vector<std::int64_t> zones, std::string displayKey = "B") {
  return AppRule{Uuid::random(), "org.example.editor", "Editor", std::move(displayKey), "Right", std::move(zones),
                 AppRule::Trigger::everyWindow};
}

// All screens share one geometry, so resolving can tell them apart only by key and by position in
// the list.
ScreenInfo screen(std::string key) { return ScreenInfo{Rect(0, 0, 100, 100), Rect(0, 0, 100, 90), key, key}; }

// Holds the seven required keys plus "extra", which reading must ignore. The zones are out of
// order on purpose, so a read that sorted them would show.
constexpr const char* fullRule = R"({"id": "E621E1F8-C36C-495A-93FC-0C247A3E6E5F", "bundleID": "org.example.editor",
  "appName": "Editor", "displayKey": "B", "displayName": "Right", "zones": [2, 0], "trigger": "firstWindow",
  "extra": true})";

}  // namespace

TEST(AppRule, ZoneSummarySortsAndCountsFromOne) {
  // Zones are stored from zero and shown from one: {3, 0} is sorted to 0, 3 and becomes "1+4".
  // Duplicates stay, and the INT64_MAX row holds only if adding one does not overflow a signed
  // 64-bit value.
  const std::pair<std::vector<std::int64_t>, const char*> cases[] = {
      {{2}, "zone 3"},
      {{3, 0}, "zones 1+4"},
      {{1, 0}, "zones 1+2"},
      {{4, 4}, "zones 5+5"},
      {{}, "zone "},
      {{-1}, "zone 0"},
      {{INT64_MAX}, "zone 9223372036854775808"},
  };
  for (const auto& [zones, summary] : cases) {
    AppRule rule = ruleWith(zones);
    EXPECT_EQ(rule.zoneSummary(), summary);
    EXPECT_EQ(rule.zones, zones);  // the rule itself stays in its order
  }
}

TEST(AppRule, ResolvedTargetOnTheCurrentDisplays) {
  const std::vector<ScreenInfo> screens{screen("A"), screen("B"), screen("C")};
  struct Case {
    const char* name;
    std::vector<std::int64_t> zones;
    std::string displayKey;
    std::vector<ScreenInfo> screens;
    std::vector<std::int64_t> counts;
    std::optional<AppRule::Target> expected;
  };
  // Each count belongs to the screen at the same index. In the first row "B" is screen 1 with 4
  // zones, so 0 stays and 5 is dropped. "Z" matches nothing and falls back to screen 0, where {1,
  // 0, 1} comes back sorted and without the duplicate. "C" is found at index 2 but has no count,
  // which gives no target instead of the fallback.
  const Case cases[] = {
      {"keeps the zones that exist", {0, 5}, "B", screens, {2, 4, 4}, AppRule::Target{1, {0}}},
      {"no zone exists", {5, 7}, "B", screens, {2, 4, 4}, std::nullopt},
      {"unknown display uses the primary", {1, 0, 1}, "Z", screens, {2, 4, 4}, AppRule::Target{0, {0, 1}}},
      {"match beyond the counts", {0}, "C", screens, {2, 4}, std::nullopt},
      {"negative ids are dropped", {-1, 3}, "A", screens, {4}, AppRule::Target{0, {3}}},
      {"no screens", {0}, "A", {}, {4}, std::nullopt},
      {"empty zones never resolve", {}, "A", screens, {4, 4, 4}, std::nullopt},
      {"first screen with the key wins", {0}, "B", {screen("A"), screen("B"), screen("B")}, {1, 1, 1},
       AppRule::Target{1, {0}}},
  };
  for (const auto& c : cases) {
    AppRule rule = ruleWith(c.zones, c.displayKey);
    EXPECT_EQ(rule.resolvedTarget(c.screens, c.counts), c.expected) << c.name;
  }
}

TEST(AppRule, TriggerTexts) {
  const std::vector<AppRule::Trigger> all{AppRule::Trigger::firstWindow, AppRule::Trigger::everyWindow};
  EXPECT_EQ(AppRule::Trigger::allCases(), all);
  EXPECT_EQ(all[0].title(), "First window after launch");
  EXPECT_EQ(all[1].title(), "Every new window");
  for (auto t : all) EXPECT_EQ(AppRule::Trigger::fromJsonText(t.jsonText()), t);
  // Trigger texts are case-sensitive, and an unknown one gives no value instead of a default.
  EXPECT_FALSE(AppRule::Trigger::fromJsonText("FirstWindow").has_value());
}

TEST(AppRule, JsonRoundTripAndRequiredKeys) {
  auto read = [](std::string_view text) { return json::decode(text, AppRule::decode); };
  auto rule = read(fullRule);
  ASSERT_TRUE(rule.ok());
  EXPECT_EQ(rule->id.string(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
  EXPECT_EQ(rule->zones, (std::vector<std::int64_t>{2, 0}));
  EXPECT_EQ(rule->trigger, AppRule::Trigger::firstWindow);
  EXPECT_EQ(rule->displayName, "Right");
  auto back = read(json::encode(rule->encode(), json::Style::compact).value());
  ASSERT_TRUE(back.ok());
  // Compares values and not texts, because the input carries an extra key that encoding drops.
  EXPECT_EQ(back.value(), rule.value());
  EXPECT_FALSE(rule->encode().contains("extra"));

  auto emptyZones = read(R"({"id": "E621E1F8-C36C-495A-93FC-0C247A3E6E5F", "bundleID": "b", "appName": "a",
    "displayKey": "k", "displayName": "n", "zones": [], "trigger": "everyWindow"})");
  ASSERT_TRUE(emptyZones.ok());
  // An empty zone list is valid to read, yet such a rule has no target even when its display is
  // present.
  EXPECT_FALSE(emptyZones->resolvedTarget({screen("k")}, {4}).has_value());

  for (const char* key : {"id", "bundleID", "appName", "displayKey", "displayName", "zones", "trigger"}) {
    // Parses the full rule afresh for each key, so exactly one key is missing and the error must
    // name that one.
    json::Json j = json::Json::parse(fullRule);
    j.erase(key);
    auto r = read(j.dump());
    ASSERT_FALSE(r.ok()) << key;
    EXPECT_EQ(r.error().kind, Kind::keyNotFound) << key;
    EXPECT_EQ(r.error().key, key);
  }
  const std::pair<const char*, json::Json> wrong[] = {
      {"trigger", "always"}, {"zones", json::Json::array({1.5})}, {"zones", json::Json::array({"1"})},
      {"id", "not-a-uuid"},  {"appName", 3},
  };
  for (const auto& [key, value] : wrong) {
    json::Json j = json::Json::parse(fullRule);
    j[key] = value;
    auto r = read(j.dump());
    ASSERT_FALSE(r.ok()) << key;
    // Only the first path element is compared, so the error kind and whatever follows the key,
    // such as a position inside zones, stay open.
    EXPECT_EQ(r.error().codingPath.at(0), key);
  }
}
