/*
 * Turns the shell's current state into a tree of plain menu entries, draws that tree as Qt
 * actions, and carries out the entry picked. rebuild() runs the whole path: build() gathers the
 * entries, render() replaces the QMenu's contents, and a click passes the entry's action value to
 * run(). That value holds just a kind, an index and an id, so run() fetches the snap controller
 * and the arranger again at click time, and either may be null by then. Menu clicks and delayed
 * steps hold weak copies of one shared token, alive_, and do nothing once the StatusMenu is gone.
 */
#include "app/shell/status_menu.hpp"

#include <QAction>
#include <QMenu>
#include <QStyleOptionMenuItem>
#include <QWidgetAction>
#include <chrono>
#include <cmath>
#include <ctime>

#include "app/shell/palette_items.hpp"
#include "app/ui/settings_view.hpp"
#include "app/window/visuals/app_icon_stack.hpp"
#include "app/window/visuals/arrangement_thumbnail.hpp"
#include "app/window/visuals/system_colors.hpp"
#include "app/window/visuals/system_symbols.hpp"

namespace tilewick {

using Kind = StatusMenuAction::Kind;
using Key = quire::Settings::HotkeyPrefix::Key;

namespace {

// Left out, the action has Kind::none, and render() connects nothing to it. Submenu parents and
// plain information rows rely on that.
StatusMenuItem item(std::string title, std::string symbol, StatusMenuAction action = {}) {
  StatusMenuItem out;
  out.title = std::move(title);
  out.symbol = std::move(symbol);
  out.action = action;
  return out;
}
// For kinds that need no id. The index matters only to the kinds for which run() reads it; for the
// others 0 is a filler.
StatusMenuItem act(std::string title, std::string symbol, Kind kind, int index = 0) {
  return item(std::move(title), std::move(symbol), StatusMenuAction{kind, index, {}});
}
StatusMenuItem separator() {
  StatusMenuItem out;
  out.type = StatusMenuItem::Type::separator;
  return out;
}
StatusMenuItem header(std::string title) {
  StatusMenuItem out;
  out.type = StatusMenuItem::Type::header;
  out.title = std::move(title);
  return out;
}
// No symbol is passed because render() draws the status image for the tone. The short title stays
// in the menu and the details go to the tool tip.
StatusMenuItem problem(std::string title, StatusTone tone, Kind kind, std::string toolTip) {
  StatusMenuItem out = act(std::move(title), "", kind);
  out.problem = tone;
  out.toolTip = std::move(toolTip);
  return out;
}

// The fraction of a second is cut off before the conversion; the format stops at minutes, so
// nothing visible is lost.
std::string savedDateText(double date) {
  return localTimeText(quire::Arrangement::timeOf(std::floor(date)), "%b %e, %Y, %H:%M");
}

}  // namespace

// localtime_r fills a struct of this call's own, not the static one localtime shares. The expanded
// format has to fit in 63 characters plus the terminator.
std::string localTimeText(std::chrono::system_clock::time_point time, const char* format) {
  const std::time_t t = std::chrono::system_clock::to_time_t(time);
  std::tm local{};
  localtime_r(&t, &local);
  char buffer[64];
  std::strftime(buffer, sizeof buffer, format, &local);
  return buffer;
}

// Every unit is rounded down: 59 gives "59 sec ago", 3599 gives "59 min ago", 7199 gives "1 hr
// ago" and 86400 gives "1 day ago". A negative age, as after the clock was set back, counts as 0.
// Days alone need a plural form, since the other units are abbreviated.
std::string relativeTimeText(double secondsAgo) {
  const long s = static_cast<long>(secondsAgo < 0 ? 0 : secondsAgo);
  if (s < 60) return std::to_string(s) + " sec ago";
  if (s < 3600) return std::to_string(s / 60) + " min ago";
  if (s < 86400) return std::to_string(s / 3600) + " hr ago";
  const long days = s / 86400;
  return std::to_string(days) + (days == 1 ? " day ago" : " days ago");
}

// The shell and the clock are kept by reference, so both have to outlive this object.
StatusMenu::StatusMenu(ShellContext& shell, const Clock& clock)
    : shell_(shell), clock_(clock), icons_(shell.applications()) {}
// Releasing alive_ expires the weak copies held by menu actions and scheduled steps, which from
// then on skip their work.
StatusMenu::~StatusMenu() = default;

// An empty result is allowed: build() falls back to display 0, while Kind::tidy hands it to the
// shell as it is.
std::optional<int> StatusMenu::pointerIndex() const { return displayUnderPointer(shell_.snap(), shell_.pointer()); }

// Order here is the order on screen. The problem checks are independent of each other, apart from
// the first pair, so several lines can appear at once.
std::vector<StatusMenuItem> StatusMenu::build() {
  std::vector<StatusMenuItem> menu;
  ConfigStore& store = shell_.store();
  const quire::AppConfig& config = store.config();
  const auto prefix = config.settings.hotkeyPrefix;

  // A failed tap is reported only when window access is there; without access the first line alone
  // is shown.
  if (!shell_.trusted()) {
    const std::string why = shell_.untrustedReason();
    menu.push_back(problem("Window access is off", StatusTone::failed, Kind::explainAccess,
                           why.empty() ? "Tilewick can't see or move windows yet." : why));
  } else if (shell_.tapFailed()) {
    menu.push_back(problem("Drag snapping couldn't start", StatusTone::failed, Kind::openDebug,
                           "Opens the debug panel."));
  }
  if (store.problem()) {
    menu.push_back(problem("The config file needs attention", StatusTone::attention, Kind::openSettings,
                           *store.problem()));
  }
  // The arranger can be missing, so it is tested before its save problem is read.
  if (const Arranger* arranger = shell_.arranger(); arranger && arranger->saveProblem()) {
    menu.push_back(problem("Window state couldn't be saved", StatusTone::attention, Kind::openSettings,
                           *arranger->saveProblem()));
  }
  if (const auto preferences = shell_.defaults().problem()) {
    menu.push_back(problem("Preferences aren't being kept", StatusTone::attention, Kind::openSettings, *preferences));
  }
  if (shell_.systemEdgeTilingEnabled()) {
    menu.push_back(problem("Desktop edge tiling is on", StatusTone::attention, Kind::openDesktopSettings,
                           "It can fight Tilewick when you drop near a screen edge. Opens Settings."));
  }
  if (!menu.empty()) menu.push_back(separator());

  // Without a snap controller there are no displays to list, and the display, arrange and
  // automation sections are left out together. The palette, settings, diagnostics and quit entries
  // below stay reachable.
  if (SnapController* snap = shell_.snap()) {
    menu.push_back(header("Displays"));
    const auto& screens = snap->screenSnapshot().screens;
    // The position in this list becomes the display index in the actions, so the entries have to
    // follow the snapshot's order.
    for (std::size_t i = 0; i < screens.size(); ++i) menu.push_back(displayMenuItem(static_cast<int>(i), screens[i]));
    menu.push_back(act("Show Zones on All Displays", "eye", Kind::showAllZones));
    // Display 0 stands in when the pointer is on no known display or its index is past the end:
    // index 2 with two screens becomes 0. With no screens at all, 0 < 0 fails in the second test
    // and both editor entries are dropped, so screens is never read out of range.
    int pointer = pointerIndex().value_or(0);
    if (pointer >= static_cast<int>(screens.size())) pointer = 0;
    if (pointer < static_cast<int>(screens.size())) {
      const quire::ScreenInfo& screen = screens[static_cast<std::size_t>(pointer)];
      StatusMenuItem edit = act("Edit \u201C" + config.effectiveLayout(screen.key).name + "\u201D on " + screen.name +
                                    "\u2026",
                                "pencil", Kind::editLayout, pointer);
      // Greyed out while an editor is already open, like the other entries that open one.
      edit.enabled = !shell_.editorOpen();
      menu.push_back(edit);
      StatusMenuItem fresh = act("New Layout for " + screen.name + "\u2026", "plus.rectangle.on.rectangle",
                                 Kind::newLayout, pointer);
      fresh.enabled = !shell_.editorOpen();
      menu.push_back(fresh);
    }
    menu.push_back(separator());
    menu.push_back(header("Arrange"));
    addArrangeItems(menu);
    menu.push_back(separator());
    menu.push_back(header("Automation"));
    const std::optional<RunningApp> front = shell_.applications().frontmost();
    // When one of Tilewick's own windows is in front there is no other app to make a rule for, so
    // the entry is left out.
    if (front && front->pid != shell_.windows().ownPID()) {
      const std::string name = front->name.empty() ? "Front App" : front->name;
      StatusMenuItem rule = act("Always Put " + name + " Here", "pin", Kind::makeRule);
      // An app without an id still gets the entry, but its icon and its current rule are both
      // looked up by id and so are skipped.
      if (!front->appId.empty()) {
        if (ImagePtr icon = icons_.appIcon(front->appId, 16)) rule.image = icon;
        if (auto existing = config.ruleForAppId(front->appId)) {
          rule.toolTip = "Replaces its current rule (" + existing->zoneSummary() + " on " + existing->displayName + ").";
        }
      }
      menu.push_back(rule);
    }
    const std::size_t n = config.rules.size();
    // No rules gives "Apply App Rules Now", one gives "Apply 1 App Rule Now" and three give "Apply
    // 3 App Rules Now". With none the entry stays visible but disabled.
    StatusMenuItem apply = act(n == 0 ? "Apply App Rules Now"
                                      : "Apply " + std::to_string(n) + " App Rule" + (n == 1 ? "" : "s") + " Now",
                               "wand.and.rays", Kind::applyRules);
    apply.enabled = n > 0;
    menu.push_back(apply);
    menu.push_back(workspacesMenuItem());
    menu.push_back(meetingMenuItem());
  }

  // With no snap controller this separator may come first or follow another one; QMenu by default
  // hides a leading separator and merges neighbours.
  menu.push_back(separator());
  StatusMenuItem palette = act("Command Palette\u2026", "command", Kind::openPalette);
  palette.shortcut = keyHint(prefix, {}, "K", heldHotkeys(shell_));
  menu.push_back(palette);
  menu.push_back(shortcutsMenuItem());
  StatusMenuItem settings = act("Settings\u2026", "gearshape", Kind::openSettings);
  // A fixed key, as for Quit: neither is built from the user's hotkey prefix.
  settings.shortcut = "Ctrl+,";
  menu.push_back(settings);
  menu.push_back(act("Debug Panel\u2026", "stethoscope", Kind::openDebug));
  StatusMenuItem diagnostics = act("Send Diagnostics\u2026", "ladybug", Kind::sendDiagnostics);
  diagnostics.toolTip = "Saves a report to your Desktop folder, or home folder (log, crash reports, setup), to send with a problem.";
  menu.push_back(diagnostics);
  // A parent entry without an action; only the two entries inside it do anything.
  StatusMenuItem file = item("Config File", store.isInSyncedFolder() ? "icloud" : "doc.text");
  file.submenu = {act("Show in File Manager", "folder", Kind::revealConfig),
                  act("Reload", "arrow.clockwise", Kind::reloadConfig)};
  menu.push_back(file);
  menu.push_back(separator());
  StatusMenuItem quit = act("Quit Tilewick", "power", Kind::quit);
  quit.shortcut = "Ctrl+Q";
  menu.push_back(quit);
  return menu;
}

// The index goes into the actions to say which display they concern. A layout is named by its id
// instead of its position, so a click still picks the layout shown if the list was reordered in
// the meantime.
StatusMenuItem StatusMenu::displayMenuItem(int index, const quire::ScreenInfo& screen) {
  const quire::AppConfig& config = shell_.store().config();
  const auto prefix = config.settings.hotkeyPrefix;
  const quire::Layout current = config.effectiveLayout(screen.key);
  const double aspect = screen.aspectRatio();
  StatusMenuItem out = item(screen.name, "");
  out.detail = current.name;
  out.image = thumbnails_.layoutThumbnail(current, false, aspect, 14, 40);
  out.submenu.push_back(header(screen.name));
  for (std::size_t j = 0; j < config.layouts.size(); ++j) {
    const quire::Layout& layout = config.layouts[j];
    StatusMenuItem choice = item(layout.name, "", StatusMenuAction{Kind::chooseLayout, index, layout.id});
    // Compared by id, so two layouts with the same name don't both get the mark.
    choice.checked = layout.id == current.id;
    choice.image = thumbnails_.layoutThumbnail(layout, false, aspect, 18, 52);
    // Only the first nine layouts have a digit: j = 0 shows "1", j = 8 shows "9", and a tenth
    // layout gets no shortcut.
    if (j < 9) choice.shortcut = keyHint(prefix, {Key::shift}, std::to_string(j + 1), heldHotkeys(shell_));
    out.submenu.push_back(choice);
  }
  out.submenu.push_back(separator());
  out.submenu.push_back(act("Tidy Windows into \u201C" + current.name + "\u201D", "sparkles", Kind::tidyDisplay, index));
  StatusMenuItem edit = act("Edit \u201C" + current.name + "\u201D\u2026", "pencil.and.outline", Kind::editLayout, index);
  edit.enabled = !shell_.editorOpen();
  out.submenu.push_back(edit);
  return out;
}

// Appends to the caller's list, and adds nothing when there is no arranger.
void StatusMenu::addArrangeItems(std::vector<StatusMenuItem>& menu) {
  Arranger* arranger = shell_.arranger();
  if (!arranger) return;
  const auto prefix = shell_.store().config().settings.hotkeyPrefix;
  // Undo keeps its place with a plain title and is disabled when there is nothing to undo. Redo
  // below appears only when the arranger has a title for it.
  StatusMenuItem undo = act(arranger->undoTitle().value_or("Undo"), "arrow.uturn.backward", Kind::undo);
  undo.shortcut = keyHint(prefix, {}, "Z", heldHotkeys(shell_));
  undo.enabled = arranger->undo.canUndo();
  menu.push_back(undo);
  if (auto title = arranger->redoTitle()) {
    StatusMenuItem redo = act(*title, "arrow.uturn.forward", Kind::redo);
    redo.shortcut = keyHint(prefix, {Key::shift}, "Z", heldHotkeys(shell_));
    menu.push_back(redo);
  }
  StatusMenuItem tidy = act("Tidy This Display", "sparkles", Kind::tidy);
  tidy.shortcut = keyHint(prefix, {}, "T", heldHotkeys(shell_));
  tidy.toolTip = "Fits every window on the display under the pointer into its layout.";
  menu.push_back(tidy);
  StatusMenuItem draw = act("Draw Where a Window Goes", "rectangle.dashed", Kind::draw);
  draw.shortcut = keyHint(prefix, {}, "D", heldHotkeys(shell_));
  draw.toolTip = "Then drag out a rectangle anywhere; the front window goes there.";
  menu.push_back(draw);
  menu.push_back(recentArrangementsMenuItem(*arranger));
  StatusMenuItem restore = act("Restore Windows for These Displays", "display.2", Kind::restoreDisplays);
  // With nothing remembered for the current displays the entry stays, disabled, and its tool tip
  // tells the user why.
  if (auto remembered = arranger->rememberedArrangement()) {
    restore.toolTip = std::to_string(remembered->entries.size()) + " windows, saved " + savedDateText(remembered->date) + ".";
  } else {
    restore.enabled = false;
    restore.toolTip = "Nothing saved yet for this set of displays.";
  }
  menu.push_back(restore);
}

// History is read with the newest arrangement first: entry 0 is labelled "Now" and later ones by
// their age. The action stores the position in the history, which run() checks again before using
// it.
StatusMenuItem StatusMenu::recentArrangementsMenuItem(Arranger& arranger) {
  StatusMenuItem out = item("Recent Arrangements", "clock.arrow.circlepath");
  const std::vector<quire::ScreenInfo> screens =
      shell_.snap() ? shell_.snap()->screenSnapshot().screens : std::vector<quire::ScreenInfo>{};
  // The disabled line keeps the submenu from being empty. render() draws an entry with an empty
  // submenu as an ordinary action, so the user would otherwise get a line that does nothing.
  if (arranger.history.empty()) {
    StatusMenuItem none = item("Arrangements appear here as you move windows", "");
    none.enabled = false;
    out.submenu.push_back(none);
    return out;
  }
  // Taken once, so all ages are measured from the same moment. The difference is in seconds: 125
  // reads "2 min ago".
  const double now = quire::Arrangement::dateOf(clock_.now());
  for (std::size_t i = 0; i < arranger.history.size(); ++i) {
    const quire::Arrangement& a = arranger.history[i];
    StatusMenuItem entry = item(i == 0 ? "Now" : relativeTimeText(now - a.date), "",
                                StatusMenuAction{Kind::restoreRecent, static_cast<int>(i), {}});
    entry.detail = std::to_string(a.entries.size()) + " windows \u00B7 after " + a.label;
    entry.image = arrangementThumbnail(a, screens, 26, 120, icons_);
    // "Now" can't be chosen while older arrangements exist, but it can when it is the sole entry:
    // i = 0 is enabled with a history of 1 and disabled with a history of 2.
    entry.enabled = i > 0 || arranger.history.size() == 1;
    out.submenu.push_back(entry);
  }
  return out;
}

// Workspaces are carried by id, not position, so index stays 0 in their actions.
StatusMenuItem StatusMenu::workspacesMenuItem() {
  const quire::AppConfig& config = shell_.store().config();
  const auto prefix = config.settings.hotkeyPrefix;
  StatusMenuItem out = item("Workspaces", "rectangle.3.group");
  for (std::size_t i = 0; i < config.workspaces.size(); ++i) {
    const quire::Workspace& w = config.workspaces[i];
    StatusMenuItem entry = item(w.name, "", StatusMenuAction{Kind::restoreWorkspace, 0, w.id});
    // One id per saved window, so an app with three windows is passed three times.
    std::vector<std::string> ids;
    for (const auto& e : w.entries) ids.push_back(e.appId);
    entry.image = appIconStackImage(icons_, ids, 16);
    entry.toolTip = "Restore " + std::to_string(w.entries.size()) + " windows";
    if (i < 9) entry.shortcut = keyHint(prefix, {prefix.thirdModifier()}, std::to_string(i + 1), heldHotkeys(shell_));
    out.submenu.push_back(entry);
  }
  // The separator is added only under listed workspaces; otherwise saving is the submenu's single
  // entry.
  if (!config.workspaces.empty()) out.submenu.push_back(separator());
  out.submenu.push_back(act("Save Current Arrangement\u2026", "square.and.arrow.down", Kind::saveWorkspace));
  return out;
}

// Three outcomes: without a meeting object or a chosen workspace the entry leads to the settings,
// and otherwise it starts or ends the meeting layout. Testing the workspace covers a null meeting
// as well, so the pointer can be used freely after the early return.
StatusMenuItem StatusMenu::meetingMenuItem() {
  MeetingMode* meeting = shell_.meeting();
  std::optional<quire::Workspace> workspace = meeting ? meeting->workspace() : std::nullopt;
  if (!workspace) return act("Set Up Meeting Mode\u2026", "video", Kind::openSettings);
  const bool on = meeting->inMeeting();
  StatusMenuItem out = act(on ? "End Meeting Layout" : "Start Meeting Layout", on ? "video.slash.fill" : "video.fill",
                           Kind::toggleMeeting);
  out.detail = on ? "on a call" : workspace->name;
  // render() prefers an image to a symbol, so during a call the red camera is what the user sees.
  if (on) out.image = symbolImage("video.fill", 13, SymbolWeight::regular, systemColor(SystemColor::red));
  out.shortcut = keyHint(meeting->config.settings.hotkeyPrefix, {}, "M", heldHotkeys(shell_));
  out.toolTip = "Arranges \u201C" + workspace->name + "\u201D automatically when a call starts, and puts everything back after.";
  return out;
}

// A reference list only: its rows are disabled and carry no action. The keys are built from the
// current settings, so a changed prefix or drag modifier shows up at the next build.
StatusMenuItem StatusMenu::shortcutsMenuItem() {
  const quire::Settings& s = shell_.store().config().settings;
  const auto prefix = s.hotkeyPrefix;
  // What the desktop keeps is named as its own: the combination does nothing here.
  const std::vector<std::string> held = heldHotkeys(shell_);
  // The label and the keys it stands for are separate arguments. For a single key they are the
  // same; the digits helper shows one label, 1–9, for all the keys from digitKeys(). Both capture
  // by reference and must not outlive this call.
  const auto p = [&](const std::string& key, const std::vector<Key>& extra = {}) {
    return keyReference(prefix, extra, key, {key}, held);
  };
  const auto digits = [&](const std::vector<Key>& extra) {
    return keyReference(prefix, extra, "1\u20139", digitKeys(), held);
  };
  // The keys use the detail text, set off by three spaces in place of the usual dot.
  const auto row = [](std::string symbol, std::string title, std::string keys) {
    StatusMenuItem r = item(std::move(title), std::move(symbol));
    r.detail = std::move(keys);
    r.detailSeparator = "   ";
    r.enabled = false;
    return r;
  };
  StatusMenuItem out = item("Keyboard Shortcuts", "keyboard");
  out.submenu = {
      header("While dragging a window"),
      row(s.dragModifier.isRightMouse() ? "computermouse" : "hand.point.up.left", "Show zones", s.dragModifier.hint()),
      row("number", "Pick zones by number (two for a span)", "1\u20139"),
      row("xmark.circle", "Cancel the snap", "esc"),
      separator(),
      header("Snapping"),
      row("arrow.left.arrow.right", "Previous / next zone", p("\u2190") + "  " + p("\u2192")),
      row("number", "Snap to zone number", digits({})),
      row("square.stack.3d.up", "Next window in this zone", p("Tab")),
      row("rectangle.dashed", "Draw where a window goes", p("D")),
      separator(),
      header("Arranging"),
      row("arrow.uturn.backward", "Undo / redo", p("Z") + "  " + p("Z", {Key::shift})),
      row("sparkles", "Tidy this display / all", p("T") + "  " + p("T", {Key::shift})),
      row("square.grid.2x2", "Layout for display under pointer", digits({Key::shift})),
      row("rectangle.3.group", "Restore workspace", digits({prefix.thirdModifier()})),
      row("video", "Start / end meeting layout", p("M")),
      row("command", "Command palette", p("K")),
  };
  return out;
}

// The step runs from the scheduler 0.15 seconds later, not inside the click handler. It usually
// captures this, so it is skipped if the token has expired by then.
void StatusMenu::deferred(std::function<void()> step) {
  std::weak_ptr<int> alive = alive_;
  shell_.scheduler().after(deferredSeconds, [alive, step = std::move(step)] {
    if (alive.lock()) step();
  });
}

// The menu may have been built some time before the click, so each case checks again what it needs
// and does nothing, or beeps, when that is gone. The switch has no default, which lets a compiler
// warn about a Kind added without a case.
void StatusMenu::run(const StatusMenuAction& action) {
  SnapController* snap = shell_.snap();
  Arranger* arranger = shell_.arranger();
  switch (action.kind) {
    case Kind::none:
      return;
    case Kind::explainAccess: {
      AlertRequest alert;
      alert.style = AlertRequest::Style::warning;
      alert.message = "Window access is off";
      alert.informativeText = shell_.untrustedReason();
      // An empty reason is read as access having come back since the menu was built.
      if (alert.informativeText.empty()) alert.informativeText = "Window access is on again.";
      shell_.alerts().ask(alert);
      return;
    }
    case Kind::openDebug:
      shell_.presentDebug();
      return;
    case Kind::openSettings:
      shell_.presentSettings();
      return;
    case Kind::openDesktopSettings:
      shell_.openSystemSettings("edge-tiling");
      return;
    case Kind::chooseLayout:
      shell_.applyLayout(action.id, action.index);
      return;
    case Kind::showAllZones:
      if (snap) snap->flashZones(std::nullopt, 1.5);
      return;
    // Both kinds open the same editor; the second argument tells whether it starts on a new
    // layout.
    case Kind::editLayout:
    case Kind::newLayout:
      shell_.openEditor(action.index, action.kind == Kind::newLayout);
      return;
    case Kind::undo:
    case Kind::redo: {
      if (!snap || !arranger) return;
      const bool undoing = action.kind == Kind::undo;
      // The undo stack hands out the step and the arranger then applies it, with the direction
      // passed along. An empty stack gives no step, and the user hears a beep.
      auto step = undoing ? arranger->undo.undo() : arranger->undo.redo();
      if (!step) {
        shell_.beeper().beep();
        return;
      }
      arranger->applyStep(*step, undoing);
      return;
    }
    // The display is the one under the pointer at the click, not at the build. Kind::tidyDisplay
    // uses the index stored in its entry instead.
    case Kind::tidy:
      if (snap && arranger) shell_.tidy(pointerIndex());
      return;
    case Kind::tidyDisplay:
      if (arranger) shell_.tidy(action.index);
      return;
    case Kind::draw:
      // The snap controller and arranger are fetched again inside the step: the local pointers
      // above may no longer be valid after the delay.
      deferred([this] {
        if (shell_.snap() && shell_.arranger()) shell_.startDraw();
      });
      return;
    case Kind::openPalette:
      deferred([this] { shell_.openPalette(); });
      return;
    case Kind::toggleMeeting:
      shell_.perform(quire::AppCommand::meetingCommand(quire::AppCommand::Meeting::toggle), "menu");
      return;
    case Kind::restoreDisplays: {
      if (!snap || !arranger) return;
      // Asked for again, because what was remembered at build time may have gone or been replaced.
      auto remembered = arranger->rememberedArrangement();
      if (!remembered) {
        shell_.beeper().beep();
        return;
      }
      arranger->restoreArrangement(*remembered, "Display Restore");
      return;
    }
    case Kind::restoreRecent:
      // The history may have shrunk since the build, so a position outside it is ignored.
      if (arranger && action.index >= 0 && static_cast<std::size_t>(action.index) < arranger->history.size()) {
        // A copy, not a reference, so the arrangement stays valid even if restoring it changes the
        // history.
        const quire::Arrangement chosen = arranger->history[static_cast<std::size_t>(action.index)];
        arranger->restoreArrangement(chosen, "Arrangement");
      }
      return;
    case Kind::makeRule:
    case Kind::applyRules:
    case Kind::restoreWorkspace:
    case Kind::saveWorkspace:
    case Kind::revealConfig:
      // The configuration actions' own handler runs these.
      if (configAction) configAction(action);
      return;
    case Kind::sendDiagnostics:
      shell_.sendDiagnostics();
      return;
    case Kind::reloadConfig:
      // The file is read first so that the shell is told about settings already in the store. The
      // snap controller is then fetched anew, since the pointer taken at the top may be stale
      // after the change.
      shell_.store().reloadFromDisk();
      shell_.configDidChange();
      if (SnapController* current = shell_.snap()) current->flashZones(std::nullopt, 0.8);
      return;
    case Kind::quit:
      shell_.quit();
      return;
  }
}

// Only a whole part between plus signs is replaced: "Alt+Super+K" becomes "Alt+Meta+K". A hint
// ending in the plus key survives, because "Ctrl++" splits into "Ctrl" and two empty parts and
// joins back unchanged. Portable text keeps the parsing independent of the user's language.
QKeySequence KeyHintMenu::sequenceOf(const std::string& hint) {
  QStringList keys = QString::fromStdString(hint).split('+');
  for (QString& key : keys) {
    if (key == QStringLiteral("Super")) key = QStringLiteral("Meta");
  }
  return QKeySequence(keys.join('+'), QKeySequence::PortableText);
}

// The base class has to run first, as it fills in the text edited here. An action without the
// property keeps Qt's own text.
void KeyHintMenu::initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const {
  QMenu::initStyleOption(option, action);
  const QString hint = action ? action->property(hintProperty).toString() : QString();
  if (hint.isEmpty()) return;
  // The text after the tab is what the menu shows in its shortcut column.
  const qsizetype tab = option->text.indexOf('\t');
  // Everything from the first tab on is replaced, so "Settings\tMeta+K" becomes
  // "Settings\tSuper+K"; text without a tab gets one added.
  option->text = (tab < 0 ? option->text : option->text.left(tab)) + '\t' + hint;
}

// The QMenu belongs to the caller and may outlive this object, so the callback tests the token
// before it touches this.
void StatusMenu::rebuild(QMenu& menu) {
  std::weak_ptr<int> alive = alive_;
  render(menu, build(), [this, alive](StatusMenuAction action) {
    if (alive.lock()) run(action);
  });
}

// Calls itself for each submenu with the same callback, so a click at any depth reaches it.
// Nothing from items is kept by reference; the list may be destroyed once this returns.
void StatusMenu::render(QMenu& menu, const std::vector<StatusMenuItem>& items,
                        const std::function<void(StatusMenuAction)>& choose) {
  // The submenus of the last build are the menu's children; clear() leaves them.
  for (QMenu* old : menu.findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) delete old;
  menu.clear();
  // QMenu doesn't show its actions' tool tips unless told to, and the problem lines keep their
  // details there.
  menu.setToolTipsVisible(true);
  for (const StatusMenuItem& entry : items) {
    if (entry.type == StatusMenuItem::Type::separator) {
      menu.addSeparator();
      continue;
    }
    if (entry.type == StatusMenuItem::Type::header) {
      menu.addSection(QString::fromStdString(entry.title));
      continue;
    }
    QString text = QString::fromStdString(entry.title);
    if (!entry.detail.empty()) text += QString::fromStdString(entry.detailSeparator + entry.detail);
    QAction* qaction = nullptr;
    if (!entry.submenu.empty()) {
      // The menu as parent both owns the submenu and lets the next render find and delete it. An
      // action set on an entry with a submenu is ignored.
      auto* sub = new KeyHintMenu(text, &menu);
      menu.addMenu(sub);
      render(*sub, entry.submenu, choose);
      qaction = sub->menuAction();
    } else {
      qaction = menu.addAction(text);
      // Copied because the entry is gone by the time of the click. With the menu as context
      // object, the connection ends when the menu is destroyed.
      const StatusMenuAction chosen = entry.action;
      if (chosen.kind != Kind::none) {
        QObject::connect(qaction, &QAction::triggered, &menu, [choose, chosen] { choose(chosen); });
      }
    }
    // The first picture available wins: the entry's own image, then the problem's status image,
    // then the symbol. An entry with none of them gets no icon.
    ImagePtr image = entry.image;
    if (!image && entry.problem) image = statusImage(*entry.problem);
    if (!image && !entry.symbol.empty()) image = symbolImage(entry.symbol, 13, SymbolWeight::regular, std::nullopt);
    if (image) qaction->setIcon(image->icon());
    qaction->setEnabled(entry.enabled);
    // Only a checked entry is made checkable; the rest stay ordinary actions.
    if (entry.checked) {
      qaction->setCheckable(true);
      qaction->setChecked(true);
    }
    if (!entry.toolTip.empty()) qaction->setToolTip(QString::fromStdString(entry.toolTip));
    if (!entry.shortcut.empty()) {
      // The sequence is for Qt and the property is for the reader. A KeyHintMenu shows the
      // property, while a plain QMenu ignores it and shows the sequence.
      qaction->setShortcut(KeyHintMenu::sequenceOf(entry.shortcut));
      qaction->setProperty(KeyHintMenu::hintProperty, QString::fromStdString(entry.shortcut));
    }
  }
}

}  // namespace tilewick
