/*
 * Builds the entries of each palette opening and carries out the chosen one. openPalette collects
 * the fixed list, installs the model's shorthand and run hooks, shows the panel, and then asks for
 * a capture of the open windows, whose entries join the list when it reports back. A chosen entry
 * returns through the run hook to paletteRun, and after the delay runPaletteAction performs the
 * command or focuses the window. Callbacks hold alive_ weakly, so one that fires after this object
 * is gone does nothing, and openings_ tells a late capture from the current one.
 */
#include "app/shell/palette_items.hpp"

#include "app/snapping/hotkey_service.hpp"
#include "app/ui/settings_view.hpp"
#include "app/window/visuals/app_icon_stack.hpp"

namespace tilewick {

using quire::AppCommand;
using Key = quire::Settings::HotkeyPrefix::Key;

std::string keyHint(quire::Settings::HotkeyPrefix prefix, const std::vector<Key>& extra, const std::string& key,
                    const std::vector<std::string>& held) {
  return keyHeld(prefix, extra, {key}, held) ? std::string() : keyCombination(prefix, extra, key);
}

// With no hotkey service the list is empty: nothing counts as refused.
std::vector<std::string> heldHotkeys(ShellContext& shell) {
  return shell.hotkeys() ? shell.hotkeys()->refused() : std::vector<std::string>{};
}

namespace {

// The id is left to PaletteItem's default, a new random one, so the same entry built for two
// openings has two different ids.
PaletteItem entry(std::string title, std::string subtitle, std::string kind, PaletteItem::Icon icon, std::string keys,
                  PaletteItem::Action action, std::string keywords = {}) {
  PaletteItem item;
  item.title = std::move(title);
  item.subtitle = std::move(subtitle);
  item.kind = std::move(kind);
  item.icon = std::move(icon);
  item.keys = std::move(keys);
  item.action = std::move(action);
  item.keywords = std::move(keywords);
  return item;
}

PaletteItem::Symbol symbol(std::string name, std::string color) { return {std::move(name), std::move(color)}; }

}  // namespace

PaletteItems::PaletteItems(ShellContext& shell, PaletteController& palette)
    : shell_(shell), palette_(palette), icons_(shell.applications()) {}

PaletteItems::~PaletteItems() {
  // The palette must outlive this object, since its model is written to here. The run hook gets a
  // lambda that does nothing rather than an empty function, because PaletteModel::runSelected
  // calls it without testing it.
  palette_.model().shorthand = [](const std::string&) { return std::vector<PaletteItem>{}; };
  palette_.model().run = [](const PaletteItem::Action&) {};
}

ImagePtr PaletteItems::iconFor(const std::string& appId, double size) {
  return appId.empty() ? nullptr : icons_.appIcon(appId, size);
}

std::optional<quire::ScreenInfo> PaletteItems::pointerDisplay() const {
  SnapController* snap = shell_.snap();
  if (!snap) return std::nullopt;
  // With no display under the pointer, index 0 stands in; the bounds check then covers an empty
  // screen list, which gives no display.
  const auto i = static_cast<std::size_t>(displayUnderPointer(snap, shell_.pointer()).value_or(0));
  if (i < snap->screenSnapshot().screens.size()) return snap->screenSnapshot().screens[i];
  return std::nullopt;
}

std::vector<PaletteItem> PaletteItems::entries() {
  std::vector<PaletteItem> out;
  SnapController* snap = shell_.snap();
  Arranger* arranger = shell_.arranger();
  if (!snap || !arranger) return out;
  const quire::AppConfig& config = shell_.store().config();
  const auto prefix = config.settings.hotkeyPrefix;
  const std::vector<std::string> held = heldHotkeys(shell_);
  const auto p = [&](const std::string& key) { return keyHint(prefix, {}, key, held); };
  const std::optional<quire::ScreenInfo> display = pointerDisplay();
  const std::string displayName = display ? display->name : "this display";

  // The order of the pushes counts: a blank query shows the first 40 entries in list order. With 8
  // fixed entries, 9 zones and 30 layouts, 23 layouts fit and no workspace shows until something
  // is typed.
  if (auto title = arranger->undoTitle()) {
    out.push_back(entry(*title, "Put the windows back", "Undo", symbol("arrow.uturn.backward", "blue"), p("Z"),
                        AppCommand::simple(AppCommand::Case::undo)));
  }
  const std::string layoutName = display ? config.effectiveLayout(display->key).name : "the layout";
  out.push_back(entry("Tidy This Display", "Fit every window into " + layoutName, "Arrange",
                      symbol("sparkles", "purple"), p("T"), AppCommand::tidy(false)));
  out.push_back(entry("Tidy All Displays", "Every window on every display into its layout", "Arrange",
                      symbol("sparkles.rectangle.stack", "purple"), keyHint(prefix, {Key::shift}, "T", held),
                      AppCommand::tidy(true)));
  out.push_back(entry("Draw Where This Window Goes", "Drag out a rectangle anywhere", "Arrange",
                      symbol("rectangle.dashed", "pink"), p("D"), AppCommand::simple(AppCommand::Case::draw)));
  out.push_back(entry("Next Window in This Zone", "Cycle a stack of windows", "Arrange",
                      symbol("square.stack.3d.up", "orange"), p("Tab"),
                      AppCommand::simple(AppCommand::Case::cycleStack)));
  if (arranger->rememberedArrangement()) {
    out.push_back(entry("Restore Windows for These Displays", "Where everything was last time with these displays",
                        "Arrange", symbol("display.2", "indigo"), "",
                        AppCommand::simple(AppCommand::Case::restoreDisplays)));
  }
  if (MeetingMode* meeting = shell_.meeting()) {
    if (auto workspace = meeting->workspace()) {
      // Start and end send the same toggle; only the wording follows inMeeting(). Without a
      // meeting workspace neither entry is offered.
      const auto toggle = AppCommand::meetingCommand(AppCommand::Meeting::toggle);
      if (meeting->inMeeting()) {
        out.push_back(entry("End Meeting Layout", "Put windows back", "Meeting", symbol("video.slash.fill", "red"),
                            p("M"), toggle));
      } else {
        out.push_back(entry("Start Meeting Layout", "Arrange \u201C" + workspace->name + "\u201D", "Meeting",
                            symbol("video.fill", "red"), p("M"), toggle));
      }
    }
  }
  out.push_back(entry("Show Zones", "On every display", "Zones", symbol("eye", "teal"), "",
                      AppCommand::simple(AppCommand::Case::showZones)));
  out.push_back(entry("Settings", "", "App", symbol("gearshape.fill", "gray"), "",
                      AppCommand::simple(AppCommand::Case::settings)));

  // The frames are looked up by the same display index as pointerDisplay() uses, but checked
  // against their own list, which has its own length.
  const auto i = static_cast<std::size_t>(displayUnderPointer(snap, shell_.pointer()).value_or(0));
  if (i < snap->displayZoneFrames().size()) {
    for (const auto& [zone, frame] : snap->displayZoneFrames()[i]) {
      // Zones count from 0 in commands and from 1 on screen. Zone 8 reads "Snap to Zone 9" and
      // hints at the 9 key; zone 9 reads 10, which is no single key, so it gets no hint.
      const std::string n = std::to_string(zone + 1);
      out.push_back(entry("Snap to Zone " + n, "Focused window, " + displayName, "Zone", PaletteItem::Zone{zone},
                          zone <= 8 ? p(n) : "", AppCommand::snap(zone), "zone " + n));
    }
  }
  const double aspect = display ? display->aspectRatio() : quire::ScreenInfo{}.aspectRatio();
  for (const quire::Layout& layout : config.layouts) {
    out.push_back(entry("Use " + layout.name,
                        "On " + displayName + " \u00B7 " + std::to_string(layout.unitZones().size()) + " zones",
                        "Layout", thumbnails_.layoutThumbnail(layout, false, aspect, 22, 30), "",
                        AppCommand::layout(layout.name, AppCommand::DisplayTarget::pointer()),
                        "layout " + layout.name));
  }
  for (const quire::Workspace& workspace : config.workspaces) {
    std::vector<std::string> ids;
    std::string names;
    // The app names go into the keywords, so typing an app finds the workspaces that hold it:
    // "workspace Work Mail Notes". An app with two saved entries is listed twice, in the ids as
    // well.
    for (const auto& e : workspace.entries) {
      ids.push_back(e.appId);
      names += " " + e.appName;
    }
    out.push_back(entry("Restore " + workspace.name, std::to_string(workspace.entries.size()) + " windows",
                        "Workspace", appIconStackImage(icons_, ids, 22), "", AppCommand::workspace(workspace.name),
                        "workspace " + workspace.name + names));
  }
  return out;
}

std::vector<PaletteItem> PaletteItems::zonePaletteItems(const std::string& text) {
  const auto phrase = AppCommand::parseZonePhrase(text);
  if (!phrase) return {};
  const std::string n = std::to_string(phrase->zone + 1);
  if (!phrase->appName) {
    return {entry("Snap to Zone " + n, "Focused window", "Zone", PaletteItem::Zone{phrase->zone}, "",
                  AppCommand::snap(phrase->zone))};
  }
  // The typed name only picks a running app; the title and the command then carry that app's own
  // name. No match, or a match without a name, gives no entry.
  const std::optional<RunningApp> app = shell_.bestRunningApp(*phrase->appName);
  if (!app || app->name.empty()) return {};
  // The zone badge stays when the app has no icon.
  PaletteItem::Icon icon = PaletteItem::Zone{phrase->zone};
  if (ImagePtr image = iconFor(app->appId, 64)) icon = image;
  return {entry("Move " + app->name + " to Zone " + n, "Its front window, on the display it's on", "Zone", icon, "",
                AppCommand::moveApp(app->name, phrase->zone))};
}

void PaletteItems::openPalette() {
  if (!shell_.snap() || !shell_.arranger()) return;
  std::vector<PaletteItem> items = entries();
  std::weak_ptr<int> alive = alive_;
  PaletteModel& model = palette_.model();
  model.shorthand = [this, alive](const std::string& text) {
    return alive.lock() ? zonePaletteItems(text) : std::vector<PaletteItem>{};
  };
  model.run = [this, alive](const PaletteItem::Action& action) {
    if (alive.lock()) paletteRun(action);
  };
  palette_.show(std::move(items));
  // Raised once per opening, before the capture starts, so the callback carries this opening's
  // number. If opening 3 is replaced by opening 4 while its capture runs, 3 no longer equals
  // openings_ and its windows are dropped. The capture is asked for after show() because
  // windowPaletteItems also drops results while no panel is open.
  const std::int64_t opening = ++openings_;
  std::vector<AppInfo> apps = shell_.arranger()->regularApps();
  shell_.windows().captureWindows(std::move(apps), [this, alive, opening](std::vector<CapturedWindow> captured) {
    if (alive.lock()) windowPaletteItems(captured, opening);
  });
}

void PaletteItems::paletteRun(const PaletteItem::Action& action) {
  std::weak_ptr<int> alive = alive_;
  // The action is captured by value: the reference may be to a local of PaletteModel::runSelected,
  // which is gone by the time the delay ends.
  shell_.scheduler().after(runDelay, [this, alive, action] {
    if (alive.lock()) runPaletteAction(action);
  });
}

void PaletteItems::runPaletteAction(const PaletteItem::Action& action) {
  if (const auto* command = std::get_if<AppCommand>(&action)) {
    shell_.perform(*command, "palette");
  } else if (const auto* window = std::get_if<WindowRef>(&action)) {
    shell_.windows().focus(*window);
  }
}

void PaletteItems::windowPaletteItems(const std::vector<CapturedWindow>& captured, std::int64_t opening) {
  // A capture of an earlier opening would add its windows to a newer list.
  if (!palette_.isOpen() || opening != openings_) return;
  std::vector<PaletteItem> items;
  for (const CapturedWindow& w : captured) {
    // Set to a null image on purpose, as a default Icon would be an empty Symbol, the variant's
    // first alternative.
    PaletteItem::Icon icon = ImagePtr();
    if (ImagePtr image = iconFor(w.appId, 64)) icon = image;
    // An untitled window goes by its app's name. The kind is what PaletteModel::filtered() tests
    // to leave windows out of a blank query.
    items.push_back(entry(w.title.empty() ? w.appName : w.title, w.appName, PaletteModel::windowKind, icon, "", w.ref,
                          w.appName));
  }
  // One append for the whole capture, so the model reports a single change.
  palette_.model().appendItems(std::move(items));
}

}  // namespace tilewick
