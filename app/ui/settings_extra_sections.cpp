// The Keyboard, Smart Snapping, Meeting Mode and Sync sections of the settings form.
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/ui/settings_feature_toggle.hpp"
#include "app/ui/settings_form_parts.hpp"
#include "app/ui/settings_view.hpp"
#include "app/window/visuals/qt_text.hpp"
#include "app/window/visuals/status_label.hpp"
#include "app/window/visuals/system_colors.hpp"
#include "app/window/visuals/system_fonts.hpp"
#include "app/window/visuals/system_symbols.hpp"

namespace tilewick {

using namespace settings_form;
using quire::Settings;
using Key = Settings::HotkeyPrefix::Key;

// Shows the prefix as a row of segments and, below it, what the shortcuts become with that prefix.
// The table and both notes are worked out once, while the section is built, so a new prefix
// reaches them when the section is built again.
QWidget* SettingsView::keyboardSection() {
  auto s = section("Keyboard", "keyboard", systemColor(SystemColor::blue), content_);
  const Settings::HotkeyPrefix prefix = model_.settings().hotkeyPrefix;

  QStringList choices;
  // Stays -1 when no listed prefix equals the stored one, and then no segment is pressed.
  int selected = -1;
  const auto& prefixes = Settings::HotkeyPrefix::allCases();
  for (std::size_t i = 0; i < prefixes.size(); ++i) {
    choices.push_back(qs(prefixes[i].displayString()));
    if (prefixes[i] == prefix) selected = static_cast<int>(i);
  }
  auto* picker = segmentedPicker(
      "Shortcuts start with", choices, selected,
      [this](int i) {
        // The choices were filled from allCases() in order, one per prefix, so i indexes it
        // directly: segment 2 is allCases()[2]. The model is set before resync(), because the
        // clicked segment has already gone back to the old value and the refresh must find the new
        // one.
        model_.settingBinding(&Settings::hotkeyPrefix).set(Settings::HotkeyPrefix::allCases()[std::size_t(i)]);
        resync();
      },
      s.widget, symbolImage("command", 13, SymbolWeight::regular, systemColor(SystemColor::label)));
  picker->setObjectName("hotkeyPrefix");
  s.rows->addWidget(picker);

  const auto combo = [prefix](const std::string& key, const std::vector<Key>& extra = {}) {
    return keyCombination(prefix, extra, key);
  };
  // What the desktop keeps is named as its own: the combination does nothing here.
  const auto ref = [&](const std::string& shown, const std::vector<std::string>& keys, const std::vector<Key>& extra = {}) {
    // The text shown is passed apart from the keys it stands for, so one entry such as "1–9" can
    // be compared with the held hotkeys for all of digitKeys(). Captures by reference, so it must
    // not outlive this function.
    return keyReference(prefix, extra, shown, keys, model_.heldHotkeys());
  };
  // The last two rows add a modifier to the prefix. Shift is fixed, whereas the workspace modifier
  // is asked of the prefix itself.
  const std::pair<const char*, std::string> reference[] = {
      {"Snap to zone / next zone", ref("1–9", digitKeys()) + "  " + ref("←→", {"←", "→"})},
      {"Undo · tidy · draw · palette",
       ref("Z", {"Z"}) + "  " + ref("T", {"T"}) + "  " + ref("D", {"D"}) + "  " + ref("K", {"K"})},
      {"Layout for this display", ref("1–9", digitKeys(), {Key::shift})},
      {"Restore workspace", ref("1–9", digitKeys(), {prefix.thirdModifier()})},
  };
  auto* grid = new QWidget(s.widget);
  grid->setObjectName("shortcutReference");
  auto* gridLayout = new QGridLayout(grid);
  gridLayout->setContentsMargins(0, 0, 0, 0);
  gridLayout->setHorizontalSpacing(14);
  gridLayout->setVerticalSpacing(4);
  int r = 0;
  for (const auto& [label, keys] : reference) {
    // Wraps in a narrow window; the key combinations never do.
    auto* title = textLabel(label, calloutFont(), true, grid);
    gridLayout->addWidget(title, r, 0, Qt::AlignLeft);
    auto* keysLabel = new QLabel(qs(keys), grid);
    keysLabel->setObjectName("shortcutKeys");
    keysLabel->setFont(monospaced(calloutFont()));
    gridLayout->addWidget(keysLabel, r, 1, Qt::AlignLeft);
    ++r;
  }
  // Column 2 is empty and takes the spare width, which keeps labels and keys together at the left
  // in a wide window.
  gridLayout->setColumnStretch(2, 1);
  s.rows->addWidget(grid);

  // Depends on the chosen prefix alone and appears even when nothing is held. The next note
  // depends on the held hotkeys alone, so both can show at once.
  if (prefix == Settings::HotkeyPrefix::commandOption) {
    auto* warning = symbolNote("exclamationmark.triangle.fill", 10, secondaryColor(),
                               qs("Linux desktops keep keys close to " + combo("← →") +
                                  " for themselves: Ctrl+Alt+← → and Ctrl+Super+← → switch workspaces, and "
                                  "Super+← → tiles windows in GNOME, KDE and Xfce. ") +
                                   "A combination your desktop already uses stays the desktop's, and that "
                                   "Tilewick shortcut does nothing.",
                               captionFont(), s.widget);
    warning->setObjectName("prefixWarning");
    s.rows->addWidget(warning);
  }
  if (!model_.heldHotkeys().empty()) {
    std::string keys;
    for (const std::string& k : model_.heldHotkeys()) keys += (keys.empty() ? "" : ", ") + k;
    auto* held = symbolNote("exclamationmark.triangle.fill", 10, systemColor(SystemColor::orange),
                            qs("Your desktop or another program already uses " + keys +
                               ", so these do nothing in Tilewick. Pick another prefix above, or free them in the "
                               "desktop's keyboard settings."),
                            captionFont(), s.widget);
    held->setObjectName("heldHotkeys");
    s.rows->addWidget(held);
  }
  return s.widget;
}

// Builds one switch per table row, so another yes-or-no setting needs just a row that names its
// Settings field. The first explanation spells out the cycling shortcut with the current prefix.
QWidget* SettingsView::smartSnappingSection() {
  auto s = section("Smart Snapping", "sparkles", systemColor(SystemColor::purple), content_);
  const std::string cycle = keyCombination(model_.settings().hotkeyPrefix, {}, "Tab");
  struct Feature {
    const char* title;
    const char* symbol;
    SystemColor tint;
    QString detail;
    // A pointer to member lets the one loop below bind a different bool field for each row.
    bool Settings::*field;
  };
  const Feature features[] = {
      {"Swap on drop", "arrow.left.arrow.right.square", SystemColor::orange,
       "Drop a window from one zone onto an occupied zone and the two trade places. A window dropped from outside "
       "a zone stacks instead (" +
           qs(cycle) + " cycles a stack).",
       &Settings::swapOnDrop},
      {"Linked edges", "rectangle.split.2x1", SystemColor::teal,
       "Resize a snapped window by its edge and the snapped windows beside it follow when you let go.",
       &Settings::linkedEdges},
      {"Put windows back when displays reconnect", "display.2", SystemColor::indigo,
       "Remembers where everything was for each set of displays, and restores it when you plug back in.",
       &Settings::restoreOnDisplayChange},
      {"Suggest app rules", "lightbulb", SystemColor::yellow,
       "After you snap an app to the same place three times, offer to make that its home.", &Settings::suggestRules},
  };
  for (const auto& f : features) {
    // The click handler keeps its own copy of the binding, since this local and the table are gone
    // by the time the switch is clicked.
    const auto binding = model_.settingBinding(f.field);
    auto* toggle = new FeatureToggle(f.title, f.symbol, systemColor(f.tint), f.detail,
                                     {binding.get, [this, binding](bool on) {
                                        binding.set(on);
                                        resync();
                                      }},
                                     s.widget);
    toggle->setObjectName("featureToggle");
    s.rows->addWidget(toggle);
  }
  return s.widget;
}

// Lets the user pick the workspace for calls. The trigger and put-back rows are built while one is
// set, so choosing "Off" removes them at the next rebuild. The setting holds a workspace name, not
// an index, and the picker converts between the two in both directions.
QWidget* SettingsView::meetingSection() {
  auto s = section("Meeting Mode", "person.2.wave.2.fill", systemColor(SystemColor::red), content_);
  const Settings& settings = model_.settings();
  const auto& workspaces = model_.workspaces();

  auto* pickerRow = new QWidget(s.widget);
  auto* pickerLayout = new QHBoxLayout(pickerRow);
  pickerLayout->setContentsMargins(0, 0, 0, 0);
  pickerLayout->setSpacing(6);
  pickerLayout->addWidget(symbolView("video.fill", 13, systemColor(SystemColor::label), 0, pickerRow));
  pickerLayout->addWidget(new QLabel("Arrange on calls", pickerRow));
  pickerLayout->addStretch(1);
  // Entries: "Off", a divider when there are workspaces, then one per workspace.
  std::vector<PopupChoice> choices{{"Off", nullptr}};
  if (!workspaces.empty()) choices.push_back({QString(), nullptr, true});
  // Taken after the divider, so it is 2 when there are workspaces and 1 when there are none. With
  // three workspaces, entries 2, 3 and 4 are theirs, and picking entry 3 gives workspace 3 - 2 =
  // 1, the second.
  const std::size_t firstWorkspace = choices.size();
  // -1 means that a workspace is set but not found yet. If none carries the stored name it stays
  // -1, and the picker shows no entry instead of claiming "Off". With duplicate names the first
  // match wins.
  int selected = settings.meetingWorkspace ? -1 : 0;
  for (std::size_t i = 0; i < workspaces.size(); ++i) {
    choices.push_back({qs(workspaces[i].name), symbolImage("rectangle.3.group", 13, SymbolWeight::regular,
                                                           systemColor(SystemColor::label))});
    if (settings.meetingWorkspace && *settings.meetingWorkspace == workspaces[i].name && selected < 0) {
      selected = static_cast<int>(firstWorkspace + i);
    }
  }
  auto* picker = popupPicker(choices, selected, [this, firstWorkspace](int i) {
    std::optional<std::string> name;
    // Entry 0 lies below firstWorkspace and leaves the name without a value, which stores "Off".
    // The list is read from the model again here, so the offset relies on it having the order it
    // had when the picker was built.
    if (i >= static_cast<int>(firstWorkspace)) name = model_.workspaces().at(std::size_t(i) - firstWorkspace).name;
    model_.settingBinding(&Settings::meetingWorkspace).set(name);
    resync();
  }, pickerRow);
  picker->setObjectName("meetingWorkspace");
  pickerLayout->addWidget(picker);
  s.rows->addWidget(pickerRow);

  if (settings.meetingWorkspace) {
    QStringList triggers;
    int trigger = -1;
    const auto& cases = Settings::MeetingTrigger::allCases();
    for (std::size_t i = 0; i < cases.size(); ++i) {
      triggers.push_back(QString::fromUtf8(cases[i].title().data(), qsizetype(cases[i].title().size())) +
                         " is in use");
      if (cases[i] == settings.meetingTrigger) trigger = static_cast<int>(i);
    }
    auto* triggerPicker = segmentedPicker("A call is when", triggers, trigger, [this](int i) {
      model_.settingBinding(&Settings::meetingTrigger).set(Settings::MeetingTrigger::allCases()[std::size_t(i)]);
      resync();
    }, s.widget);
    triggerPicker->setObjectName("meetingTrigger");
    s.rows->addWidget(triggerPicker);
    auto* putBack = toggle("Put windows back when the call ends", settings.meetingRestoresAfter, [this](bool on) {
      model_.settingBinding(&Settings::meetingRestoresAfter).set(on);
      resync();
    }, s.widget);
    putBack->setObjectName("meetingRestoresAfter");
    if (auto image = symbolImage("arrow.uturn.backward", 13, SymbolWeight::regular, systemColor(SystemColor::label))) {
      putBack->setIcon(image->icon());
    }
    s.rows->addWidget(putBack);
  }

  if (workspaces.empty()) {
    auto* note = symbolNote("info.circle", 12, secondaryColor(),
                            "Save a workspace while you're on a call (menu › Workspaces › Save Current Arrangement), "
                            "then choose it here.",
                            calloutFont(), s.widget);
    note->setObjectName("meetingNote");
    s.rows->addWidget(note);
  }

  const std::string& status = model_.meetingStatus();
  // The tone is read off the wording: a status containing "in use" gets attention, any other, the
  // empty one included, is neutral. Rewording the model's text without those two words would drop
  // the highlight.
  auto* statusLabel = new StatusLabel(status.empty() ? QString("Watching for calls") : qs(status),
                                      status.find("in use") != std::string::npos ? StatusTone::attention
                                                                                 : StatusTone::neutral,
                                      s.widget);
  statusLabel->setObjectName("meetingStatus");
  statusLabel->setFont(calloutFont());
  s.rows->addWidget(statusLabel);

  // Goes below the box, not into s.rows, so it stays under the status line.
  addFooter(s, "Uses only whether a camera or microphone is running, never the camera or sound itself. No "
               "permission is needed.");
  return s.widget;
}

// One switch whose look rests on two separate facts: whether syncing is on and whether a synced
// folder exists. The change leaves as a Change value through send(), where the other sections set
// a binding and call resync().
QWidget* SettingsView::syncSection() {
  auto s = section("Sync", "arrow.triangle.2.circlepath.icloud", systemColor(SystemColor::cyan), content_);
  const bool enabled = model_.syncedFolderEnabled(), available = model_.syncedFolderAvailable();
  auto* row = new QWidget(s.widget);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  layout->addWidget(symbolView("icloud", 13, systemColor(SystemColor::cyan), 0, row), 0, Qt::AlignTop);
  auto* column = new QVBoxLayout();
  column->setSpacing(2);
  column->addWidget(new QLabel("Keep the config in the synced folder", row));
  // Chosen by availability, not by the switch: if the folder is gone while syncing is still on,
  // the set-up hint appears beside a switch that can be turned off.
  auto* caption = textLabel(available ? "Every computer that shares your synced folder shares the same layouts, "
                                        "rules and workspaces. Window positions and display memory stay on each "
                                        "computer."
                                      : "There is no synced folder on this computer. Set up Nextcloud, Syncthing "
                                        "or Dropbox, then try again.",
                            captionFont(), true, row);
  caption->setObjectName("syncCaption");
  column->addWidget(caption);
  layout->addLayout(column, 1);
  // Without a synced folder it cannot be turned on; one that is on can always
  // be turned off.
  auto* sync = toggle(QString(), enabled, [this](bool on) { send(SettingsModel::Change::syncedFolder(on)); }, row);
  sync->setObjectName("syncSwitch");
  // The switch has no text of its own, as the label stands apart from it, so a screen reader needs
  // the name given here.
  sync->setAccessibleName("Keep the config in the synced folder");
  sync->setEnabled(available || enabled);
  layout->addWidget(sync, 0, Qt::AlignTop);
  s.rows->addWidget(row);
  return s.widget;
}

}  // namespace tilewick
