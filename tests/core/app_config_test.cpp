/*
 * Checks the configuration from JSON text to an AppConfig and back, and then the operations on it.
 * The read tests fix the defaults and the exact error messages, and the write tests require that
 * encoded text reads back equal. The rest cover the built-in configuration, the upgrade to version
 * 2, lookups and edits, above all that ids held by assignments and defaults stay usable when
 * layouts change. Two documents at the top serve as the base, and most cases alter one place in a
 * copy of them.
 */
#include "core/app_config.hpp"

#include <cmath>
#include <gtest/gtest.h>

#include "core/json_edits.hpp"

using namespace quire;

namespace {

// The documents below spell these ids out again inside raw strings, so a change here must be made
// there too.
constexpr const char* layoutA = "11111111-1111-4111-8111-111111111111";
constexpr const char* layoutB = "22222222-2222-4222-8222-222222222222";

// Two layouts, every other key at a value of its own.
constexpr const char* fullDocument = R"({
  "version": 2,
  "layouts": [
    {"id": "11111111-1111-4111-8111-111111111111", "name": "Halves", "gap": 8,
     "kind": {"grid": {"rows": [1], "columns": [0.5, 0.5], "cells": [[0, 1]]}}},
    {"id": "22222222-2222-4222-8222-222222222222", "name": "Free", "gap": 4,
     "kind": {"canvas": [{"id": 0, "rect": [[0, 0], [0.5, 1]]}]}}
  ],
  "assignments": {"DELL-1": "22222222-2222-4222-8222-222222222222"},
  "defaultLayoutID": "11111111-1111-4111-8111-111111111111",
  "settings": {"spanDistance": 40, "dragModifier": "control", "meetingWorkspace": "Calls"},
  "rules": [{"id": "33333333-3333-4333-8333-333333333333", "bundleID": "org.example.editor", "appName": "Editor",
             "displayKey": "DELL-1", "displayName": "Dell", "zones": [1], "trigger": "everyWindow"}],
  "workspaces": [{"id": "44444444-4444-4444-8444-444444444444", "name": "Writing", "launchMissingApps": false,
                  "entries": [{"bundleID": "org.example.editor", "appName": "Editor", "title": "draft",
                               "displayKey": "DELL-1", "rect": [[0, 0], [0.5, 1]]}]}],
  "declinedRuleSuggestions": ["org.example.mail"],
  "ultrawideLayoutID": "22222222-2222-4222-8222-222222222222"
})";

// With every key but the layouts left out, this shows what the reader fills in. The id layoutB is
// the grid "Grid 2×2" here but the canvas "Free" in the full document.
constexpr const char* onlyLayouts = R"({"layouts": [
  {"id": "11111111-1111-4111-8111-111111111111", "name": "Halves", "gap": 8,
   "kind": {"grid": {"rows": [1], "columns": [0.5, 0.5], "cells": [[0, 1]]}}},
  {"id": "22222222-2222-4222-8222-222222222222", "name": "Grid 2×2", "gap": 8,
   "kind": {"grid": {"rows": [0.5, 0.5], "columns": [0.5, 0.5], "cells": [[0, 1], [2, 3]]}}}]})";

Uuid id(const char* text) { return Uuid::parse(text).value(); }

// Despite the name, a failed read does not stop the test: ASSERT macros work only in functions
// that return void, so this records the failure and goes on with the built-in configuration
// instead of touching a missing value.
AppConfig decodedOrDie(std::string_view text) {
  auto r = AppConfig::decoded(text);
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : AppConfig::loadErrorMessage(r.error()));
  return r.ok() ? r.value() : AppConfig::defaultConfig();
}

// If the text decodes after all, the failure is recorded and the empty result also differs from
// any message a caller expects.
std::string errorText(std::string_view text) {
  auto r = AppConfig::decoded(text);
  EXPECT_FALSE(r.ok()) << text;
  return r.ok() ? std::string() : AppConfig::loadErrorMessage(r.error());
}

