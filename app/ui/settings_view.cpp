/*
 * Builds the settings window as a scrolling column of sections and makes the whole column anew
 * when the model changes. Each section method reads the model, fills a container with rows and
 * returns it, and rebuild adds the containers in order. A control's callback passes its edit to
 * the model, by a binding or by send, and a rebuild follows, so what is shown comes from the model
 * and not from the click. Requests gather behind rebuildPending_ into one rebuild on a later turn
 * of the event loop, once the signal handler has returned.
 */
#include "app/ui/settings_view.hpp"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QTextOption>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

#include "app/ui/settings_form_parts.hpp"
#include "app/window/visuals/app_icon_stack.hpp"
#include "app/window/visuals/app_icon_view.hpp"
#include "app/window/visuals/layout_thumbnail.hpp"
#include "app/window/visuals/qt_text.hpp"
#include "app/window/visuals/system_colors.hpp"
#include "app/window/visuals/system_fonts.hpp"
#include "app/window/visuals/zone_badges.hpp"

namespace tilewick {

using namespace settings_form;
using quire::Settings;

namespace {

QFont weighted(QFont font, QFont::Weight weight) {
  font.setWeight(weight);
  return font;
}

// A row of widgets with the given spacing, centred vertically.
QHBoxLayout* hrow(QWidget* holder, int spacing) {
  auto* layout = new QHBoxLayout(holder);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(spacing);
  return layout;
}

// "⇧ Shift" where the key has a symbol of its own; the key's name alone where
// its symbol is that name.
QString dragModifierText(Settings::DragModifier modifier) {
  if (modifier.symbol() == modifier.title()) return qs(modifier.title());
  return qs(modifier.symbol()) + " " + qs(modifier.title());
}

}  // namespace

// Spells a shortcut as the prefix's display text, a plus sign and the key. keyHeld looks for
// exactly this text in the held list, so a change of format here stops the matches unless the list
// is spelt the same way.
std::string keyCombination(Settings::HotkeyPrefix prefix, const std::vector<Settings::HotkeyPrefix::Key>& extraKeys,
                           std::string_view key) {
  return prefix.displayString(extraKeys) + "+" + std::string(key);
}

// True as soon as one of the keys is held with this prefix and these extra keys; no keys gives
// false. With keys 1 and 2 and only the combination for 2 in the held list, the answer is true.
bool keyHeld(Settings::HotkeyPrefix prefix, const std::vector<Settings::HotkeyPrefix::Key>& extraKeys,
             const std::vector<std::string>& keys, const std::vector<std::string>& held) {
  return std::any_of(keys.begin(), keys.end(), [&](const std::string& key) {
    return std::find(held.begin(), held.end(), keyCombination(prefix, extraKeys, key)) != held.end();
  });
}

// The label uses shown, while the test uses keys. One label can therefore stand for several keys,
// and it is marked as the desktop's when at least one of them is held.
std::string keyReference(Settings::HotkeyPrefix prefix, const std::vector<Settings::HotkeyPrefix::Key>& extraKeys,
                         std::string_view shown, const std::vector<std::string>& keys,
                         const std::vector<std::string>& held) {
  const std::string combination = keyCombination(prefix, extraKeys, shown);
  return keyHeld(prefix, extraKeys, keys, held) ? combination + " (the desktop\u2019s)" : combination;
}

const std::vector<std::string>& digitKeys() {
  static const std::vector<std::string> digits = {"1", "2", "3", "4", "5", "6", "7", "8", "9"};
  return digits;
}

// The first rebuild runs directly, so the view has its sections when the constructor returns. The
// observer captures this, which is why the destructor has to remove it, and the model must outlive
// the view for that call.
SettingsView::SettingsView(SettingsModel& model, AppIconCache& icons, LayoutThumbnails& thumbnails, QWidget* parent)
    : QScrollArea(parent), model_(model), icons_(icons), thumbnails_(thumbnails) {
  setMinimumSize(560, 520);
  setWidgetResizable(true);
  setFrameShape(QFrame::NoFrame);
  content_ = new QWidget(this);
  sections_ = new QVBoxLayout(content_);
  sections_->setContentsMargins(20, 16, 20, 16);
  sections_->setSpacing(18);
  setWidget(content_);
  observer_ = model_.observe([this] { scheduleRebuild(); });
  rebuild();
}

SettingsView::~SettingsView() { model_.stopObserving(observer_); }

// Turns a burst of requests into one rebuild. A load publishes eight fields and so calls this
// eight times: the first call starts the timer and the other seven return at the flag. The zero
// timer fires only when control is back in the event loop, by which time the load has set all its
// fields. With this as its context, the callback is dropped if the view is destroyed first.
void SettingsView::scheduleRebuild() {
  if (rebuildPending_) return;
  rebuildPending_ = true;
  QTimer::singleShot(0, this, [this] {
    if (rebuildPending_) rebuild();
  });
}

// Needed even if the model publishes nothing: when the owner turns a change down, the control
// still shows the user's choice, and a rebuild sets it back to the model's value.
void SettingsView::resync() { scheduleRebuild(); }

// For edits that have no binding, such as removals. If apply has already led to a load, a rebuild
// is pending and resync adds nothing.
void SettingsView::send(const SettingsModel::Change& change) {
  model_.apply(change);
  resync();
}

// The title is recorded even when it is empty, so while the problem banner is shown sectionTitles
// starts with an empty string.
void SettingsView::addSection(QWidget* section, const QString& title) {
  section->setObjectName("section:" + title);
  sections_->addWidget(section);
  // At once, not on the layout's later turn: hidden, it would not count in the
  // scroll range the position is restored against.
  section->show();
  titles_.push_back(title);
}

// Drops the sections and makes them anew, keeping the scroll position. The flag is cleared first,
// so a change that arrives while the sections are being built schedules another rebuild.
void SettingsView::rebuild() {
  rebuildPending_ = false;
  const int scrolled = verticalScrollBar()->value();
  // The old rows go later: one of them may be the control whose signal is
  // being handled right now.
  while (QLayoutItem* item = sections_->takeAt(0)) {
    // The stretch at the end is a layout item without a widget. takeAt hands the item over, so it
    // is deleted here, while a widget is separate from its item and goes through deleteLater.
    if (QWidget* w = item->widget()) {
      w->hide();
      // Without its parent the old section no longer belongs to content_, which is measured below
      // while the deletion is still waiting.
      w->setParent(nullptr);
      w->deleteLater();
    }
    delete item;
  }
  titles_.clear();

  if (model_.problem()) addSection(problemBanner(), QString());
  addSection(snappingSection(), "Snapping");
  addSection(keyboardSection(), "Keyboard");
  addSection(smartSnappingSection(), "Smart Snapping");
  addSection(displaysSection(), "Displays");
  addSection(appRulesSection(), "App Rules");
  addSection(workspacesSection(), "Workspaces");
  addSection(meetingSection(), "Meeting Mode");
  addSection(syncSection(), "Sync");
  addSection(generalSection(), "General");
  sections_->addStretch(1);

  // setValue clamps to the current scroll range, so the content must have its new size first.
  // Otherwise a position of 400 could be cut to whatever the range still allowed.
  content_->adjustSize();
  verticalScrollBar()->setValue(scrolled);
}

QStringList SettingsView::sectionTitles() const { return titles_; }

// Adds the scroll bar and both frame edges to the content's width, so that the bar takes no room
// from the content. The result is at least the minimum width of 560.
QSize SettingsView::sizeHint() const {
  const int width = content_->sizeHint().width() + verticalScrollBar()->sizeHint().width() + 2 * frameWidth();
  return {std::max(width, minimumWidth()), QScrollArea::sizeHint().height()};
}

// Reads the problem without testing for one; rebuild calls this only while it is set.
QWidget* SettingsView::problemBanner() {
  auto s = section(QString(), std::string(), QColor(), content_);
  auto* row = new QWidget(s.widget);
  auto* layout = hrow(row, 8);
  layout->addWidget(symbolView("exclamationmark.triangle.fill", 13, systemColor(SystemColor::orange), 0, row), 0,
                    Qt::AlignTop);
  auto* column = new QVBoxLayout();
  column->setSpacing(2);
  auto* heading = new QLabel("The config file needs attention", row);
  heading->setFont(weighted(systemFont(TextStyle::body), QFont::DemiBold));
  column->addWidget(heading);
  auto* text = textLabel(qs(*model_.problem()), calloutFont(), true, row);
  text->setObjectName("problemText");
  text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  column->addWidget(text);
  layout->addLayout(column, 1);
  s.rows->addWidget(row);
  return s.widget;
}

QWidget* SettingsView::snappingSection() {
  auto s = section("Snapping", "hand.point.up.left.fill", systemColor(SystemColor::blue), content_);
  const Settings& settings = model_.settings();

  QStringList modifiers;
  // Stays at -1 when the stored value matches none of the cases, and the picker is then given -1.
  // The labels must keep the order of allCases, since the callback turns the index back into a
  // modifier.
  int selected = -1;
  const auto& modifierCases = Settings::DragModifier::allCases();
  for (std::size_t i = 0; i < modifierCases.size(); ++i) {
    modifiers.push_back(dragModifierText(modifierCases[i]));
    if (modifierCases[i] == settings.dragModifier) selected = static_cast<int>(i);
  }
  auto* dragKey = segmentedPicker(
      "Show zones while dragging with", modifiers, selected,
      [this](int i) {
        // The setter copies the model's settings as they are at the click, changes the one field
        // and sends the whole copy, so other settings changed since the row was built are kept.
        model_.settingBinding(&Settings::dragModifier).set(Settings::DragModifier::allCases()[std::size_t(i)]);
        resync();
      },
      s.widget);
  dragKey->setObjectName("dragModifier");
  s.rows->addWidget(dragKey);

  if (settings.dragModifier == Settings::DragModifier::option) {
    const QString key = qs(Settings::DragModifier(Settings::DragModifier::option).symbol());
    auto* warning = noteLabel("The desktop also uses " + key +
                                  " while dragging for its own tiling. If both appear, turn that off in Settings.",
                              StatusTone::attention, s.widget);
    warning->setObjectName("dragModifierWarning");
    s.rows->addWidget(warning);
  }

  QStringList spans;
  selected = -1;
  const auto& spanChoices = Settings::spanDistanceChoices();
  for (std::size_t i = 0; i < spanChoices.size(); ++i) {
    spans.push_back(QString::number(static_cast<long long>(spanChoices[i])) + " pt");
    if (spanChoices[i] == settings.spanDistance) selected = static_cast<int>(i);
  }
  auto* span = segmentedPicker(
      "Fill two zones when dropping within", spans, selected,
      [this](int i) {
        model_.settingBinding(&Settings::spanDistance).set(Settings::spanDistanceChoices()[std::size_t(i)]);
        resync();
      },
      s.widget);
  span->setObjectName("spanDistance");
  s.rows->addWidget(span);

  auto* numbers = toggle("Show zone numbers and sizes", settings.showZoneNumbers, [this](bool on) {
    model_.settingBinding(&Settings::showZoneNumbers).set(on);
    resync();
  }, s.widget);
  numbers->setObjectName("showZoneNumbers");
  s.rows->addWidget(numbers);
  auto* restore = toggle("Restore a window's size when it's dragged out of its zone", settings.restoreSizeOnDrag,
                         [this](bool on) {
                           model_.settingBinding(&Settings::restoreSizeOnDrag).set(on);
                           resync();
                         },
                         s.widget);
  restore->setObjectName("restoreSizeOnDrag");
  s.rows->addWidget(restore);
  return s.widget;
}

QWidget* SettingsView::displaysSection() {
  auto s = section("Displays", "display.2", systemColor(SystemColor::indigo), content_);
  for (const auto& displayRow : model_.displays()) {
    auto* row = new QWidget(s.widget);
    row->setObjectName("displayRow");
    auto* layout = hrow(row, 10);
    layout->addWidget(symbolView(displayRow.symbol, 17, secondaryColor(), 26, row));
    layout->addWidget(new QLabel(qs(displayRow.name), row));
    layout->addStretch(1);
    std::vector<PopupChoice> choices;
    int selected = -1;
    const auto& layouts = model_.fullLayouts();
    // The callback below takes a copy of this binding. It carries its own display key, so it does
    // not depend on displayRow, which a load replaces.
    const auto binding = model_.layoutBinding(displayRow);
    for (std::size_t i = 0; i < layouts.size(); ++i) {
      choices.push_back({qs(layouts[i].name),
                         thumbnails_.layoutThumbnail(layouts[i], false, displayRow.aspect, 14, 40)});
      if (layouts[i].id == binding.get()) selected = static_cast<int>(i);
    }
    // The index is a position in fullLayouts, the list the choices were filled from in the same
    // order. An index beyond the end makes at throw.
    auto* picker = popupPicker(choices, selected, [this, binding](int i) {
      binding.set(model_.fullLayouts().at(std::size_t(i)).id);
      resync();
    }, row);
    picker->setObjectName("displayLayout");
    picker->setAccessibleName(qs(displayRow.name));
    picker->setIconSize(QSize(40, 14));
    layout->addWidget(picker);
    s.rows->addWidget(row);
  }

  auto* row = new QWidget(s.widget);
  auto* layout = hrow(row, 10);
  layout->addWidget(new QLabel("New displays start with", row));
  layout->addStretch(1);
  std::vector<PopupChoice> choices;
  int selected = -1;
  for (std::size_t i = 0; i < model_.layouts().size(); ++i) {
    choices.push_back({qs(model_.layouts()[i].name), nullptr});
    // Until the first load the default id is random and matches no entry, so selected stays at -1.
    if (model_.layouts()[i].id == model_.defaultLayoutBinding().get()) selected = static_cast<int>(i);
  }
  auto* picker = popupPicker(choices, selected, [this](int i) {
    model_.defaultLayoutBinding().set(model_.layouts().at(std::size_t(i)).id);
    resync();
  }, row);
  picker->setObjectName("defaultLayout");
  layout->addWidget(picker);
  s.rows->addWidget(row);

  s.rows->addWidget(noteLabel("Change a layout's zones from the Tilewick menu in the tray: choose a display, then Edit.",
                              StatusTone::neutral, s.widget));
  return s.widget;
}

QWidget* SettingsView::appRulesSection() {
  auto s = section("App Rules", "pin.fill", systemColor(SystemColor::orange), content_);
  if (model_.rules().empty()) {
    s.rows->addWidget(emptyNote("pin", "No app rules yet",
                                "Put an app's window in a zone, then choose Always Put [App] Here from the Tilewick menu in the tray.",
                                s.widget));
  }
  for (const auto& rule : model_.rules()) {
    auto* row = new QWidget(s.widget);
    row->setObjectName("ruleRow");
    auto* layout = hrow(row, 10);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->addWidget(new AppIconView(icons_, rule.appId, 30, row));
    auto* column = new QVBoxLayout();
    column->setSpacing(3);
    auto* name = new QLabel(qs(rule.appName), row);
    name->setFont(weighted(systemFont(TextStyle::body), QFont::Medium));
    column->addWidget(name);
    auto* where = new QHBoxLayout();
    where->setSpacing(5);
    where->addWidget(new ZoneBadges(rule.zones, row));
    where->addWidget(textLabel("on " + qs(rule.displayName), calloutFont(), true, row));
    where->addStretch(1);
    column->addLayout(where);
    layout->addLayout(column, 1);

    // rule refers to an element of the model's list, which a load replaces, so the binding and the
    // remove button below hold their own copies of the id.
    const auto binding = model_.triggerBinding(rule);
    std::vector<PopupChoice> choices;
    int selected = -1;
    const auto& triggers = quire::AppRule::Trigger::allCases();
    for (std::size_t i = 0; i < triggers.size(); ++i) {
      choices.push_back({qs(triggers[i].title()), nullptr});
      if (triggers[i] == binding.get()) selected = static_cast<int>(i);
    }
    auto* picker = popupPicker(choices, selected, [this, binding](int i) {
      binding.set(quire::AppRule::Trigger::allCases()[std::size_t(i)]);
      resync();
    }, row);
    picker->setObjectName("ruleTrigger");
    picker->setAccessibleName("When");
    layout->addWidget(picker);
    layout->addWidget(removeButton("Remove the rule for " + qs(rule.appName),
                                   [this, id = rule.id] { send(SettingsModel::Change::removeRule(id)); }, row));
    s.rows->addWidget(row);
  }
  // With no rules there is nothing to apply, so the button is left out.
  if (!model_.rules().empty()) {
    auto* apply = button("Apply Rules to Open Windows Now", "wand.and.rays",
                         [this] { send(SettingsModel::Change::applyRulesNow()); }, s.widget);
    apply->setObjectName("applyRulesNow");
    s.rows->addWidget(apply, 0, Qt::AlignLeft);
  }
  return s.widget;
}

QWidget* SettingsView::workspacesSection() {
  auto s = section("Workspaces", "rectangle.3.group.fill", systemColor(SystemColor::purple), content_);
  if (model_.workspaces().empty()) {
    s.rows->addWidget(emptyNote(
        "rectangle.3.group", "No workspaces yet",
        "Arrange your windows, then choose Workspaces › Save Current Arrangement… from the Tilewick menu in the tray.", s.widget));
  }
  const Settings::HotkeyPrefix prefix = model_.settings().hotkeyPrefix;
  const auto& workspaces = model_.workspaces();
  for (std::size_t n = 0; n < workspaces.size(); ++n) {
    const auto& workspace = workspaces[n];
    auto* row = new QWidget(s.widget);
    row->setObjectName("workspaceRow");
    auto* layout = hrow(row, 10);
    layout->setContentsMargins(0, 2, 0, 2);
    auto* column = new QVBoxLayout();
    column->setSpacing(4);
    auto* titleRow = new QHBoxLayout();
    titleRow->setSpacing(6);
    auto* name = new QLabel(qs(workspace.name), row);
    name->setFont(weighted(systemFont(TextStyle::body), QFont::Medium));
    titleRow->addWidget(name);
    // n counts from zero and the badge from one: the first workspace shows 1, the one at n = 8
    // shows 9, and from the tenth on there is no badge. The number is the place in the list, so
    // removing a workspace lowers the number of those after it.
    if (n <= 8) {
      auto* badge = new QLabel(qs(keyCombination(prefix, {prefix.thirdModifier()}, std::to_string(n + 1))), row);
      badge->setObjectName("hotkeyBadge");
      QFont font = captionFont();
      badge->setFont(font);
      QColor fill = secondaryColor();
      fill.setAlphaF(0.12);
      // HexArgb writes the alpha into the style sheet. The default form of name leaves it out, and
      // the badge would be painted as a solid block.
      badge->setStyleSheet(QString("QLabel { color: %1; background: %2; border-radius: 7px; padding: 1px 5px; }")
                               .arg(secondaryColor().name(QColor::HexArgb), fill.name(QColor::HexArgb)));
      titleRow->addWidget(badge);
    }
    titleRow->addStretch(1);
    column->addLayout(titleRow);
    auto* appsRow = new QHBoxLayout();
    appsRow->setSpacing(8);
    std::vector<std::string> appIds;
    for (const auto& entry : workspace.entries) appIds.push_back(entry.appId);
    appsRow->addWidget(new AppIconStack(icons_, appIds, 20, 6, row));
    const std::size_t count = workspace.entries.size();
    auto* windows = textLabel(QString::number(count) + " window" + (count == 1 ? "" : "s"), calloutFont(), true, row);
    windows->setObjectName("windowCount");
    appsRow->addWidget(windows);
    appsRow->addStretch(1);
    column->addLayout(appsRow);
    layout->addLayout(column, 1);

    const auto binding = model_.launchBinding(workspace);
    auto* launch = toggle("Launch missing apps", binding.get(), [this, binding](bool on) {
      binding.set(on);
      resync();
    }, row);
    launch->setObjectName("launchMissingApps");
    launch->setToolTip("Open saved apps that aren't running, then place their windows as they appear");
    layout->addWidget(launch);
    auto* restore = button("Restore", "arrow.uturn.backward.circle.fill",
                           [this, id = workspace.id] { send(SettingsModel::Change::restoreWorkspace(id)); }, row,
                           systemColor(SystemColor::purple));
    restore->setObjectName("restoreWorkspace");
    layout->addWidget(restore);
    layout->addWidget(removeButton(QString("Remove “") + qs(workspace.name) + "”",
                                   [this, id = workspace.id] { send(SettingsModel::Change::removeWorkspace(id)); },
                                   row));
    s.rows->addWidget(row);
  }
  return s.widget;
}

QWidget* SettingsView::generalSection() {
  auto s = section("General", "gearshape.fill", grayTint(), content_);
  const auto binding = model_.loginItemBinding();
  // No resync is needed here: setLoginItem ends in refreshLoginItem, which publishes whether or
  // not the state changed, and the observer then schedules the rebuild. A switch that was refused
  // goes back the same way.
  auto* login = toggle("Open at login", binding.get(), [binding](bool on) { binding.set(on); }, s.widget);
  login->setObjectName("openAtLogin");
  s.rows->addWidget(login);
  if (const auto& note = model_.loginItemNote()) {
    // 8 is the length of Couldn't, the word setLoginItem puts in front of a failure. A shorter
    // note is compared whole, since substr stops at the end.
    const bool failed = std::string_view(*note).substr(0, 8) == "Couldn't";
    auto* label = noteLabel(qs(*note), failed ? StatusTone::failed : StatusTone::neutral, s.widget);
    label->setObjectName("loginItemNote");
    s.rows->addWidget(label);
  }

  auto* pathRow = new QWidget(s.widget);
  auto* pathLayout = hrow(pathRow, 10);
  pathLayout->addWidget(new QLabel("Config file", pathRow), 0, Qt::AlignTop);
  // A path has no spaces to wrap at: it breaks anywhere, shows two lines at
  // most, and can be selected and copied as it is.
  auto* path = new QPlainTextEdit(qs(model_.configPath()), pathRow);
  path->setObjectName("configPath");
  path->setReadOnly(true);
  path->setFrameShape(QFrame::NoFrame);
  path->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  path->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  path->viewport()->setAutoFillBackground(false);
  path->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  QTextOption option = path->document()->defaultTextOption();
  option.setWrapMode(QTextOption::WrapAnywhere);
  option.setAlignment(Qt::AlignRight);
  path->document()->setDefaultTextOption(option);
  QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  mono.setPointSizeF(captionFont().pointSizeF());
  path->setFont(mono);
  // The fixed height below counts two lines of text and 2 pixels, which leaves no room for the
  // document's default margin.
  path->document()->setDocumentMargin(0);
  // Measured with mono after its size has been set, so that the two lines fit the font in use. A
  // line spacing of 15 gives a height of 32.
  path->setFixedHeight(QFontMetrics(mono).lineSpacing() * 2 + 2);
  pathLayout->addWidget(path, 1);
  s.rows->addWidget(pathRow);

  auto* buttons = new QWidget(s.widget);
  auto* buttonsLayout = hrow(buttons, 8);
  // Both buttons call the owner's actions directly. They send no Change, so they ask for no
  // rebuild.
  auto* reveal = button("Show in File Manager", "folder", [this] { model_.revealConfig(); }, buttons);
  reveal->setObjectName("revealConfig");
  buttonsLayout->addWidget(reveal);
  auto* debug = button("Open Debug Panel", "stethoscope", [this] { model_.openDebug(); }, buttons);
  debug->setObjectName("openDebug");
  buttonsLayout->addWidget(debug);
  buttonsLayout->addStretch(1);
  s.rows->addWidget(buttons);
  return s.widget;
}

}  // namespace tilewick
