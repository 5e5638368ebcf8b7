/*
 * Checks how edits from the settings window reach the stored configuration and what else they set
 * off. Tests pass a SettingsModel::Change to applySettingsChange, or call the workspace and
 * location actions directly, and then read the store, the refresh counters, the log and the
 * alerts. Name prompts are answered by the fixture's lambda. Alerts are answered from a list
 * filled beforehand, or held open so that a test can act while the question is up.
 */
#include "app/shell/settings_actions.hpp"

#include "tests/shell/front_end_fixture.hpp"

namespace tilewick {
namespace {

using Change = SettingsModel::Change;

class SettingsActionsTest : public FrontEndFixture {
 public:
  std::optional<std::string> typedName;
  std::vector<std::string> proposals;
  // The prompt answers inside the call with whatever typedName holds, so a test must set the name
  // before it triggers the prompt. Each proposed name is kept for comparison.
  SettingsActions actions{*this, [this](const std::string& proposed,
                                        std::function<void(std::optional<std::string>)> answered) {
                            proposals.push_back(proposed);
                            answered(typedName);
                          }};
};

// Removing an unknown rule or workspace still counts as an edit and refreshes, once for each call.
// An unknown default layout is turned away earlier, so the count stays at before + 2.
TEST_F(SettingsActionsTest, EditsSaveAndRefreshEvenWhenNothingMatches) {
  const int before = refreshes;
  actions.applySettingsChange(Change::removeRule(quire::Uuid::random()));
  actions.applySettingsChange(Change::removeWorkspace(quire::Uuid::random()));
  EXPECT_EQ(refreshes, before + 2);
  // A default layout that no longer exists changes nothing at all.
  const quire::Uuid oldDefault = store().config().defaultLayoutID;
  actions.applySettingsChange(Change::defaultLayout(quire::Uuid::random()));
  EXPECT_EQ(refreshes, before + 2);
  EXPECT_EQ(store().config().defaultLayoutID, oldDefault);
  const quire::Uuid second = store().config().layouts.at(1).id;
  actions.applySettingsChange(Change::defaultLayout(second));
  EXPECT_EQ(store().config().defaultLayoutID, second);
}

TEST_F(SettingsActionsTest, ASettingsChangeIsLoggedAfterTheRefresh) {
  quire::Settings s = store().config().settings;
  // The log drops the fraction instead of rounding: 30.7 appears as "span 30 pt".
  s.spanDistance = 30.7;
  s.swapOnDrop = false;
  actions.applySettingsChange(Change::settings(s));
  EXPECT_EQ(store().config().settings, s);
  EXPECT_TRUE(logged("Settings: drag key " + std::string(s.dragModifier.title()) +
                     ", span 30 pt, swap false, linked edges true, meeting off"));
}

// Three of these steps ask for an assignment, but just one goes through. The first comes before
// the services run and display-9 isn't connected; display-2 is then handed on as index 1.
TEST_F(SettingsActionsTest, AssignsOnlyToAConnectedDisplay) {
  const quire::Uuid id = store().config().layouts.front().id;
  actions.applySettingsChange(Change::assign("display-2", id));
  EXPECT_TRUE(applied.empty());  // services not started
  startServices();
  actions.applySettingsChange(Change::assign("display-9", id));
  actions.applySettingsChange(Change::assign("display-2", id));
  EXPECT_EQ(applied, (std::vector<std::pair<quire::Uuid, int>>{{id, 1}}));
}

// Workspaces are matched by exact name. Saving "Focus" again takes over the new entries but keeps
// the stored id and launch switch, so the user's choice survives a fresh capture.
TEST_F(SettingsActionsTest, SavingUnderAnExistingNameKeepsItsIdAndLaunchSwitch) {
  quire::Workspace old;
  old.id = quire::Uuid::random();
  old.name = "Focus";
  old.launchMissingApps = true;
  store().update([&](quire::AppConfig& c) { c.workspaces = {old}; });
  quire::Workspace fresh;
  fresh.id = quire::Uuid::random();
  fresh.name = "Focus";
  fresh.entries = {quire::Workspace::Entry{"a", "A", "", "display-1", quire::Rect(0, 0, 1, 1)}};
  actions.saveWorkspace(fresh);
  // The copy has the same id as fresh and differs only in the case of its name. It must be added
  // as a second workspace, not replace the first.
  quire::Workspace other = fresh;
  other.name = "focus";
  actions.saveWorkspace(other);
  const auto& saved = store().config().workspaces;
  ASSERT_EQ(saved.size(), 2u);
  EXPECT_EQ(saved[0].id, old.id);
  EXPECT_TRUE(saved[0].launchMissingApps);
  EXPECT_EQ(saved[0].entries.size(), 1u);
  EXPECT_EQ(saved[1].name, "focus");
}

// With no workspace saved the proposal is number 1. Three spaces count as blank, so the prompt is
// shown but nothing is stored.
TEST_F(SettingsActionsTest, TheSaveWorkspacePromptProposesTheNextNumberAndIgnoresBlankNames) {
  typedName = "   ";
  actions.promptSaveWorkspace();
  EXPECT_EQ(proposals, (std::vector<std::string>{"Workspace 1"}));
  EXPECT_TRUE(store().config().workspaces.empty());
}

// The config starts outside the synced folder, so asking for false is no move and raises no alert.
TEST_F(SettingsActionsTest, AskingForThePlaceItHasOnlyRefreshesTheStatus) {
  actions.moveConfigLocation(false);
  EXPECT_EQ(statusRefreshes, 1);
  EXPECT_TRUE(alerts_.shown.empty());
  // No synced folder: an alert, nothing moves.
  const std::string before = store().url();
  actions.moveConfigLocation(true);
  ASSERT_EQ(alerts_.shown.size(), 1u);
  EXPECT_EQ(store().url(), before);
  // It sends the user to the control the settings window has.
  EXPECT_NE(alerts_.shown[0].informativeText.find("\u201CKeep the config in the synced folder\u201D"),
            std::string::npos);
}

TEST_F(SettingsActionsTest, MovingToTheSyncedFolderUsesOrReplacesItsFile) {
  files_.createFolder("/home/u/Sync/Tilewick");
  quire::AppConfig theirs = quire::AppConfig::defaultConfig();
  // Cut to one layout so that the number of layouts tells which configuration is loaded. The
  // default id is set to the layout that is left, which keeps the file consistent.
  theirs.layouts.resize(1);
  theirs.defaultLayoutID = theirs.layouts[0].id;
  files_.writeAtomically("/home/u/Sync/Tilewick/config.json", *theirs.encoded());
  struct Case {
    size_t answer;
    bool moved;
    size_t layouts;
  };
  const size_t mine = store().config().layouts.size();
  // The first number is the index of the button chosen. 2 leaves the config where it is and 0
  // takes over the folder's file. The refusal has to come first: after a move, the store would
  // already be in the synced folder and the question would not arise.
  for (const Case& c : std::vector<Case>{{2, false, mine}, {0, true, 1}}) {
    alerts_.answers.push_back({c.answer, false, false});
    actions.moveConfigLocation(true);
    EXPECT_EQ(store().isInSyncedFolder(), c.moved);
    EXPECT_EQ(store().config().layouts.size(), c.layouts);
  }
  EXPECT_EQ(defaults_.boolValue(ConfigStore::inSyncedFolderKey), true);
  EXPECT_TRUE(logged("Config now at /home/u/Sync/Tilewick/config.json"));
}

// The question about the synced folder's file waits while the user goes on:
// an edit made meanwhile is what "Replace with This Computer's" writes.
TEST_F(SettingsActionsTest, AnEditMadeWhileTheSyncQuestionIsUpIsKept) {
  files_.createFolder("/home/u/Sync/Tilewick");
  files_.writeAtomically("/home/u/Sync/Tilewick/config.json", *quire::AppConfig::defaultConfig().encoded());
  // Keeps the alert pending instead of answering it from the list, which gives the test time to
  // edit.
  alerts_.hold = true;
  actions.moveConfigLocation(true);
  ASSERT_EQ(alerts_.pending.size(), 1u);
  EXPECT_FALSE(store().isInSyncedFolder());
  quire::Settings s = store().config().settings;
  // Flipped rather than set to a fixed value, so the edit is a real change whatever the default
  // is.
  s.suggestRules = !s.suggestRules;
  actions.applySettingsChange(Change::settings(s));
  ASSERT_TRUE(alerts_.answer("The synced folder already has a Tilewick config", {1, false, false}));
  EXPECT_TRUE(store().isInSyncedFolder());
  EXPECT_EQ(store().config().settings.suggestRules, s.suggestRules);
  // The file is read back because the store in memory would look right even if an older
  // configuration had been written.
  const auto written = quire::AppConfig::decoded(*files_.read("/home/u/Sync/Tilewick/config.json"));
  ASSERT_TRUE(written);
  EXPECT_EQ(written->settings.suggestRules, s.suggestRules);
}

// The second "a" is ignored and the first keeps its place, so the list stays in the order of
// declining.
TEST(AddDeclinedSuggestionTest, AddsEachAppIdOnce) {
  quire::AppConfig config = quire::AppConfig::defaultConfig();
  addDeclinedSuggestion(config, "a");
  addDeclinedSuggestion(config, "b");
  addDeclinedSuggestion(config, "a");
  EXPECT_EQ(config.declinedRuleSuggestions, (std::vector<std::string>{"a", "b"}));
}

}  // namespace
}  // namespace tilewick