// Each call draws a new id, so two rules for one application are separate records that share only
// the application's id and the other fixed fields.
AppRule rule(std::string appId, std::string displayKey = "A") {
  return AppRule{Uuid::random(), std::move(appId), "App", std::move(displayKey), "Display", {0},
                 AppRule::Trigger::firstWindow};
}

}  // namespace

// The values differ from the defaults where possible, so a key that the reader skipped would show
// up here; the default layout is the exception, since the first layout is also what an absent key
// gives.
TEST(AppConfigRead, FullDocument) {
  const AppConfig c = decodedOrDie(fullDocument);
  EXPECT_EQ(c.version, 2);
  ASSERT_EQ(c.layouts.size(), 2u);
  EXPECT_EQ(c.layouts[1].name, "Free");
  EXPECT_EQ(c.assignments.at("DELL-1"), id(layoutB));
  EXPECT_EQ(c.defaultLayoutID, id(layoutA));
  EXPECT_EQ(c.settings.spanDistance, 40);
  EXPECT_EQ(c.settings.dragModifier, Settings::DragModifier::control);
  EXPECT_EQ(c.settings.meetingWorkspace, "Calls");
  ASSERT_EQ(c.rules.size(), 1u);
  EXPECT_EQ(c.rules[0].trigger, AppRule::Trigger::everyWindow);
  ASSERT_EQ(c.workspaces.size(), 1u);
  EXPECT_EQ(c.workspaces[0].entries.at(0).title, "draft");
  EXPECT_EQ(c.declinedRuleSuggestions, std::vector<std::string>{"org.example.mail"});
  EXPECT_EQ(c.ultrawideLayoutID, id(layoutB));
}

// An absent key and a null one must read the same. "layouts" is not in the list because null is an
// error there. An absent version counts as 2, so such a file is not upgraded, and an absent
// default layout becomes the first one.
TEST(AppConfigRead, AbsentAndNullKeysTakeDefaults) {
  json::Json withNulls = json::Json::parse(onlyLayouts);
  for (const char* key : {"version", "assignments", "defaultLayoutID", "settings", "rules", "workspaces",
                          "declinedRuleSuggestions", "ultrawideLayoutID"}) {
    withNulls[key] = nullptr;
  }
  // The first text lacks the keys altogether and the second has each of them as null.
  for (const std::string& text : {std::string(onlyLayouts), withNulls.dump()}) {
    const AppConfig c = decodedOrDie(text);
    EXPECT_EQ(c.version, 2);
    EXPECT_EQ(c.layouts.size(), 2u);
    EXPECT_TRUE(c.assignments.empty());
    EXPECT_EQ(c.defaultLayoutID, id(layoutA));
    EXPECT_EQ(c.settings, Settings());
    EXPECT_TRUE(c.rules.empty());
    EXPECT_TRUE(c.workspaces.empty());
    EXPECT_TRUE(c.declinedRuleSuggestions.empty());
    EXPECT_FALSE(c.ultrawideLayoutID.has_value());
  }
  // A version above the current one is kept.
  EXPECT_EQ(decodedOrDie(fixtures::editedJson(onlyLayouts, "/version", 7)).version, 7);
}

