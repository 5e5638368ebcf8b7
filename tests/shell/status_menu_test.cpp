/*
 * Checks the status menu both as plain data and as a real QMenu. build turns the current state
 * into a list of StatusMenuItem, rebuild fills a QMenu with it, and run carries out the action of
 * an item. Items show the state at the moment of building, so a test changes the state first and
 * then builds again. Effects are read from the fixture's calls, performed and beeps, and the
 * delayed ones need virtual time to pass.
 */
#include "app/shell/status_menu.hpp"

#include <QMenu>
#include <QStyleOptionMenuItem>

#include "tests/shell/front_end_fixture.hpp"

namespace tilewick {
namespace {

using Kind = StatusMenuAction::Kind;

class StatusMenuTest : public FrontEndFixture {
 public:
  StatusMenu menu{*this, clock};

  // Finds the first item whose title starts with the prefix, without looking into submenus. The
  // result points into the list given: with a temporary list it may only be tested for null within
  // the same statement.
  static const StatusMenuItem* find(const std::vector<StatusMenuItem>& items, const std::string& prefix) {
    for (const auto& i : items) {
      if (i.title.rfind(prefix, 0) == 0) return &i;
    }
    return nullptr;
  }
};

// When both problems hold, the first case expects the missing window access on top, since that is
// the one to solve first.
TEST_F(StatusMenuTest, ProblemsComeFirstAndWindowAccessOutranksTheFailedTap) {
  struct Case {
    bool trusted;
    bool tapFailed;
    std::string first;
  };
  for (const Case& c : std::vector<Case>{{false, true, "Window access is off"},
                                         {true, true, "Drag snapping couldn't start"},
                                         {true, false, "Command Palette\u2026"}}) {
    trusted_ = c.trusted;
    tapFailed_ = c.tapFailed;
    const auto items = menu.build();
    // Without a problem the list may begin with a separator, which is stepped over to reach the
    // first title. With a problem, the item itself is at 0 and the separator follows at 1.
    size_t first = items[0].type == StatusMenuItem::Type::separator ? 1 : 0;
    EXPECT_EQ(items[first].title, c.first);
    if (c.first != "Command Palette\u2026") {
      EXPECT_EQ(items[0].problem, StatusTone::failed);
      EXPECT_EQ(items[1].type, StatusMenuItem::Type::separator);
    }
  }
}

TEST_F(StatusMenuTest, FilesThatCannotBeSavedAreNamedWithTheReason) {
  desktop.addApp(10, "org.example.editor", "Editor");
  addWindow(10, quire::Rect(0, 0, 720, 900), 7, "notes.txt");
  startServices();
  // Makes the coming save fail. The capture alone isn't enough: the write happens in queued work,
  // so runAll has to follow before the menu can know of the error.
  stateFile.writeError = "No space left on device";
  ArrangerFixture::arranger->captureArrangement("Snap");
  runAll();
  defaults_.failure = "Tilewick.conf couldn't be saved";
  const auto items = menu.build();
  const StatusMenuItem* state = find(items, "Window state couldn't be saved");
  ASSERT_TRUE(state);
  EXPECT_EQ(state->problem, StatusTone::attention);
  EXPECT_EQ(state->toolTip, "Window state couldn't be saved: No space left on device");
  const StatusMenuItem* preferences = find(items, "Preferences aren't being kept");
  ASSERT_TRUE(preferences);
  EXPECT_EQ(preferences->toolTip, "Tilewick.conf couldn't be saved");

  // A save that works takes the item away.
  stateFile.writeError.reset();
  // A new save is needed, as clearing the error by itself doesn't tell the menu that writing works
  // again.
  ArrangerFixture::arranger->captureArrangement("Snap");
  runAll();
  EXPECT_FALSE(find(menu.build(), "Window state couldn't be saved"));
}

// startServices is left out on purpose: entries that depend on displays or on history must be
// absent, while Quit stays and comes last.
TEST_F(StatusMenuTest, BeforeTheServicesStartOnlyTheAppItemsShow) {
  const auto items = menu.build();
  EXPECT_FALSE(find(items, "Displays"));
  EXPECT_FALSE(find(items, "Undo"));
  EXPECT_TRUE(find(items, "Quit Tilewick"));
  EXPECT_EQ(items.back().action.kind, Kind::quit);
}

TEST_F(StatusMenuTest, EachDisplayListsTheLayoutsWithTheCurrentOneChecked) {
  startServices();
  const auto items = menu.build();
  const StatusMenuItem* external = find(items, "External");
  ASSERT_TRUE(external);
  EXPECT_EQ(external->detail, "Grid 2\u00D72");
  std::vector<std::string> checked;
  int keyed = 0;
  // Rows that don't choose a layout are skipped. The others must carry index 1, the external
  // display, so that a choice made in this submenu can't change another display.
  for (const auto& sub : external->submenu) {
    if (sub.action.kind != Kind::chooseLayout) continue;
    EXPECT_EQ(sub.action.index, 1);
    if (sub.checked) checked.push_back(sub.title);
    if (!sub.shortcut.empty()) ++keyed;
  }
  EXPECT_EQ(checked, (std::vector<std::string>{"Grid 2\u00D72"}));
  // Only two of the layouts have a key of their own; the rest show none.
  EXPECT_EQ(keyed, 2);
  EXPECT_EQ(external->submenu.back().title, "Edit \u201CGrid 2\u00D72\u201D\u2026");
}

TEST_F(StatusMenuTest, AnOpenEditorDisablesEveryEditAndNewLayoutItem) {
  startServices();
  editorOpen_ = true;
  const auto items = menu.build();
  int seen = 0;
  // A named std::function, because the lambda calls itself to reach submenus at any depth.
  std::function<void(const std::vector<StatusMenuItem>&)> walk = [&](const std::vector<StatusMenuItem>& entries) {
    for (const auto& i : entries) {
      if (i.action.kind == Kind::editLayout || i.action.kind == Kind::newLayout) {
        EXPECT_FALSE(i.enabled) << i.title;
        ++seen;
      }
      walk(i.submenu);
    }
  };
  walk(items);
  // The count proves that the walk met the items; with none found, the checks inside would pass
  // unnoticed.
  EXPECT_EQ(seen, 4);  // rows for the pointer's display and one per display
}

// With no rules the item stays but is disabled and names no number, and a single rule gets the
// singular. Undo is likewise present but disabled, as nothing has been done yet, whereas Redo is
// left out entirely.
TEST_F(StatusMenuTest, UndoIsAlwaysThereAndRulesAreCounted) {
  startServices();
  struct Case {
    size_t rules;
    std::string title;
    bool enabled;
  };
  for (const Case& c : std::vector<Case>{{0, "Apply App Rules Now", false}, {1, "Apply 1 App Rule Now", true},
                                         {2, "Apply 2 App Rules Now", true}}) {
    store().update([&](quire::AppConfig& config) {
      // Cleared first, so that each case has exactly its own number of rules and not those of the
      // case before.
      config.rules.clear();
      for (size_t i = 0; i < c.rules; ++i) {
        quire::AppRule r;
        r.id = quire::Uuid::random();
        r.appId = "app" + std::to_string(i);
        config.rules.push_back(r);
      }
    });
    const auto items = menu.build();
    const StatusMenuItem* apply = find(items, "Apply");
    ASSERT_TRUE(apply);
    EXPECT_EQ(apply->title, c.title);
    EXPECT_EQ(apply->enabled, c.enabled);
    const StatusMenuItem* undo = find(items, "Undo");
    ASSERT_TRUE(undo);
    EXPECT_FALSE(undo->enabled);
    EXPECT_FALSE(find(items, "Redo"));
  }
}

// Before the services start, the three actions are ignored in silence. Afterwards each one beeps,
// which makes three.
TEST_F(StatusMenuTest, UndoRedoAndRestoreBeepWhenThereIsNothingToDo) {
  for (Kind kind : {Kind::undo, Kind::redo, Kind::restoreDisplays}) menu.run({kind, 0, {}});
  EXPECT_EQ(beeps(), 0);  // services not started: nothing at all
  startServices();
  for (Kind kind : {Kind::undo, Kind::redo, Kind::restoreDisplays}) menu.run({kind, 0, {}});
  EXPECT_EQ(beeps(), 3);
  // Index 5 of the recent ones is dropped without a beep, so the count stays at 3.
  menu.run({Kind::restoreRecent, 5, {}});
  EXPECT_EQ(beeps(), 3);
}

TEST_F(StatusMenuTest, DrawAndPaletteActAfterAShortDelay) {
  startServices();
  menu.run({Kind::draw, 0, {}});
  menu.run({Kind::openPalette, 0, {}});
  menu.run({Kind::toggleMeeting, 0, {}});
  // Neither drawing nor the palette may begin while run is still on the stack; both wait for the
  // scheduler and then come in the order they were chosen.
  EXPECT_TRUE(calls.empty());
  pass(0.2);
  EXPECT_EQ(calls, (std::vector<std::string>{"draw", "palette"}));
  EXPECT_EQ(performed, (std::vector<quire::AppCommand>{
                           quire::AppCommand::meetingCommand(quire::AppCommand::Meeting::toggle)}));
}

// Follows the whole path: rebuild creates the QAction, trigger stands for the user's click, and
// the chosen action ends up in calls.
TEST_F(StatusMenuTest, TheRenderedMenuRunsTheChosenAction) {
  startServices();
  QMenu qmenu;
  menu.rebuild(qmenu);
  QAction* quit = nullptr;
  for (QAction* a : qmenu.actions()) {
    if (a->text() == "Quit Tilewick") quit = a;
  }
  ASSERT_TRUE(quit);
  EXPECT_EQ(quit->shortcut(), QKeySequence("Ctrl+Q"));
  quit->trigger();
  EXPECT_EQ(calls, (std::vector<std::string>{"quit"}));
}

// The menu shows the keys as the user reads them, Super as Super, while the
// action holds the sequence Qt parsed (Super is Meta to Qt), for every prefix.
TEST_F(StatusMenuTest, EveryPrefixShowsThePalettesKeysAndKeepsAParsedSequence) {
  using Prefix = quire::Settings::HotkeyPrefix;
  struct Case {
    Prefix prefix;
    QString shown;
    QKeySequence parsed;
  };
  startServices();
  for (const Case& c : {Case{Prefix::commandOption, "Alt+Super+K", QKeySequence(Qt::ALT | Qt::META | Qt::Key_K)},
                        Case{Prefix::controlCommand, "Ctrl+Super+K", QKeySequence(Qt::CTRL | Qt::META | Qt::Key_K)},
                        Case{Prefix::controlOption, "Ctrl+Alt+K", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_K)}}) {
    // The prefix has to be stored before rebuild, because the items take their keys from the
    // configuration at that time.
    store().update([&](quire::AppConfig& config) { config.settings.hotkeyPrefix = c.prefix; });
    // The menu draws its items from the style option it fills in.
    struct Probe : KeyHintMenu {
      // initStyleOption is protected in QMenu, so a derived type is needed to call it. Its text
      // holds the label, a tab and then the keys, just as the style draws them.
      QString shown(const QAction* action) const {
        QStyleOptionMenuItem option;
        initStyleOption(&option, action);
        return option.text;
      }
    } qmenu;
    menu.rebuild(qmenu);
    const QAction* palette = nullptr;
    for (const QAction* a : qmenu.actions()) {
      if (a->text() == "Command Palette\u2026") palette = a;
    }
    ASSERT_TRUE(palette) << c.shown.toStdString();
    EXPECT_EQ(qmenu.shown(palette), "Command Palette\u2026\t" + c.shown);
    // The action keeps the parsed sequence, with Meta for Super, so the text drawn can differ from
    // it without changing which keys it stands for.
    EXPECT_EQ(palette->shortcut(), c.parsed) << c.shown.toStdString();
  }
}

// The rest below the chosen unit is dropped: 125 seconds are 2 minutes and 5 seconds, shown as "2
// min ago". Exactly 86400 seconds already count as a day, and only days have a separate plural.
TEST(RelativeTimeTextTest, CountsInTheLargestWholeUnit) {
  EXPECT_EQ(relativeTimeText(5), "5 sec ago");
  EXPECT_EQ(relativeTimeText(125), "2 min ago");
  EXPECT_EQ(relativeTimeText(7200), "2 hr ago");
  EXPECT_EQ(relativeTimeText(86400), "1 day ago");
  EXPECT_EQ(relativeTimeText(3 * 86400 + 5), "3 days ago");
}

}  // namespace
}  // namespace tilewick
