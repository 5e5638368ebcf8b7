/*
 * Checks which entries the command palette offers and what running one does. PaletteItems builds
 * the entries from the fixture's services, store, displays and apps, and hands them to a
 * PaletteController, whose model the tests read back. The services must be started before the
 * palette opens. Two things happen late: window entries arrive once the queued capture has run,
 * and a chosen command is carried out after virtual time has passed.
 */
#include "app/shell/palette_items.hpp"

#include "tests/shell/front_end_fixture.hpp"

namespace tilewick {
namespace {

using quire::AppCommand;

class PaletteItemsTest : public FrontEndFixture {
 public:
  // This running app is what lets "slack 3" resolve below, and pid 7 owns the window of the
  // capture test.
  PaletteItemsTest() { desktop.addApp(7, "com.example.slack", "Slack"); }

  std::vector<std::string> titles(const std::vector<PaletteItem>& items) {
    std::vector<std::string> out;
    for (const auto& i : items) out.push_back(i.title);
    return out;
  }
  // The result points into the vector passed in, so that vector must be kept in a variable while
  // the entry is used. Null means no title is equal to the whole text.
  const PaletteItem* find(const std::vector<PaletteItem>& items, const std::string& title) {
    for (const auto& i : items) {
      if (i.title == title) return &i;
    }
    return nullptr;
  }

  PaletteController controller;
  // Declared after controller because its initialiser uses it, and members are initialised in
  // declaration order.
  PaletteItems palette{*this, controller};
};

TEST_F(PaletteItemsTest, NothingOpensBeforeTheServicesRun) {
  palette.openPalette();
  EXPECT_FALSE(controller.isOpen());
}

TEST_F(PaletteItemsTest, EntriesFollowTheDisplayUnderThePointer) {
  startServices();
  ArrangerFixture::pointer.at = quire::Point{2000, 500};  // on the external display
  const auto items = palette.entries();
  const std::string p = store().config().settings.hotkeyPrefix.displayString();
  EXPECT_FALSE(find(items, "Undo"));
  EXPECT_EQ(items.front().title, "Tidy This Display");
  EXPECT_EQ(items.front().subtitle, "Fit every window into Grid 2\u00D72");
  EXPECT_EQ(items.front().keys, p + "+T");
  const PaletteItem* zone = find(items, "Snap to Zone 4");
  ASSERT_TRUE(zone);
  EXPECT_EQ(zone->subtitle, "Focused window, External");
  EXPECT_EQ(zone->keys, p + "+4");
  // Titles count zones from one and commands from zero, so Zone 4 carries snap(3). The 2×2 grid
  // ends there, hence no entry for Zone 5.
  EXPECT_EQ(std::get<AppCommand>(zone->action), AppCommand::snap(3));
  EXPECT_FALSE(find(items, "Snap to Zone 5"));
  const PaletteItem* halves = find(items, "Use Halves");
  ASSERT_TRUE(halves);
  EXPECT_EQ(halves->subtitle, "On External \u00B7 2 zones");
  EXPECT_EQ(halves->keywords, "layout Halves");
  EXPECT_EQ(std::get<AppCommand>(halves->action), AppCommand::layout("Halves", AppCommand::DisplayTarget::pointer()));
}

// A number alone or after "zone" snaps the focused window, and an app's name before it moves that
// app. "zone" lacks a number and no app called teams was added, so both give an empty list rather
// than a guess.
TEST_F(PaletteItemsTest, ShorthandMakesOneZoneOrMoveEntry) {
  startServices();
  struct Case {
    std::string text;
    std::optional<std::string> title;
    std::optional<AppCommand> command;
  };
  for (const Case& c : std::vector<Case>{
           {"2", "Snap to Zone 2", AppCommand::snap(1)},
           {"zone 2", "Snap to Zone 2", AppCommand::snap(1)},
           {"slack 3", "Move Slack to Zone 3", AppCommand::moveApp("Slack", 2)},
           {"zone", std::nullopt, std::nullopt},
           {"slack 12", std::nullopt, std::nullopt},
           {"teams 3", std::nullopt, std::nullopt},
       }) {
    const auto items = palette.zonePaletteItems(c.text);
    if (!c.title) {
      EXPECT_TRUE(items.empty()) << c.text;
      continue;
    }
    ASSERT_EQ(items.size(), 1u) << c.text;
    EXPECT_EQ(items[0].title, *c.title);
    EXPECT_EQ(std::get<AppCommand>(items[0].action), *c.command);
  }
}

// Opening shows the fixed entries at once, and the window capture finishes only when runAll drives
// the queued work.
TEST_F(PaletteItemsTest, OpeningShowsTheEntriesAndAddsTheWindowsOfItsOwnCapture) {
  startServices();
  addWindow(7, quire::Rect(10, 10, 500, 400), 70, "");
  palette.openPalette();
  ASSERT_TRUE(controller.isOpen());
  // Counted before runAll, since afterwards the window would already be included and fixed + 1
  // would be one too many.
  const size_t fixed = controller.model().items().size();
  runAll();
  ASSERT_EQ(controller.model().items().size(), fixed + 1);
  const PaletteItem& window = controller.model().items().back();
  EXPECT_EQ(window.title, "Slack");  // no title: the app's name
  EXPECT_EQ(window.kind, "Window");
  EXPECT_TRUE(std::holds_alternative<WindowRef>(window.action));

  // A capture that completes for an earlier opening is dropped.
  palette.windowPaletteItems({CapturedWindow{}}, palette.openings() - 1);
  EXPECT_EQ(controller.model().items().size(), fixed + 1);
}

// paletteRun only schedules the command, so nothing is performed until the 0.1 seconds of virtual
// time have passed.
TEST_F(PaletteItemsTest, RunningWaitsAMomentThenPerformsOrFocuses) {
  startServices();
  palette.paletteRun(AppCommand::simple(AppCommand::Case::showZones));
  EXPECT_TRUE(performed.empty());
  pass(0.1);
  EXPECT_EQ(performed, (std::vector<AppCommand>{AppCommand::simple(AppCommand::Case::showZones)}));
}

}  // namespace
}  // namespace tilewick