// The messages are compared in full, path included. The path counts array places from zero, and a
// missing key is reported at the object that lacks it ("layouts › 0"), while a wrong value is
// reported at the key itself ("settings › spanDistance").
TEST(AppConfigRead, LoadErrorTexts) {
  struct Case {
    std::string document;
    std::string message;
  };
  const std::string dflt = fullDocument;
  // An edit with std::nullopt removes the key, which is how the "missing" cases are made. The grid
  // case sets columns of 0.5 and 0.6, which add up to 1.1 and not to 1.
  const Case cases[] = {
      {"[]", "Expected to decode Dictionary but found an array instead."},
      {"{}", "missing \"layouts\""},
      {R"({"layouts": []})", "No layouts in config"},
      {R"({"layouts": null})", "layouts: Expected Array value but found null instead."},
      {R"({"layouts": {}})", "layouts: Expected to decode Array but found a dictionary instead."},
      {fixtures::editedJson(dflt, "/layouts/0/gap", std::nullopt), "layouts \u203A 0: missing \"gap\""},
      {fixtures::editedJson(dflt, "/settings/spanDistance", "wide"),
       "settings \u203A spanDistance: Expected to decode Double but found a string instead."},
      {fixtures::editedJson(dflt, "/settings/dragModifier", "Shift"),
       "settings \u203A dragModifier: Cannot initialize DragModifier from invalid String value Shift"},
      {fixtures::editedJson(dflt, "/layouts/0/kind/grid/columns", json::Json::array({0.5, 0.6})),
       "layouts \u203A 0 \u203A kind \u203A grid: Invalid grid: rows and columns must each add up to 1, cells must "
       "be rows × columns, and every zone must be a rectangle"},
      {fixtures::editedJson(dflt, "/layouts/1/kind", json::Json::object({{"free", 1}})),
       "layouts \u203A 1 \u203A kind: Layout kind must be \"grid\" or \"canvas\""},
      {fixtures::editedJson(dflt, "/version", 1.5),
       "version: Parsed JSON number <1.5> does not fit in the expected integer type."},
      {fixtures::editedJson(dflt, "/assignments/DELL-1", "nope"),
       "assignments \u203A DELL-1: Attempted to decode UUID from invalid UUID string."},
      {fixtures::editedJson(dflt, "/workspaces/0/entries/0/title", std::nullopt),
       "workspaces \u203A 0 \u203A entries \u203A 0: missing \"title\""},
      {fixtures::editedJson(dflt, "/rules/0/trigger", "sometimes"),
       "rules \u203A 0 \u203A trigger: Cannot initialize Trigger from invalid String value sometimes"},
      {fixtures::editedJson(dflt, "/declinedRuleSuggestions/0", 5),
       "declinedRuleSuggestions \u203A 0: Expected to decode String but found a number instead."},
      // An empty list is refused only after every other key has been read.
      {fixtures::editedJson(fixtures::editedJson(dflt, "/layouts", json::Json::array()), "/settings/swapOnDrop", 1),
       "settings \u203A swapOnDrop: Expected to decode Bool but found a number instead."},
  };
  for (const auto& c : cases) EXPECT_EQ(errorText(c.document), c.message) << c.document;

  // The text in the brackets comes from the JSON parser, so only its frame is checked: the prefix,
  // the closing bracket, and that it stays on one line.
  for (const char* notJson : {"{", "", "{\"layouts\": [}", "\xff"}) {
    const std::string text = errorText(notJson);
    EXPECT_EQ(text.rfind("Not valid JSON (", 0), 0u) << text;
    EXPECT_EQ(text.back(), ')') << text;
    EXPECT_EQ(text.find('\n'), std::string::npos) << text;
  }
  // An error that carries no detail from the parser still needs words inside the brackets.
  json::DecodingError bare;
  bare.invalidJSON = true;
  EXPECT_EQ(AppConfig::loadErrorMessage(bare), "Not valid JSON (syntax error)");
  EXPECT_EQ(AppConfig::codingPathText({}), "");
  EXPECT_EQ(AppConfig::codingPathText({"settings", "spanDistance"}), "settings \u203A spanDistance");
}

