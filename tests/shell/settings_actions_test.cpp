#include "app/shell/settings_actions.hpp"

#include "tests/shell/front_end_fixture.hpp"

namespace tilewick {
namespace {

using Change = SettingsModel::Change;

class SettingsActionsTest : public FrontEndFixture {
 public:
  std::optional<std::string> typedName;
  std::vector<std::string> proposals;
  SettingsActions actions{*this, [this](const std::string& proposed) {
                            proposals.push_back(proposed);
                            return typedName;
                          }};
};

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
  s.spanDistance = 30.7;
  s.swapOnDrop = false;
  actions.applySettingsChange(Change::settings(s));
  EXPECT_EQ(store().config().settings, s);
  EXPECT_TRUE(logged("Settings: drag key " + std::string(s.dragModifier.title()) +
                     ", span 30 pt, swap false, linked edges true, meeting off"));
}

TEST_F(SettingsActionsTest, AssignsOnlyToAConnectedDisplay) {
  const quire::Uuid id = store().config().layouts.front().id;
  actions.applySettingsChange(Change::assign("display-2", id));
  EXPECT_TRUE(applied.empty());  // services not started
  startServices();
  actions.applySettingsChange(Change::assign("display-9", id));
  actions.applySettingsChange(Change::assign("display-2", id));
  EXPECT_EQ(applied, (std::vector<std::pair<quire::Uuid, int>>{{id, 1}}));
}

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

TEST_F(SettingsActionsTest, TheSaveWorkspacePromptProposesTheNextNumberAndIgnoresBlankNames) {
  typedName = "   ";
  actions.promptSaveWorkspace();
  EXPECT_EQ(proposals, (std::vector<std::string>{"Workspace 1"}));
  EXPECT_TRUE(store().config().workspaces.empty());
}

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
  theirs.layouts.resize(1);
  theirs.defaultLayoutID = theirs.layouts[0].id;
  files_.writeAtomically("/home/u/Sync/Tilewick/config.json", *theirs.encoded());
  struct Case {
    size_t answer;
    bool moved;
    size_t layouts;
  };
  const size_t mine = store().config().layouts.size();
  for (const Case& c : std::vector<Case>{{2, false, mine}, {0, true, 1}}) {
    alerts_.answer = c.answer;
    actions.moveConfigLocation(true);
    EXPECT_EQ(store().isInSyncedFolder(), c.moved);
    EXPECT_EQ(store().config().layouts.size(), c.layouts);
  }
  EXPECT_EQ(defaults_.boolValue(ConfigStore::inSyncedFolderKey), true);
  EXPECT_TRUE(logged("Config now at /home/u/Sync/Tilewick/config.json"));
}

TEST(AddDeclinedSuggestionTest, AddsEachAppIdOnce) {
  quire::AppConfig config = quire::AppConfig::defaultConfig();
  addDeclinedSuggestion(config, "a");
  addDeclinedSuggestion(config, "b");
  addDeclinedSuggestion(config, "a");
  EXPECT_EQ(config.declinedRuleSuggestions, (std::vector<std::string>{"a", "b"}));
}

}  // namespace
}  // namespace tilewick
