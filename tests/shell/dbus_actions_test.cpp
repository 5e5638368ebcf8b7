/*
 * Runs the shortcut actions against a recording shell context and checks the text of the desktop
 * entry's actions. An action first checks its own arguments, then window access, and only then
 * hands a command to the context, whose outcome becomes the reply. Commands are recorded and not
 * carried out, so the tests compare what was handed over. A test that expects an action to get
 * that far has to start the services first.
 */
#include "app/shell/dbus_actions.hpp"

#include "tests/shell/front_end_fixture.hpp"

namespace tilewick {
namespace {

using quire::AppCommand;
using Kind = ShortcutError::Kind;

class ShortcutActionsTest : public FrontEndFixture {
 public:
  ShortcutActionsTest() { desktop.addApp(7, "com.example.mail", "Mail"); }
  // Runs the action and returns what it replied; every action replies exactly once.
  std::optional<ShortcutError> outcome(const std::function<void(ShortcutActions::Reply)>& action) {
    // Replies are collected in a list so that a second one would show. They must arrive before the
    // action returns, because the list is counted right after it.
    std::vector<std::optional<ShortcutError>> replies;
    action([&](const std::optional<ShortcutError>& error) { replies.push_back(error); });
    EXPECT_EQ(replies.size(), 1u);
    return replies.empty() ? std::nullopt : replies.front();
  }
  // The fixture is itself the context, so a value a test sets later, such as the refusal, is seen
  // by the next action.
  ShortcutActions actions{*this};
};

TEST_F(ShortcutActionsTest, BeforeTheServicesRunEveryActionNeedsWindowAccessAfterItsOwnChecks) {
  struct Case {
    std::function<void(ShortcutActions::Reply)> run;
    Kind expected;
  };
  using R = ShortcutActions::Reply;
  // The order of the checks shows in the expected kinds: zone 0 or an unknown app is reported as
  // such although access is missing too. Only valid arguments, such as zone 1, get as far as
  // needing access.
  const std::vector<Case> cases = {
      {[&](R r) { actions.undo(r); }, Kind::needsAccessibility},
      {[&](R r) { actions.snapWindow(0, r); }, Kind::badZone},
      {[&](R r) { actions.moveApp("Mail", 0, r); }, Kind::badZone},
      {[&](R r) { actions.moveApp("Slack", 2, r); }, Kind::appNotFound},
      {[&](R r) { actions.applyLayout(quire::Uuid::random(), "Gone", AppCommand::DisplayTarget::main(), r); },
       Kind::notFound},
      {[&](R r) { actions.snapWindow(1, r); }, Kind::needsAccessibility},
  };
  for (const auto& c : cases) {
    const auto error = outcome(c.run);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind, c.expected);
  }
  EXPECT_TRUE(performed.empty());
  EXPECT_FALSE(logged("Shortcuts action"));
}

TEST_F(ShortcutActionsTest, ActionsHandOverZeroBasedCommandsAndLogThem) {
  startServices();
  using R = ShortcutActions::Reply;
  EXPECT_FALSE(outcome([&](R r) { actions.snapWindow(1, r); }));
  // Spaces around the name are dropped before the lookup and from the command as well.
  EXPECT_FALSE(outcome([&](R r) { actions.moveApp("  Mail ", 2, r); }));
  EXPECT_FALSE(outcome([&](R r) { actions.moveApp("EXAMPLE.MA", 1, r); }));  // part of the app id, any case
  EXPECT_FALSE(outcome([&](R r) { actions.meetingMode(AppCommand::Meeting::toggle, r); }));
  const quire::Layout& first = store().config().layouts.front();
  // The id decides which layout is meant. The outdated name passed with it is replaced by the
  // layout's current one.
  EXPECT_FALSE(outcome([&](R r) { actions.applyLayout(first.id, "Old name", AppCommand::DisplayTarget::index(1), r); }));
  // Zones count from 1 in the actions and from 0 in the commands, so zone 2 is handed over as 1.
  // The app's name goes over as the caller wrote it, not as the name of the app it matched.
  EXPECT_EQ(performed, (std::vector<AppCommand>{
                           AppCommand::snap(0), AppCommand::moveApp("Mail", 1), AppCommand::moveApp("EXAMPLE.MA", 0),
                           AppCommand::meetingCommand(AppCommand::Meeting::toggle),
                           AppCommand::layout(first.name, AppCommand::DisplayTarget::index(1))}));
  EXPECT_EQ(sources, std::vector<std::string>(5, "D-Bus action"));
  EXPECT_TRUE(logged("Shortcuts action "));
}

TEST_F(ShortcutActionsTest, WhatTheDelegateCouldNotDoIsTheReplyWithItsReason) {
  startServices();
  // The context gives this text to the completion callback. Zone 9 passes the action's own check,
  // which does not know how many zones the layout has.
  refusal = "Zone 9 doesn't exist in Halves (2 zones).";
  const auto error = outcome([&](ShortcutActions::Reply r) { actions.snapWindow(9, r); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->kind, Kind::failed);
  EXPECT_EQ(error->name(), "io.tilewick.Error.Failed");
  EXPECT_EQ(error->text(), *refusal);
}

TEST_F(ShortcutActionsTest, ErrorTextsNameWhatWasNotFound) {
  startServices();
  using R = ShortcutActions::Reply;
  EXPECT_EQ(outcome([&](R r) { actions.moveApp("  Slack ", 3, r); })->text(),
            "An open app called \u201CSlack\u201D wasn't found. Check that the app is running and how its name is spelled.");
  EXPECT_EQ(outcome([&](R r) { actions.restoreWorkspace(quire::Uuid::random(), "Focus", r); })->text(),
            "The workspace \u201CFocus\u201D wasn't found. It may have been renamed or deleted in Tilewick.");
  EXPECT_EQ(outcome([&](R r) { actions.snapWindow(-1, r); })->text(), "Zone numbers start at 1.");
  // A long name is quoted shortened, whichever action names it.
  const std::string longName(5000, 'x');
  // The 5000 letters must be cut so far that the whole sentence stays under 250 bytes, with the
  // ellipsis inside the closing quotation mark.
  for (const auto& error :
       {outcome([&](R r) { actions.moveApp(longName, 1, r); }),
        outcome([&](R r) { actions.restoreWorkspace(quire::Uuid::random(), longName, r); }),
        outcome([&](R r) {
          actions.applyLayout(quire::Uuid::random(), longName, AppCommand::DisplayTarget::main(), r);
        })}) {
    ASSERT_TRUE(error);
    EXPECT_LT(error->text().size(), 250u);
    EXPECT_NE(error->text().find("xxx…” wasn't found"), std::string::npos) << error->text();
  }
}

TEST_F(ShortcutActionsTest, EntitiesKeepTheConfigurationsOrder) {
  const auto all = actions.layoutEntities();
  ASSERT_GE(all.size(), 2u);
  // Asks for the second entity before the first and adds an unknown id. The answer follows the
  // configuration's order, and the unknown id is dropped without an error.
  const auto picked = ShortcutActions::entitiesFor(all, {all[1].first, all[0].first, quire::Uuid::random()});
  ASSERT_EQ(picked.size(), 2u);
  EXPECT_EQ(picked[0], all[0]);
  EXPECT_EQ(picked[1], all[1]);
  EXPECT_TRUE(actions.workspaceEntities().empty());
}

TEST(DesktopEntryActionsTest, EveryNamedActionHasItsGroup) {
  const std::string groups = desktopEntryActions();
  std::string names = desktopEntryActionNames();
  size_t count = 0;
  // Each name ends with a semicolon. The loop takes the text before the first one and then erases
  // it together with the semicolon, until none is left.
  for (size_t at = 0; (at = names.find(';')) != std::string::npos; names.erase(0, at + 1)) {
    EXPECT_NE(groups.find("[Desktop Action " + names.substr(0, at) + "]"), std::string::npos);
    ++count;
  }
  EXPECT_EQ(count, 6u);
  for (const char* url : {"tilewick://tidy", "tilewick://undo", "tilewick://meeting/toggle", "tilewick://displays/restore"}) {
    // The URL has to be one the program can parse, not merely text that appears in the entry.
    EXPECT_TRUE(quire::AppCommand::fromUrl(url)) << url;
    EXPECT_NE(groups.find(url), std::string::npos);
  }
}

}  // namespace
}  // namespace tilewick