TEST(AppConfigWrite, PrettySortedAndReadsBackEqual) {
  const AppConfig c = decodedOrDie(fullDocument);
  const std::string text = c.encoded().value();
  std::vector<std::size_t> positions;
  // The list is in alphabetical order, so rising positions in the text prove that the keys are
  // sorted.
  for (const char* key : {"assignments", "declinedRuleSuggestions", "defaultLayoutID", "layouts", "rules",
                          "settings", "ultrawideLayoutID", "version", "workspaces"}) {
    // A line break and exactly two spaces before the quote match top-level keys only; nested keys
    // are indented further, so a key of the same name deeper down cannot be found by mistake.
    positions.push_back(text.find("\n  \"" + std::string(key) + "\": "));
    EXPECT_NE(positions.back(), std::string::npos) << key;
  }
  EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
  EXPECT_NE(text.find("\"defaultLayoutID\": \"11111111-1111-4111-8111-111111111111\""), std::string::npos);
  EXPECT_EQ(decodedOrDie(text), c);
  // Encoding what was read gives the same bytes again, so loading and saving an unchanged file
  // does not alter it.
  EXPECT_EQ(decodedOrDie(text).encoded().value(), text);

  // Keys that are not part of the document are dropped.
  json::Json extra = json::Json::parse(fullDocument);
  // Unknown keys are added at three depths, because each level of the document is read by its own
  // code and must drop them.
  extra["comment"] = "hand edit";
  extra["settings"]["future"] = true;
  extra["layouts"][0]["colour"] = "red";
  EXPECT_EQ(decodedOrDie(extra.dump()), c);
  EXPECT_EQ(decodedOrDie(extra.dump()).encoded().value(), text);

  // Without an ultrawide layout the key is not written.
  AppConfig plain = decodedOrDie(onlyLayouts);
  EXPECT_EQ(plain.encoded()->find("ultrawideLayoutID"), std::string::npos);
  EXPECT_EQ(decodedOrDie(plain.encoded().value()), plain);

  const AppConfig builtIn = AppConfig::defaultConfig();
  EXPECT_EQ(decodedOrDie(builtIn.encoded().value()), builtIn);
}

// Bad text is repaired but a number that is not finite refuses the whole encoding, since JSON has
// no way to write NaN or infinity.
TEST(AppConfigWrite, RefusesNaNAndRepairsInvalidUtf8) {
  AppConfig c = decodedOrDie(fullDocument);
  // The byte C3 opens a two-byte character, but a space follows, so only that byte is replaced and
  // the space and "(3)" survive.
  c.workspaces[0].entries[0].title = "Inbox \xC3 (3)";
  c.rules[0].appName = "\xff";
  const auto text = c.encoded();
  ASSERT_TRUE(text.has_value());
  const AppConfig back = decodedOrDie(*text);
  EXPECT_EQ(back.workspaces[0].entries[0].title, "Inbox \xEF\xBF\xBD (3)");
  EXPECT_EQ(back.rules[0].appName, "\xEF\xBF\xBD");

  for (auto spoil : std::vector<std::function<void(AppConfig&)>>{
           [](AppConfig& d) { d.settings.spanDistance = std::nan(""); },
           [](AppConfig& d) { d.layouts[0].gap = INFINITY; },
           [](AppConfig& d) { d.workspaces[0].entries[0].rect.origin.x = std::nan(""); },
       }) {
    // Each case spoils a fresh copy of a configuration that has just been encoded, so the one
    // number it changes is the only possible cause of the refusal.
    AppConfig spoiled = c;
    spoil(spoiled);
    EXPECT_FALSE(spoiled.encoded().has_value());
  }
}

// The order matters as well as the names: the default is the first layout and the ultrawide layout
// is the last.
TEST(AppConfigBuiltIn, TemplatesThenUltrawide) {
  const AppConfig c = AppConfig::defaultConfig();
  const std::vector<std::string> names{"Halves",   "Thirds",   "Priority (¼ ½ ¼)", "Grid 2×2",
                                       "Grid 2×3", "Rows ×2", "Ultrawide Focus (½ centre, ¼ corners)"};
  ASSERT_EQ(c.layouts.size(), names.size());
  for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(c.layouts[i].name, names[i]);
  EXPECT_EQ(c.layouts.back().gap, 8);
  EXPECT_EQ(c.defaultLayoutID, c.layouts.front().id);
  EXPECT_EQ(c.ultrawideLayoutID, c.layouts.back().id);
  EXPECT_EQ(c.version, AppConfig::currentVersion);
  EXPECT_TRUE(c.assignments.empty());
  EXPECT_TRUE(c.rules.empty() && c.workspaces.empty() && c.declinedRuleSuggestions.empty());
  EXPECT_EQ(c.settings, Settings());
  // Two built-in configurations are never equal, even with the same names and settings, so a test
  // that compares before and after has to copy one instead of building a second.
  EXPECT_NE(AppConfig::defaultConfig(), AppConfig::defaultConfig());
}

