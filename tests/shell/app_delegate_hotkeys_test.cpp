// The 37 global hotkeys on the configured prefix.
#include "app/shell/palette_items.hpp"
#include "app/shell/status_menu.hpp"
#include "tests/shell/shell_fixture.hpp"

namespace tilewick {
namespace {

using HotkeysTest = ShellFixture;
using Prefix = quire::Settings::HotkeyPrefix;

// The four values are separate bits, so adding them equals combining them with OR: ctrl + alt is
// 6144. Adding one twice would turn it into another mask, as cmd + cmd is 512, which is shift.
constexpr int ctrl = 4096, alt = 2048, shift = 512, cmd = 256;

void usePrefix(quire::AppConfig& config, Prefix prefix) { config.settings.hotkeyPrefix = prefix; }

// Ids 1 to 10 are the fixed keys and ids 11 to 37 are nine digits with three bindings each, which
// makes 10 + 27 = 37.
TEST_F(HotkeysTest, ThirtySevenBindingsInTheirOrderWithTheThreeMasks) {
  auto config = standardConfig();
  usePrefix(config, Prefix::controlOption);
  writeConfig(config);
  launch();
  const auto& registered = hotkeyBackend.registered();
  ASSERT_EQ(registered.size(), 37u);
  const int base = ctrl + alt, shifted = ctrl + alt + shift, full = ctrl + alt + cmd;
  // The position in this table is the id less one, because ids start at 1. Moving a pair therefore
  // changes which binding it is compared with.
  const std::vector<std::pair<int, int>> fixed = {{123, base}, {124, base},   {6, base},  {6, shifted}, {17, base},
                                                  {17, shifted}, {48, base}, {2, base}, {40, base},   {46, base}};
  for (uint32_t id = 1; id <= fixed.size(); ++id) {
    EXPECT_EQ(registered.at(id).keyCode, fixed[id - 1].first) << id;
    EXPECT_EQ(registered.at(id).modifiers, fixed[id - 1].second) << id;
  }
  // Key codes do not rise with the digit: the fifth is 23 and the sixth 22. They have to be
  // listed, as they cannot be computed from the digit.
  const int digits[9] = {18, 19, 20, 21, 23, 22, 26, 28, 25};
  for (int d = 0; d < 9; ++d) {
    // A digit owns three ids in a row: snap, layout, workspace. Digit 3 is d = 2 and gets 17, 18
    // and 19; digit 9 ends at 35 + 2 = 37.
    const auto id = static_cast<uint32_t>(11 + 3 * d);
    EXPECT_EQ(registered.at(id).keyCode, digits[d]);
    EXPECT_EQ(registered.at(id).modifiers, base);
    EXPECT_EQ(registered.at(id + 1).modifiers, shifted);
    EXPECT_EQ(registered.at(id + 2).modifiers, full);
  }
  EXPECT_EQ(lines("Hotkeys on").back(), "Hotkeys on " + Prefix(Prefix::controlOption).displayString() + ": 37 of 37 registered");
}

TEST_F(HotkeysTest, TheWorkspaceDigitsAreControlAltSuperWhateverThePrefix) {
  for (Prefix prefix : Prefix::allCases()) {
    SCOPED_TRACE(std::string(prefix.jsonText()));
    // The delegate of the previous round goes before the next configuration is written, so this
    // round's launch registers with its own prefix.
    delegate.reset();
    auto config = standardConfig();
    usePrefix(config, prefix);
    writeConfig(config);
    launch();
    // Id 13 is the workspace key of digit 1, 11 + 2. Its mask is 6400 in each round, although the
    // prefix masks around it change.
    EXPECT_EQ(hotkeyBackend.registered().at(13).modifiers, ctrl + alt + cmd);
  }
}

TEST_F(HotkeysTest, OnlyAPrefixChangeRegistersThemAgain) {
  launch();
  // Marks where the calls made by the launch end, so that the checks below see only what a later
  // configuration change caused.
  const size_t calls = hotkeyBackend.calls().size();
  // The span distance has nothing to do with the keys, so the refresh after it must leave the
  // backend alone.
  delegate->shell().store().update([](quire::AppConfig& c) { c.settings.spanDistance = 40; });
  delegate->configDidChange();
  EXPECT_EQ(hotkeyBackend.calls().size(), calls);
  delegate->shell().store().update([](quire::AppConfig& c) { usePrefix(c, Prefix::controlCommand); });
  delegate->configDidChange();
  EXPECT_EQ(hotkeyBackend.registered().size(), 37u);
  // The new bindings take the same ids again, so id 1 is still the first key and only its mask has
  // changed.
  EXPECT_EQ(hotkeyBackend.registered().at(1).modifiers, ctrl + cmd);
  int unregistered = 0;
  // Starts at the saved count. The 37 calls found here are the old combinations being given up
  // before or while the new ones are taken.
  for (size_t i = calls; i < hotkeyBackend.calls().size(); ++i)
    if (hotkeyBackend.calls()[i].rfind("unregister", 0) == 0) ++unregistered;
  EXPECT_EQ(unregistered, 37);
  EXPECT_EQ(lines("Hotkeys on").size(), 2u);
}

TEST_F(HotkeysTest, ATakenCombinationIsLeftOutCountedAndNamedInTheLogAndTheSettings) {
  // Both must be taken before the launch, since that is when the keys are registered. They are
  // undo and the layout key of digit 3, id 18, on the prefix used when none is configured.
  hotkeyBackend.takeElsewhere(6, alt + cmd);
  hotkeyBackend.takeElsewhere(20, alt + cmd + shift);
  launch();
  const std::string keys = Prefix(Prefix::commandOption).displayString();
  EXPECT_EQ(lines("Hotkeys on").back(), "Hotkeys on " + keys + ": 35 of 37 registered");
  std::vector<std::string> errors;
  // The space after "Hotkey" matters: it keeps the summary line "Hotkeys on" out of the list.
  for (const auto& t : logTexts(true))
    if (t.rfind("Hotkey ", 0) == 0) errors.push_back(t);
  EXPECT_EQ(errors, (std::vector<std::string>{
                                  "Hotkey " + keys + "+Z failed to register (status 10); the desktop or another "
                                  "program holds it",
                                  "Hotkey " + Prefix(Prefix::commandOption).displayString({Prefix::Key::shift}) +
                                      "+3 failed to register (status 10); the desktop or another program holds it"}));
  delegate->presentSettings();
  ASSERT_TRUE(frontEnd.settings);
  EXPECT_EQ(frontEnd.settings->heldHotkeys(),
            (std::vector<std::string>{keys + "+Z", Prefix(Prefix::commandOption).displayString({Prefix::Key::shift}) + "+3"}));

  // The menu and the palette offer no key that does nothing; the list of
  // shortcuts names it as the desktop's.
  const auto menu = delegate->statusMenu().build();
  // Returns a pointer into the list it was given, or null when no title matches. The list has to
  // outlive the pointer, which is why each menu is kept in a local.
  const auto find = [](const std::vector<StatusMenuItem>& items, const std::string& title) {
    const auto it = std::find_if(items.begin(), items.end(), [&](const auto& i) { return i.title == title; });
    return it == items.end() ? nullptr : &*it;
  };
  const StatusMenuItem* undo = find(menu, "Undo");
  ASSERT_TRUE(undo);
  EXPECT_EQ(undo->shortcut, "");
  const StatusMenuItem* tidy = find(menu, "Tidy This Display");
  ASSERT_TRUE(tidy);
  EXPECT_EQ(tidy->shortcut, keys + "+T");
  const StatusMenuItem* shortcuts = find(menu, "Keyboard Shortcuts");
  ASSERT_TRUE(shortcuts);
  const StatusMenuItem* undoRow = find(shortcuts->submenu, "Undo / redo");
  ASSERT_TRUE(undoRow);
  // Undo and redo share a row but are marked one by one: only the undo half is taken, so the redo
  // half stays plain.
  EXPECT_EQ(undoRow->detail, keys + "+Z (the desktop\u2019s)  " +
                                 Prefix(Prefix::commandOption).displayString({Prefix::Key::shift}) + "+Z");
  const StatusMenuItem* layoutRow = find(shortcuts->submenu, "Layout for display under pointer");
  ASSERT_TRUE(layoutRow);
  EXPECT_NE(layoutRow->detail.find("(the desktop\u2019s)"), std::string::npos) << layoutRow->detail;
  const StatusMenuItem* paletteRow = find(shortcuts->submenu, "Command palette");
  ASSERT_TRUE(paletteRow);
  EXPECT_EQ(paletteRow->detail, keys + "+K");
  for (const PaletteItem& entry : delegate->paletteItems().entries()) {
    if (entry.title == "Tidy This Display") {
      EXPECT_EQ(entry.keys, keys + "+T");
    }
    if (entry.title == "Snap to Zone 1") {
      EXPECT_EQ(entry.keys, keys + "+1");
    }
  }

  // Another prefix frees them: the settings no longer name any.
  delegate->shell().store().update([](quire::AppConfig& c) { usePrefix(c, Prefix::controlOption); });
  delegate->configDidChange();
  // The settings window is still the one opened above; the refresh reaches it without its being
  // presented again.
  EXPECT_TRUE(frontEnd.settings->heldHotkeys().empty());
  // The first menu is a finished list with its old texts, so the freed key shows only in a newly
  // built one.
  const auto freed = delegate->statusMenu().build();
  ASSERT_TRUE(find(freed, "Undo"));
  EXPECT_EQ(find(freed, "Undo")->shortcut, Prefix(Prefix::controlOption).displayString() + "+Z");
}

TEST_F(HotkeysTest, DigitsSnapApplyTheNthLayoutOnThePointersDisplayAndRestoreTheNthWorkspace) {
  launch();
  const int base = alt + cmd, shifted = alt + cmd + shift, full = ctrl + alt + cmd;
  const auto h = addWindow(kEditorPid, quire::Rect(100, 100, 400, 300), 7);
  desktop.setFrontmostApp(kEditorPid);
  desktop.setFocusedWindow(kEditorPid, h);
  // The focused window is on the built-in display; the pointer on the external one.
  pointer.at = {2000, 500};
  // Digit 2 is the second zone of Halves on the focused window's display: the right half of 1440
  // points, from x = 720. The pointer's display plays no part.
  ASSERT_TRUE(hotkeyBackend.press(19, base));
  runAll();
  EXPECT_EQ(desktop.window(h)->frame, quire::Rect(720, 0, 720, 900));
  // Digit 3 with shift is the third layout, and it goes to the display under the pointer, index 1.
  // Display 0 keeps Halves.
  ASSERT_TRUE(hotkeyBackend.press(20, shifted));
  EXPECT_EQ(delegate->shell().snap()->displayLayouts().at(1).name, "Quarters");
  EXPECT_EQ(delegate->shell().snap()->displayLayouts().at(0).name, "Halves");
  EXPECT_EQ(desktop.beeps(), 0);
  // Layout 4 of three, workspace 1 of none.
  ASSERT_TRUE(hotkeyBackend.press(21, shifted));
  // A press returns true because the combination is registered, even if its command is then
  // refused. Each of the two refusals adds one beep.
  ASSERT_TRUE(hotkeyBackend.press(18, full));
  EXPECT_EQ(desktop.beeps(), 2);
}

TEST_F(HotkeysTest, UndoAndRedoKeysMoveTheWindowBackAndForth) {
  launch();
  const int base = alt + cmd, shifted = alt + cmd + shift;
  const auto h = addWindow(kEditorPid, quire::Rect(100, 100, 400, 300), 7);
  desktop.setFrontmostApp(kEditorPid);
  desktop.setFocusedWindow(kEditorPid, h);
  ASSERT_TRUE(hotkeyBackend.press(124, base));  // next zone
  runAll();
  const auto snapped = desktop.window(h)->frame;
  // Without a real move, the undo check below would pass on a window that had never left its
  // place.
  EXPECT_NE(snapped, quire::Rect(100, 100, 400, 300));
  hotkeyBackend.press(6, base);
  runAll();
  EXPECT_EQ(desktop.window(h)->frame, quire::Rect(100, 100, 400, 300));
  hotkeyBackend.press(6, shifted);
  runAll();
  EXPECT_EQ(desktop.window(h)->frame, snapped);
}

}  // namespace
}  // namespace tilewick
