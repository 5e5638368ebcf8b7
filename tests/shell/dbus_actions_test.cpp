#include "app/shell/dbus_actions.hpp"

#include "tests/shell/front_end_fixture.hpp"

namespace tilewick {
namespace {

using quire::AppCommand;
using Kind = ShortcutError::Kind;

class ShortcutActionsTest : public FrontEndFixture {
 public:
  ShortcutActionsTest() { desktop.addApp(7, "com.example.mail", "Mail"); }
  ShortcutActions actions{*this};
};

TEST_F(ShortcutActionsTest, BeforeTheServicesRunEveryActionNeedsWindowAccessAfterItsOwnChecks) {
  struct Case {
    std::function<std::optional<ShortcutError>()> run;
    Kind expected;
  };
  const std::vector<Case> cases = {
      {[&] { return actions.undo(); }, Kind::needsAccessibility},
      {[&] { return actions.snapWindow(0); }, Kind::badZone},
      {[&] { return actions.moveApp("Mail", 0); }, Kind::badZone},
      {[&] { return actions.moveApp("Slack", 2); }, Kind::notFound},
      {[&] { return actions.applyLayout(quire::Uuid::random(), "Gone", DisplayChoice::main); }, Kind::notFound},
      {[&] { return actions.snapWindow(1); }, Kind::needsAccessibility},
  };
  for (const auto& c : cases) {
    const auto error = c.run();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind, c.expected);
  }
  EXPECT_TRUE(performed.empty());
  EXPECT_FALSE(logged("Shortcuts action"));
}

TEST_F(ShortcutActionsTest, ActionsHandOverZeroBasedCommandsAndLogThem) {
  startServices();
  EXPECT_FALSE(actions.snapWindow(1));
  EXPECT_FALSE(actions.moveApp("  Mail ", 2));
  EXPECT_FALSE(actions.moveApp("EXAMPLE.MA", 1));  // part of the app id, any case
  EXPECT_FALSE(actions.meetingMode(AppCommand::Meeting::toggle));
  const quire::Layout& first = store().config().layouts.front();
  EXPECT_FALSE(actions.applyLayout(first.id, "Old name", DisplayChoice::underPointer));
  EXPECT_EQ(performed, (std::vector<AppCommand>{
                           AppCommand::snap(0), AppCommand::moveApp("Mail", 1), AppCommand::moveApp("EXAMPLE.MA", 0),
                           AppCommand::meetingCommand(AppCommand::Meeting::toggle),
                           AppCommand::layout(first.name, AppCommand::DisplayTarget::pointer())}));
  EXPECT_TRUE(logged("Shortcuts action "));
}

TEST_F(ShortcutActionsTest, ErrorTextsNameWhatWasNotFound) {
  startServices();
  EXPECT_EQ(actions.moveApp("  Slack ", 3)->text(),
            "An open app called \u201CSlack\u201D wasn't found. It may have been renamed or deleted in Tilewick.");
  EXPECT_EQ(actions.restoreWorkspace(quire::Uuid::random(), "Focus")->text(),
            "The workspace \u201CFocus\u201D wasn't found. It may have been renamed or deleted in Tilewick.");
  EXPECT_EQ(actions.snapWindow(-1)->text(), "Zone numbers start at 1.");
  // A long name is quoted shortened, whichever action names it.
  const std::string longName(5000, 'x');
  for (const auto& error : {actions.moveApp(longName, 1), actions.restoreWorkspace(quire::Uuid::random(), longName),
                            actions.applyLayout(quire::Uuid::random(), longName, DisplayChoice::main)}) {
    ASSERT_TRUE(error);
    EXPECT_LT(error->text().size(), 250u);
    EXPECT_NE(error->text().find("xxx…” wasn't found"), std::string::npos) << error->text();
  }
}

TEST_F(ShortcutActionsTest, EntitiesKeepTheConfigurationsOrder) {
  const auto all = actions.layoutEntities();
  ASSERT_GE(all.size(), 2u);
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
  for (size_t at = 0; (at = names.find(';')) != std::string::npos; names.erase(0, at + 1)) {
    EXPECT_NE(groups.find("[Desktop Action " + names.substr(0, at) + "]"), std::string::npos);
    ++count;
  }
  EXPECT_EQ(count, 6u);
  for (const char* url : {"tilewick://tidy", "tilewick://undo", "tilewick://meeting/toggle", "tilewick://displays/restore"}) {
    EXPECT_TRUE(quire::AppCommand::fromUrl(url)) << url;
    EXPECT_NE(groups.find(url), std::string::npos);
  }
}

}  // namespace
}  // namespace tilewick