// Only versions below 2 are upgraded. The upgrade adds the ultrawide layout unless it is already
// there, and fills in the ultrawide id only when none is set, even if the set id names no layout.
TEST(AppConfigBuiltIn, UpgradeToVersion2) {
  const std::string ultrawideLayout = json::Json{{"id", "55555555-5555-4555-8555-555555555555"},
                                                 {"name", "Ultrawide Focus (½ centre, ¼ corners)"},
                                                 {"gap", 8},
                                                 {"kind", Layout::ultrawide().kind.encode()}}
                                          .dump();
  // Puts the layout at the end under a known id, so a case can tell reuse (three layouts, that id)
  // from a second copy being added (four layouts).
  auto withUltrawide = [&](std::string doc) {
    json::Json j = json::Json::parse(doc);
    j["layouts"].push_back(json::Json::parse(ultrawideLayout));
    return j.dump();
  };
  const Uuid existing = id("55555555-5555-4555-8555-555555555555");
  struct Case {
    const char* name;
    std::string document;
    bool changes;
    std::size_t layoutCount;
    std::optional<Uuid> ultrawideID;  // none: the appended layout's id
  };
  const Case cases[] = {
      {"version 1 gains the layout", fixtures::editedJson(onlyLayouts, "/version", 1), true, 3, std::nullopt},
      {"version 2 is left alone", fixtures::editedJson(onlyLayouts, "/version", 2), false, 2, std::nullopt},
      {"absent version counts as 2", onlyLayouts, false, 2, std::nullopt},
      {"version 0 with the layout reuses it", withUltrawide(fixtures::editedJson(onlyLayouts, "/version", 0)), true,
       3, existing},
      {"an id already set stays",
       fixtures::editedJson(withUltrawide(fixtures::editedJson(onlyLayouts, "/version", 1)), "/ultrawideLayoutID",
                            layoutA),
       true, 3, id(layoutA)},
      {"a stale id stays too",
       fixtures::editedJson(fixtures::editedJson(onlyLayouts, "/version", -3), "/ultrawideLayoutID",
                            "66666666-6666-4666-8666-666666666666"),
       true, 3, id("66666666-6666-4666-8666-666666666666")},
  };
  for (const auto& c : cases) {
    AppConfig config = decodedOrDie(c.document);
    const AppConfig before = config;
    EXPECT_EQ(config.upgradeToVersion2(), c.changes) << c.name;
    EXPECT_EQ(config.layouts.size(), c.layoutCount) << c.name;
    // A refused upgrade must leave everything as it was, not just the version, so the whole
    // configuration is compared.
    if (!c.changes) {
      EXPECT_EQ(config, before) << c.name;
      continue;
    }
    EXPECT_EQ(config.version, 2) << c.name;
    EXPECT_EQ(config.layouts.back().name, Layout::ultrawideName) << c.name;
    // The id of an appended layout is not known beforehand, so an empty expectation is replaced
    // with the id of the last layout.
    EXPECT_EQ(config.ultrawideLayoutID, c.ultrawideID.value_or(config.layouts.back().id)) << c.name;
    // The version is now 2, so a second call does nothing; running the upgrade at every start is
    // harmless.
    EXPECT_FALSE(config.upgradeToVersion2()) << c.name;
  }
}

// A display gets the ultrawide layout when its number is at least 2.6 and it has no assignment
// yet. So A gets it at 2.6, B misses it at 2.59, and C keeps "Halves" despite 3.5.
TEST(AppConfigBuiltIn, AssignUltrawideLayout) {
  AppConfig c = AppConfig::defaultConfig();
  const Uuid halves = c.layouts[0].id;
  c.assignLayout(halves, "C");
  EXPECT_TRUE(c.assignUltrawideLayout({{"A", 2.6}, {"B", 2.59}, {"C", 3.5}}));
  EXPECT_EQ(c.assignments.at("A"), *c.ultrawideLayoutID);
  EXPECT_FALSE(c.assignments.contains("B"));
  EXPECT_EQ(c.assignments.at("C"), halves);
  // A now has an assignment, C had one and B is still too low, so nothing changes and the result
  // is false.
  EXPECT_FALSE(c.assignUltrawideLayout({{"A", 2.6}, {"B", 2.59}, {"C", 3.5}}));

  AppConfig stale = AppConfig::defaultConfig();
  // An ultrawide id that names no layout must not be handed out, since displays would then point
  // at nothing; a missing id is treated alike.
  stale.ultrawideLayoutID = Uuid::random();
  EXPECT_FALSE(stale.assignUltrawideLayout({{"A", 4}}));
  stale.ultrawideLayoutID.reset();
  EXPECT_FALSE(stale.assignUltrawideLayout({{"A", 4}}));
  EXPECT_TRUE(stale.assignments.empty());
}

// Layout and workspace names ignore case by full folding, so "STRASSE" finds "Straße", but spaces
// are not trimmed. Application ids must match exactly.
TEST(AppConfigLookups, ByNameIdAppAndDisplay) {
  AppConfig c = decodedOrDie(onlyLayouts);
  c.workspaces.push_back(Workspace{Uuid::random(), "Straße", {}, false});
  c.upsertRule(rule("org.example.editor"));

  EXPECT_EQ(c.layoutNamed("GRID 2×2")->id, id(layoutB));
  EXPECT_EQ(c.layoutNamed("halves")->id, id(layoutA));
  EXPECT_FALSE(c.layoutNamed(" halves").has_value());
  EXPECT_EQ(c.workspaceNamed("STRASSE")->name, "Straße");
  EXPECT_FALSE(c.workspaceNamed("Strasse ").has_value());
  EXPECT_TRUE(c.ruleForAppId("org.example.editor").has_value());
  EXPECT_FALSE(c.ruleForAppId("org.example.Editor").has_value());
  EXPECT_EQ(c.layoutWithID(id(layoutB))->name, "Grid 2×2");
  EXPECT_FALSE(c.layoutWithID(Uuid::random()).has_value());

  // Effective layout: assignment, else default, else first.
  c.assignLayout(id(layoutB), "right");
  // The stale id is written straight into the map because assignLayout ignores ids that belong to
  // no layout.
  c.assignments["stale"] = Uuid::random();
  const std::pair<std::string, const char*> effective[] = {
      {"right", layoutB}, {"stale", layoutA}, {"unknown", layoutA}};
  for (const auto& [key, expected] : effective) EXPECT_EQ(c.effectiveLayout(key).id, id(expected)) << key;
  c.defaultLayoutID = id(layoutB);
  EXPECT_EQ(c.effectiveLayout("stale").id, id(layoutB));
  // With the default stale as well, the last resort is the first layout, so "stale" goes from
  // layoutB back to layoutA.
  c.defaultLayoutID = Uuid::random();
  EXPECT_EQ(c.effectiveLayout("stale").id, id(layoutA));
  // The answer goes by the effective layout, not by the assignments alone: "unknown" and "stale"
  // both fall back to the first layout and so count as using it. The result keeps the order of the
  // keys passed in.
  EXPECT_EQ(c.displaysUsingLayout(id(layoutA), {"unknown", "right", "stale"}),
            (std::vector<std::string>{"unknown", "stale"}));
  EXPECT_EQ(c.displaysUsingLayout(id(layoutB), {"unknown", "right", "stale"}), std::vector<std::string>{"right"});
}

TEST(AppConfigEdits, AssignUpsertAndRules) {
  AppConfig c = decodedOrDie(onlyLayouts);
  // An id that no layout has is ignored, so this call cannot create a dangling assignment.
  c.assignLayout(Uuid::random(), "A");
  EXPECT_TRUE(c.assignments.empty());
  c.assignLayout(id(layoutA), "A");
  c.assignLayout(id(layoutB), "A");
  EXPECT_EQ(c.assignments.at("A"), id(layoutB));

  Layout renamed = c.layouts[0];
  renamed.name = "Two";
  // A layout with a known id is replaced where it stands, which keeps the list's order; one with a
  // new id goes to the end.
  c.upsertLayout(renamed);
  EXPECT_EQ(c.layouts.size(), 2u);
  EXPECT_EQ(c.layouts[0].name, "Two");
  Layout fresh = Layout::ultrawide();
  c.upsertLayout(fresh);
  EXPECT_EQ(c.layouts.size(), 3u);
  EXPECT_EQ(c.layouts.back(), fresh);

  // A hand-edited file with two rules for one application keeps one, at the end.
  c.rules = {rule("x"), rule("dup"), rule("y"), rule("dup")};
  const AppRule newest = rule("dup", "B");
  // Unlike a layout, a rule does not keep its place. Both "dup" rules are removed and the new one
  // is appended, so four rules become three: x, y, dup.
  c.upsertRule(newest);
  ASSERT_EQ(c.rules.size(), 3u);
  EXPECT_EQ(c.rules[0].appId, "x");
  EXPECT_EQ(c.rules[1].appId, "y");
  EXPECT_EQ(c.rules[2], newest);
  // Ids that differ in case are different applications, so this adds a fourth rule and replaces
  // none.
  c.upsertRule(rule("DUP"));
  EXPECT_EQ(c.rules.size(), 4u);
}

TEST(AppConfigEdits, RemoveLayoutRepairsReferences) {
  // The only layout left cannot be removed, so there is always a first layout for effectiveLayout
  // to fall back on.
  AppConfig one = decodedOrDie(fixtures::editedJson(onlyLayouts, "/layouts/1", std::nullopt));
  EXPECT_FALSE(one.removeLayout(id(layoutA)));
  EXPECT_EQ(one.layouts.size(), 1u);

  AppConfig c = AppConfig::defaultConfig();
  const AppConfig before = c;
  EXPECT_FALSE(c.removeLayout(Uuid::random()));
  EXPECT_EQ(c, before);

  // Removing the default layout: the new first layout becomes the default.
  const Uuid first = c.layouts[0].id, second = c.layouts[1].id;
  EXPECT_TRUE(c.removeLayout(first));
  EXPECT_EQ(c.defaultLayoutID, second);
  EXPECT_EQ(c.layouts.front().id, second);

  // Removing the ultrawide layout clears its id and the displays using it.
  const Uuid ultrawide = *c.ultrawideLayoutID;
  // The value 3 is above the 2.6 needed, so both displays are assigned the layout that is removed
  // next; "normal" uses another one and shows that unrelated assignments stay.
  c.assignUltrawideLayout({{"wide", 3}, {"wide2", 3}});
  c.assignLayout(second, "normal");
  c.rules.push_back(rule("kept"));
  EXPECT_TRUE(c.removeLayout(ultrawide));
  EXPECT_FALSE(c.ultrawideLayoutID.has_value());
  EXPECT_EQ(c.assignments, (std::map<std::string, Uuid>{{"normal", second}}));
  EXPECT_EQ(c.defaultLayoutID, second);
  EXPECT_EQ(c.rules.size(), 1u);
  // Seven built-in layouts less the first and the ultrawide one leave five.
  EXPECT_EQ(c.layouts.size(), 5u);
}
