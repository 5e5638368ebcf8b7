/*
 * Checks the settings form by building it on the fixture's model, operating its named widgets and
 * comparing the changes that reach `sent`. A test edits `config`, `screens` or `problem` and calls
 * reload(), which loads the model and lets the form rebuild. Widgets belong to one build of the
 * form, so tests look them up again by name after settling. A control's edit only sends a change,
 * and after the rebuild the control shows the loaded value again until the test applies the edit
 * and reloads. Opening at login is different: it acts at once.
 */
#include "app/ui/settings_view.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>

#include "app/ui/settings_feature_toggle.hpp"
#include "app/window/visuals/app_icon_cache.hpp"
#include "app/window/visuals/layout_thumbnail.hpp"
#include "app/window/visuals/status_label.hpp"
#include "settings_fixture.hpp"
#include "settings_qt_app.hpp"
#include "tests/file_text.hpp"

namespace tilewick {
namespace {

using quire::AppConfig;
using quire::AppRule;
using quire::Rect;
using quire::Settings;
using Change = SettingsModel::Change;
using testing::settle;
using testing::wheel;

// The fixture is a base class, so the model and desktop outlive the view declared here.
class SettingsViewTest : public ::testing::Test, protected testing::SettingsFixture {
 protected:
  SettingsViewTest() : icons(desktop.applications()) {
    testing::qtApp();
    // Tests start without workspaces and add those they need.
    config.workspaces.clear();
  }

  // Loads the model as the owner does and lets the form rebuild.
  void reload() {
    // The three arguments are members, so a test changes them and calls this to play the owner.
    model->load(config, screens, problem);
    settle();
  }

  // Made on first use, so a test that reloads first gets a form built from its own configuration.
  // Later calls return the same view.
  SettingsView& view() {
    if (!view_) {
      view_ = std::make_unique<SettingsView>(*model, icons, thumbnails);
      settle();
    }
    return *view_;
  }

  template <class T = QWidget>
  T* find(const char* name) {
    // A pointer from here is good only until the form is rebuilt, as settle() also deletes the old
    // widgets.
    return view().findChild<T*>(name);
  }
  template <class T = QWidget>
  QList<T*> findAll(const char* name) {
    // Tests index the result and so rely on the widgets coming in the order of the form.
    return view().findChildren<T*>(name);
  }
  // The problem banner has an empty title and is found with "".
  QWidget* section(const QString& title) { return view().findChild<QWidget*>("section:" + title); }

  static QStringList segmentTexts(QWidget* picker) {
    QStringList texts;
    for (auto* b : picker->findChildren<QPushButton*>("segment")) texts << b->text();
    return texts;
  }
  // Gives the first checked segment, or -1 when none is, as for a stored value the picker does not
  // offer.
  static int checkedSegment(QWidget* picker) {
    const auto segments = picker->findChildren<QPushButton*>("segment");
    for (int i = 0; i < segments.size(); ++i) {
      if (segments[i]->isChecked()) return i;
    }
    return -1;
  }
  static void clickSegment(QWidget* picker, int i) { picker->findChildren<QPushButton*>("segment").at(i)->click(); }
  static QStringList comboTexts(QComboBox* combo) {
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i) texts << combo->itemText(i);
    return texts;
  }
  // Setting the index in code does not emit activated(), which Qt keeps for the user's own choice.
  // It is emitted by hand to stand for that choice.
  static void choose(QComboBox* combo, int item) {
    combo->setCurrentIndex(item);
    emit combo->activated(item);
  }
  QStringList labelTexts(QWidget* in) {
    QStringList texts;
    for (auto* l : in->findChildren<QLabel*>()) texts << l->text();
    return texts;
  }

  quire::Layout halves = testing::gridLayout("Halves", 2), thirds = testing::gridLayout("Thirds", 3);
  // No default is named, so it is the first layout, Halves.
  AppConfig config{{halves, thirds}};
  std::vector<quire::ScreenInfo> screens;
  std::optional<std::string> problem;
  AppIconCache icons;
  LayoutThumbnails thumbnails;
  // Declared last, so the view is destroyed before the two caches it refers to.
  std::unique_ptr<SettingsView> view_;
};

TEST_F(SettingsViewTest, SectionsComeInTheirOrderWithTheProblemBannerFirst) {
  reload();
  const QStringList order{"Snapping",   "Keyboard",     "Smart Snapping", "Displays", "App Rules",
                          "Workspaces", "Meeting Mode", "Sync",           "General"};
  EXPECT_EQ(view().sectionTitles(), order);
  EXPECT_EQ(find<QLabel>("problemText"), nullptr);
  EXPECT_GE(view().minimumWidth(), 560);
  EXPECT_GE(view().minimumHeight(), 520);

  problem = "layouts › 0 › gap: not a number";
  reload();
  // The banner counts as a section of its own with no title, ahead of the nine others.
  EXPECT_EQ(view().sectionTitles(), QStringList{QString()} + order);
  auto* text = find<QLabel>("problemText");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text(), "layouts › 0 › gap: not a number");
  // Selectable, so the message can be copied.
  EXPECT_TRUE(text->textInteractionFlags() & Qt::TextSelectableByMouse);
  EXPECT_TRUE(labelTexts(section("")).contains("The config file needs attention"));
}

// The README names the window's sections as the window shows them.
TEST_F(SettingsViewTest, TheReadmeNamesTheSectionsAsTheWindowShowsThem) {
  reload();
  std::string text = testing::fileText(std::string(TILEWICK_SOURCE_DIR) + "/README.md");
  // The README is wrapped, so a phrase may run over a line end. With spaces instead, the patterns
  // below match across it.
  std::replace(text.begin(), text.end(), '\n', ' ');
  std::smatch list;
  // Takes everything up to the first full stop, so no section name may contain one.
  ASSERT_TRUE(std::regex_search(text, list, std::regex("one scrolling page with the sections ([^.]+)\\.")));
  // "Sync and General" becomes "Sync, General" before the split. A comma before the "and" would
  // leave an entry "Sync," that matches no section, and a title with " and " in it would be cut in
  // two.
  QStringList listed = QString::fromStdString(list[1]).replace(" and ", ", ").split(", ");
  EXPECT_EQ(listed, view().sectionTitles());
  // The shortest run of letters and spaces that starts with a capital and ends before " section".
  const std::regex named("settings window's ([A-Z][A-Za-z ]*?) section");
  int count = 0;
  for (std::sregex_iterator it(text.begin(), text.end(), named), end; it != end; ++it, ++count)
    EXPECT_TRUE(view().sectionTitles().contains(QString::fromStdString((*it)[1]))) << (*it)[1];
  // Without a match the loop above checks nothing, so at least one is required.
  EXPECT_GT(count, 0);
}

TEST_F(SettingsViewTest, TheFormFitsItsOpeningWidthAndReflowsWhenNarrowed) {
  // Every section, the longest texts among the choices included.
  config.workspaces.push_back(testing::workspace("Writing", {}, true));
  reload();
  SettingsView& v = view();
  // The geometry read below is only settled once the window is shown.
  v.show();
  // Whether each picker's segments sit on its title's line, and end inside the
  // window with no sideways scrolling.
  auto onTitleLine = [&](const char* picker) {
    // Compares the vertical centres of the title and the last segment. They are equal when the
    // segments stand beside the title and differ once they go below it.
    QWidget* row = find(picker);
    return row->findChildren<QPushButton*>("segment").last()->geometry().center().y() ==
           row->findChild<QLabel*>("pickerTitle")->geometry().center().y();
  };
  auto fitsSideways = [&](const char* picker) {
    QWidget* row = find(picker);
    // The segment's corner is relative to its row, so it is mapped to the viewport before it is
    // compared with the visible width.
    const QPoint right =
        row->mapTo(v.viewport(), row->findChildren<QPushButton*>("segment").last()->geometry().topRight());
    return right.x() < v.viewport()->width();
  };
  struct Case {
    const char* what;
    int width;
    std::set<std::string> stacked;  // pickers whose segments go under the title
  };
  const Case cases[] = {
      {"the opening width", v.sizeHint().width(), {}},
      // The drag keys' five segments are the widest row.
      {"the narrowest window", v.minimumWidth(), {"dragModifier"}},
  };
  // If the two widths were equal, the second case would repeat the first and contradict it.
  EXPECT_GT(v.sizeHint().width(), v.minimumWidth());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    v.resize(c.width, 800);
    // Lets the rows lay themselves out for the new width before anything is measured.
    settle();
    // A range of zero means there is nothing to scroll sideways.
    EXPECT_EQ(v.horizontalScrollBar()->maximum(), 0);
    EXPECT_LE(v.widget()->minimumSizeHint().width(), v.viewport()->width());
    for (const char* picker : {"dragModifier", "spanDistance", "hotkeyPrefix"}) {
      // The row is given the height its segments need, not squeezed to nothing.
      for (QPushButton* segment : find(picker)->findChildren<QPushButton*>("segment"))
        EXPECT_GE(segment->height(), segment->minimumSizeHint().height()) << picker;
      EXPECT_TRUE(fitsSideways(picker)) << picker;
      // A picker named in the case must be stacked, and one that is not named must stay on its
      // title's line. At the narrowest width that is the drag keys alone.
      EXPECT_EQ(onTitleLine(picker), c.stacked.count(picker) == 0) << picker;
    }
  }
}

TEST_F(SettingsViewTest, DragKeyPickerSendsTheKeyAndWarnsAboutAltOnlyOnceApplied) {
  reload();
  auto* picker = find("dragModifier");
  // The space before "Right Mouse" belongs to the text.
  EXPECT_EQ(segmentTexts(picker), (QStringList{"Shift", "Ctrl", "Alt", "Super", " Right Mouse"}));
  EXPECT_EQ(checkedSegment(picker), 0);

  // Segment 2 is Alt, which the settings call `option`.
  clickSegment(picker, 2);
  Settings expected = config.settings;
  expected.dragModifier = Settings::DragModifier::option;
  EXPECT_EQ(sent, std::vector<Change>{Change::settings(expected)});
  settle();
  // Nothing applied yet: still Shift, no warning.
  EXPECT_EQ(checkedSegment(find("dragModifier")), 0);
  EXPECT_EQ(find("dragModifierWarning"), nullptr);

  // Plays the owner applying the change; only now do the picker and the warning follow.
  config.settings = expected;
  reload();
  EXPECT_EQ(checkedSegment(find("dragModifier")), 2);
  ASSERT_NE(find("dragModifierWarning"), nullptr);
  EXPECT_NE(find("dragModifierWarning")->findChild<QWidget*>("symbol:exclamationmark.triangle.fill"), nullptr);

  // Neither Super nor the right mouse button brings the warning, so it must go when the key
  // changes from Alt.
  for (auto key : {Settings::DragModifier::command, Settings::DragModifier::rightMouse}) {
    config.settings.dragModifier = key;
    reload();
    EXPECT_EQ(find("dragModifierWarning"), nullptr);
  }
}

TEST_F(SettingsViewTest, SpanDistanceOffersItsChoicesAndSendsTheExactValue) {
  config.settings.spanDistance = 17;  // written by hand
  reload();
  auto* picker = find("spanDistance");
  EXPECT_EQ(segmentTexts(picker), (QStringList{"12 pt", "24 pt", "40 pt"}));
  // 17 is none of the three choices, so no segment is checked and the stored value is not rounded
  // to the nearest.
  EXPECT_EQ(checkedSegment(picker), -1);
  clickSegment(picker, 2);
  ASSERT_EQ(sent.size(), 1u);
  // std::get throws when the change is of another kind, which fails the test as well.
  EXPECT_EQ(std::get<Change::Settings>(sent[0].value).value.spanDistance, 40);
  settle();
  // The model still holds 17 after the click, so the rebuilt picker has nothing checked.
  EXPECT_EQ(checkedSegment(find("spanDistance")), -1);
}

TEST_F(SettingsViewTest, SwitchesSendTheirFieldAndShowTheOldValueUntilReloaded) {
  reload();
  struct Case {
    const char* control;
    std::function<void(Settings&)> change;
  };
  // Both switches are on by default, so a click turns them off.
  const Case cases[] = {
      {"showZoneNumbers", [](Settings& s) { s.showZoneNumbers = false; }},
      {"restoreSizeOnDrag", [](Settings& s) { s.restoreSizeOnDrag = false; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.control);
    sent.clear();
    // The click flips the box itself at once. The rebuild in settle() then puts it back to the
    // loaded value.
    find<QCheckBox>(c.control)->click();
    Settings expected = config.settings;
    c.change(expected);
    EXPECT_EQ(sent, std::vector<Change>{Change::settings(expected)});
    settle();
    // Looked up again, as the clicked box belongs to the form before the rebuild.
    EXPECT_TRUE(find<QCheckBox>(c.control)->isChecked());
  }
}

TEST_F(SettingsViewTest, DisplayRowsPickLayoutsAndTheDefaultPickerFollowsTheModel) {
  // Before the services run: no rows, only the default picker and the note.
  reload();
  EXPECT_TRUE(findAll("displayRow").isEmpty());
  auto* defaultPicker = find<QComboBox>("defaultLayout");
  EXPECT_EQ(comboTexts(defaultPicker), (QStringList{"Halves", "Thirds"}));
  EXPECT_EQ(defaultPicker->currentText(), "Halves");
  EXPECT_TRUE(labelTexts(section("Displays"))
                  .contains("Change a layout's zones from the Tilewick menu in the tray: choose a display, then Edit."));

  config.assignments["display-2"] = quire::Uuid::random();  // a layout that is gone
  config.assignments["8F2C51A0-0000-4000-8000-00000000A1B2"] = thirds.id;
  config.defaultLayoutID = thirds.id;
  // From here on there are displays, as once the services run.
  screens = connectedScreens();
  reload();
  const auto rows = findAll("displayRow");
  ASSERT_EQ(rows.size(), 2);
  const auto pickers = findAll<QComboBox>("displayLayout");
  EXPECT_EQ(comboTexts(pickers[0]), (QStringList{"Halves", "Thirds"}));
  // The layouts in a picker carry a picture beside the name.
  EXPECT_FALSE(pickers[0]->itemIcon(0).isNull());
  EXPECT_EQ(pickers[0]->currentText(), "Thirds");
  EXPECT_EQ(pickers[1]->currentText(), "Thirds");  // the default stands in
  EXPECT_TRUE(labelTexts(rows[1]).contains("HDMI-1"));
  EXPECT_NE(rows[0]->findChild<QWidget*>("symbol:laptopcomputer"), nullptr);
  // 5120 / 1440 is about 3.56, which gets the wide symbol; the built-in display above gets the
  // laptop.
  EXPECT_NE(rows[1]->findChild<QWidget*>("symbol:rectangle.ratio.16.to.9"), nullptr);

  choose(pickers[1], 0);
  // The default picker found at the start belongs to an earlier form, so it is looked up again.
  choose(find<QComboBox>("defaultLayout"), 0);
  EXPECT_EQ(sent, (std::vector<Change>{Change::assign("display-2", halves.id), Change::defaultLayout(halves.id)}));
}

TEST_F(SettingsViewTest, TheWheelOverAnUnfocusedPickerScrollsTheFormAndChangesNothing) {
  // One rule, two displays and a meeting workspace are enough for all four kinds of picker to
  // appear.
  config.rules = {testing::rule("Slack", {0}, AppRule::Trigger::everyWindow)};
  config.workspaces = {testing::workspace("Desk"), testing::workspace("Call")};
  config.settings.meetingWorkspace = "Call";
  screens = connectedScreens();
  reload();
  // Small enough that the form has to scroll.
  view().resize(600, 400);
  view().show();
  settle();
  const auto pickers = view().findChildren<QComboBox*>();
  QStringList names;
  for (auto* picker : pickers) names << picker->objectName();
  // Guards the loop below, which would pass without testing a picker that is missing from the
  // form.
  for (const char* name : {"displayLayout", "defaultLayout", "ruleTrigger", "meetingWorkspace"})
    EXPECT_TRUE(names.contains(name)) << name;
  QScrollBar* bar = view().verticalScrollBar();
  ASSERT_GT(bar->maximum(), 0) << "the form must be taller than the window";
  for (auto* picker : pickers) {
    SCOPED_TRACE(picker->objectName().toStdString());
    // One notch down, one up and three down at once.
    for (int notches : {1, -1, 3}) {
      // The form scrolls only where it can; the picker stays as it was.
      bar->setValue(bar->maximum() / 2);
      const int index = picker->currentIndex();
      wheel(picker, notches);
      settle();
      EXPECT_EQ(picker->currentIndex(), index);
      // The wheel must reach the form and not be swallowed by the picker.
      EXPECT_NE(bar->value(), bar->maximum() / 2);
    }
  }
  EXPECT_TRUE(sent.empty());

  // With the keyboard on it, the wheel is the picker's.
  auto* focused = find<QComboBox>("ruleTrigger");
  focused->setFocus();
  ASSERT_TRUE(focused->hasFocus());
  // The rule was loaded with "Every new window", item 1. One notch up goes to item 0.
  wheel(focused, -1);
  EXPECT_EQ(focused->currentIndex(), 0);
}

TEST_F(SettingsViewTest, TheFormKeepsItsScrollPositionAcrossEditsAndPushedChanges) {
  config.rules = {testing::rule("Slack")};
  screens = connectedScreens();
  reload();
  view().resize(600, 400);
  view().show();
  settle();
  QScrollBar* bar = view().verticalScrollBar();
  // Leaves enough room for the position below to be far from the top.
  ASSERT_GT(bar->maximum(), 100);
  // Forty short of the end, so a jump to the top or to the very end would both be noticed.
  const int kept = bar->maximum() - 40;
  struct Case {
    const char* what;
    std::function<void()> act;
  };
  // The first two cases send a change without loading anything, and the last two load the model as
  // the owner would. In both the form is rebuilt.
  const Case cases[] = {
      {"an applied edit", [&] { find<QCheckBox>("showZoneNumbers")->click(); }},
      {"a picked item", [&] { choose(find<QComboBox>("ruleTrigger"), 1); }},
      {"a pushed change",
       [&] {
         config.settings.showZoneNumbers = !config.settings.showZoneNumbers;
         model->load(config, screens, problem);
       }},
      {"a pushed change that adds a row",
       [&] {
         // The form grows here, and the bar must keep its value even though its range has changed.
         config.rules.push_back(testing::rule("Mail"));
         model->load(config, screens, problem);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Put back before each case, so one case cannot hide a shift left by another.
    bar->setValue(kept);
    c.act();
    settle();
    EXPECT_EQ(bar->value(), kept);
  }
}

TEST_F(SettingsViewTest, AppRulesShowAnEmptyNoteOrRowsWithTheirControls) {
  reload();
  EXPECT_NE(section("App Rules")->findChild<QWidget*>("emptyNote"), nullptr);
  // The button to apply rules is there only when there are rules.
  EXPECT_EQ(find("applyRulesNow"), nullptr);

  config.rules = {testing::rule("Slack", {3, 1}, AppRule::Trigger::everyWindow)};
  reload();
  EXPECT_EQ(section("App Rules")->findChild<QWidget*>("emptyNote"), nullptr);
  auto* row = find("ruleRow");
  ASSERT_NE(row, nullptr);
  EXPECT_TRUE(labelTexts(row).contains("Slack"));
  // The display's name is stored in the rule, so it can be shown although no screens are loaded
  // here.
  EXPECT_TRUE(labelTexts(row).contains("on HDMI-1"));
  auto* trigger = row->findChild<QComboBox*>("ruleTrigger");
  EXPECT_EQ(comboTexts(trigger), (QStringList{"First window after launch", "Every new window"}));
  // Item 1 is "Every new window", the trigger the rule was loaded with.
  EXPECT_EQ(trigger->currentIndex(), 1);
  auto* remove = row->findChild<QToolButton*>("removeButton");
  EXPECT_EQ(remove->toolTip(), "Remove the rule for Slack");

  const quire::Uuid id = config.rules[0].id;
  // The three controls are used one after another without settling. The rebuild is only queued, so
  // `row` and its children are still there for the next click.
  choose(trigger, 0);
  remove->click();
  find<QPushButton>("applyRulesNow")->click();
  EXPECT_EQ(sent, (std::vector<Change>{Change::ruleTrigger(id, AppRule::Trigger::firstWindow), Change::removeRule(id),
                                       Change::applyRulesNow()}));
  EXPECT_EQ(find<QPushButton>("applyRulesNow")->text(), "Apply Rules to Open Windows Now");
}

TEST_F(SettingsViewTest, WorkspaceRowsCarryBadgesCountsAndTheirControls) {
  reload();
  EXPECT_NE(section("Workspaces")->findChild<QWidget*>("emptyNote"), nullptr);

  // Ten workspaces, one more than there are digit keys. They hold one entry, none, and then three
  // each, to cover the singular, zero and the plural.
  for (int i = 0; i < 10; ++i) {
    // The same application is repeated, so "3 windows" counts entries and not different
    // applications.
    std::vector<std::string> apps(static_cast<std::size_t>(i == 0 ? 1 : (i == 1 ? 0 : 3)), "org.example.App");
    config.workspaces.push_back(testing::workspace("Space " + std::to_string(i + 1), apps, i == 0));
  }
  reload();
  EXPECT_EQ(section("Workspaces")->findChild<QWidget*>("emptyNote"), nullptr);
  const auto rows = findAll("workspaceRow");
  ASSERT_EQ(rows.size(), 10);
  for (int i = 0; i < 10; ++i) {
    auto* badge = rows[i]->findChild<QLabel*>("hotkeyBadge");
    // The shortcuts end at 9, so the tenth row has no badge.
    if (i < 9) {
      ASSERT_NE(badge, nullptr) << i;
      EXPECT_EQ(badge->text(), QString("Ctrl+Alt+Super+%1").arg(i + 1));
    } else {
      EXPECT_EQ(badge, nullptr);
    }
  }
  EXPECT_EQ(rows[0]->findChild<QLabel*>("windowCount")->text(), "1 window");
  EXPECT_EQ(rows[1]->findChild<QLabel*>("windowCount")->text(), "0 windows");
  EXPECT_EQ(rows[2]->findChild<QLabel*>("windowCount")->text(), "3 windows");

  auto* launch = rows[0]->findChild<QCheckBox*>("launchMissingApps");
  EXPECT_TRUE(launch->isChecked());
  EXPECT_EQ(launch->toolTip(), "Open saved apps that aren't running, then place their windows as they appear");
  EXPECT_EQ(rows[0]->findChild<QToolButton*>("removeButton")->toolTip(), "Remove “Space 1”");
  const quire::Uuid id = config.workspaces[0].id;
  // Launching was on for the first workspace, so the click sends false. The next two clicks use
  // the same row before the queued rebuild runs.
  launch->click();
  rows[0]->findChild<QPushButton*>("restoreWorkspace")->click();
  rows[0]->findChild<QToolButton*>("removeButton")->click();
  EXPECT_EQ(sent, (std::vector<Change>{Change::workspaceLaunchesApps(id, false), Change::restoreWorkspace(id),
                                       Change::removeWorkspace(id)}));

  // The badge follows the prefix as loaded.
  config.settings.hotkeyPrefix = Settings::HotkeyPrefix::controlOption;
  reload();
  EXPECT_EQ(findAll("workspaceRow")[0]->findChild<QLabel*>("hotkeyBadge")->text(), "Ctrl+Alt+Super+1");
  config.settings.hotkeyPrefix = Settings::HotkeyPrefix::controlCommand;
  reload();
  // The text is the same as for the prefix before: Ctrl+Alt with Super added and Ctrl+Super with
  // Alt added are the same three keys.
  EXPECT_EQ(findAll("workspaceRow")[0]->findChild<QLabel*>("hotkeyBadge")->text(), "Ctrl+Alt+Super+1");
}

TEST_F(SettingsViewTest, GeneralShowsTheLoginItemThePathAndItsButtons) {
  struct Case {
    LoginItem::Status status;
    std::optional<std::string> failure;
    const char* icon;  // the note's symbol; nothing: no note
    bool on;
  };
  // The failure comes last because its note stays while the item is off. An earlier place would
  // leave the note standing for a case that expects none.
  const Case cases[] = {
      {LoginItem::Status::notRegistered, std::nullopt, nullptr, false},
      {LoginItem::Status::enabled, std::nullopt, "symbol:info.circle", true},
      {LoginItem::Status::requiresApproval, std::nullopt, "symbol:info.circle", false},
      {LoginItem::Status::notRegistered, "Read-only file system", "symbol:xmark.octagon.fill", false},
  };
  reload();
  for (const auto& c : cases) {
    loginItem.setStatus(c.status);
    if (c.failure) {
      // The failure applies to the registration on the next line, after which the item is still
      // off and the note has the error symbol.
      loginItem.failNext(*c.failure);
      model->setLoginItem(true);
    } else {
      model->refreshLoginItem();
    }
    settle();
    EXPECT_EQ(find<QCheckBox>("openAtLogin")->isChecked(), c.on);
    auto* note = find("loginItemNote");
    // Some states have nothing to explain, and then the note is missing altogether, not empty.
    if (c.icon == nullptr) {
      EXPECT_EQ(note, nullptr);
    } else {
      ASSERT_NE(note, nullptr);
      EXPECT_NE(note->findChild<QWidget*>(c.icon), nullptr) << c.icon;
    }
  }

  // The switch acts at once, without the owner.
  loginItem.setStatus(LoginItem::Status::notRegistered);
  // Registers the item through the model, so the box stays checked after the rebuild without a
  // load.
  find<QCheckBox>("openAtLogin")->click();
  settle();
  EXPECT_TRUE(find<QCheckBox>("openAtLogin")->isChecked());
  EXPECT_TRUE(sent.empty());

  // A long path breaks anywhere, shows two lines at most and can be copied whole.
  const std::string longPath = "/home/user/" + std::string(200, 'x') + "/Tilewick/config.json";
  model->setConfigPath(longPath);
  settle();
  auto* path = find<QPlainTextEdit>("configPath");
  // The field holds the whole path even when it shows only part of it.
  EXPECT_EQ(path->toPlainText().toStdString(), longPath);
  EXPECT_TRUE(path->isReadOnly());
  EXPECT_TRUE(path->textInteractionFlags() & Qt::TextSelectableByMouse);
  EXPECT_EQ(path->document()->defaultTextOption().wrapMode(), QTextOption::WrapAnywhere);
  // Less than three lines high, which leaves room for two at most.
  EXPECT_LT(path->height(), path->fontMetrics().lineSpacing() * 3);
  EXPECT_EQ(find<QPushButton>("revealConfig")->text(), "Show in File Manager");
  find<QPushButton>("revealConfig")->click();
  find<QPushButton>("openDebug")->click();
  EXPECT_EQ(reveals, 1);
  EXPECT_EQ(debugOpens, 1);
}

TEST_F(SettingsViewTest, KeyboardSectionFollowsThePrefix) {
  struct Case {
    Settings::HotkeyPrefix prefix;
    QStringList keys;
    bool warning;
  };
  // The keys are listed by row: zones and arrows, the four actions, the row with Shift added, and
  // the workspaces. The last row is the same for each prefix, since the prefix and the modifier it
  // lacks make the same three keys.
  const Case cases[] = {
      {Settings::HotkeyPrefix::commandOption,
       {"Alt+Super+1–9  Alt+Super+←→", "Alt+Super+Z  Alt+Super+T  Alt+Super+D  Alt+Super+K",
        "Alt+Shift+Super+1–9", "Ctrl+Alt+Super+1–9"},
       true},
      {Settings::HotkeyPrefix::controlOption,
       {"Ctrl+Alt+1–9  Ctrl+Alt+←→", "Ctrl+Alt+Z  Ctrl+Alt+T  Ctrl+Alt+D  Ctrl+Alt+K", "Ctrl+Alt+Shift+1–9",
        "Ctrl+Alt+Super+1–9"},
       false},
      {Settings::HotkeyPrefix::controlCommand,
       {"Ctrl+Super+1–9  Ctrl+Super+←→", "Ctrl+Super+Z  Ctrl+Super+T  Ctrl+Super+D  Ctrl+Super+K",
        "Ctrl+Shift+Super+1–9", "Ctrl+Alt+Super+1–9"},
       false},
  };
  for (const auto& c : cases) {
    config.settings.hotkeyPrefix = c.prefix;
    reload();
    SCOPED_TRACE(c.keys.front().toStdString());
    auto* picker = find("hotkeyPrefix");
    EXPECT_EQ(segmentTexts(picker), (QStringList{"Alt+Super", "Ctrl+Alt", "Ctrl+Super"}));
    // The enum's values serve as segment positions, so their order must match the texts above.
    EXPECT_EQ(checkedSegment(picker), static_cast<int>(c.prefix));
    QStringList keys;
    for (auto* l : findAll<QLabel>("shortcutKeys")) keys << l->text();
    EXPECT_EQ(keys, c.keys);
    // Only Alt+Super, the first case, brings a warning.
    EXPECT_EQ(find("prefixWarning") != nullptr, c.warning);
  }
  EXPECT_TRUE(labelTexts(section("Keyboard")).contains("Undo · tidy · draw · palette"));

  // The combinations the desktop holds are named there, and only while it does.
  EXPECT_EQ(find("heldHotkeys"), nullptr);
  // Held combinations are set on the model directly and are not part of the configuration, so the
  // load in reload() must keep them.
  model->setHeldHotkeys({"Ctrl+Super+\u2190", "Ctrl+Super+K"});
  reload();
  ASSERT_NE(find("heldHotkeys"), nullptr);
  EXPECT_TRUE(labelTexts(find("heldHotkeys")).join("").contains("Ctrl+Super+\u2190, Ctrl+Super+K"))
      << labelTexts(find("heldHotkeys")).join("|").toStdString();
  // An empty list removes the whole row, not just its text.
  model->setHeldHotkeys({});
  reload();
  EXPECT_EQ(find("heldHotkeys"), nullptr);

  // The loop ended with Ctrl+Super loaded, so choosing the first segment is a real change.
  clickSegment(find("hotkeyPrefix"), 0);
  Settings expected = config.settings;
  expected.hotkeyPrefix = Settings::HotkeyPrefix::commandOption;
  EXPECT_EQ(sent, std::vector<Change>{Change::settings(expected)});
}

TEST_F(SettingsViewTest, SmartSnappingHasFourFeatureSwitches) {
  // One of the four is loaded as off, to show that each switch follows its own field.
  config.settings.linkedEdges = false;
  config.settings.hotkeyPrefix = Settings::HotkeyPrefix::controlOption;
  reload();
  const auto toggles = findAll<FeatureToggle>("featureToggle");
  // Asserted, because the checks below index up to 3.
  ASSERT_EQ(toggles.size(), 4);
  QStringList titles;
  for (auto* t : toggles) titles << t->title();
  EXPECT_EQ(titles, (QStringList{"Swap on drop", "Linked edges", "Put windows back when displays reconnect",
                                 "Suggest app rules"}));
  // The shortcut in the description is built from the loaded prefix, here Ctrl+Alt.
  EXPECT_TRUE(toggles[0]->detail().endsWith("(Ctrl+Alt+Tab cycles a stack)."));
  EXPECT_EQ(toggles[3]->symbol(), "lightbulb");
  EXPECT_TRUE(toggles[0]->switchBox()->isChecked());
  EXPECT_FALSE(toggles[1]->switchBox()->isChecked());

  struct Case {
    int index;
    std::function<void(Settings&)> change;
  };
  // Each click reverses the loaded value: linked edges goes on and the other three go off.
  const Case cases[] = {
      {0, [](Settings& s) { s.swapOnDrop = false; }},
      {1, [](Settings& s) { s.linkedEdges = true; }},
      {2, [](Settings& s) { s.restoreOnDisplayChange = false; }},
      {3, [](Settings& s) { s.suggestRules = false; }},
  };
  for (const auto& c : cases) {
    sent.clear();
    // Looked up again in every round, because settling has rebuilt the form since the last one.
    findAll<FeatureToggle>("featureToggle")[c.index]->switchBox()->click();
    // Starts from the loaded configuration, so a change from an earlier round must not show up in
    // this one.
    Settings expected = config.settings;
    c.change(expected);
    EXPECT_EQ(sent, std::vector<Change>{Change::settings(expected)}) << c.index;
    settle();
  }
}

TEST_F(SettingsViewTest, MeetingModePicksAWorkspaceByNameAndShowsItsStatus) {
  reload();
  auto* picker = find<QComboBox>("meetingWorkspace");
  // Without workspaces there is only "Off", and no divider after it.
  EXPECT_EQ(comboTexts(picker), QStringList{"Off"});
  EXPECT_EQ(picker->currentIndex(), 0);
  EXPECT_NE(find("meetingNote"), nullptr);
  EXPECT_EQ(find("meetingTrigger"), nullptr);
  auto* status = find<StatusLabel>("meetingStatus");
  // The text shown while the model's own status is still empty.
  EXPECT_EQ(status->text(), "Watching for calls");
  EXPECT_EQ(status->tone(), StatusTone::neutral);
  EXPECT_NE(section("Meeting Mode")->findChild<QLabel*>("sectionFooter"), nullptr);

  config.workspaces = {testing::workspace("Desk"), testing::workspace("Call")};
  config.settings.meetingWorkspace = "Call";
  // The status is set on the model and not in the configuration; the reload after it leaves it in
  // place.
  model->setMeetingStatus("camera in use, microphone off · 1 camera(s)");
  reload();
  picker = find<QComboBox>("meetingWorkspace");
  // The divider takes up an index of its own: "Off" is 0, the divider 1, "Desk" 2 and "Call" 3.
  EXPECT_EQ(comboTexts(picker), (QStringList{"Off", "", "Desk", "Call"}));  // a divider after "Off"
  EXPECT_EQ(picker->currentText(), "Call");
  EXPECT_EQ(find("meetingNote"), nullptr);
  EXPECT_EQ(segmentTexts(find("meetingTrigger")), (QStringList{"Camera is in use", "Camera or Mic is in use"}));
  EXPECT_TRUE(find<QCheckBox>("meetingRestoresAfter")->isChecked());
  status = find<StatusLabel>("meetingStatus");
  EXPECT_EQ(status->text(), "camera in use, microphone off · 1 camera(s)");
  // A camera in use changes the tone as well as the text.
  EXPECT_EQ(status->tone(), StatusTone::attention);

  // Item 2 is "Desk", counted with the divider. Were the divider forgotten when the index is
  // turned into a name, "Call" would be sent.
  choose(picker, 2);
  choose(find<QComboBox>("meetingWorkspace"), 0);
  clickSegment(find("meetingTrigger"), 1);
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(std::get<Change::Settings>(sent[0].value).value.meetingWorkspace, "Desk");
  // "Off" is sent as no workspace, not as an empty name.
  EXPECT_EQ(std::get<Change::Settings>(sent[1].value).value.meetingWorkspace, std::nullopt);
  EXPECT_EQ(std::get<Change::Settings>(sent[2].value).value.meetingTrigger,
            Settings::MeetingTrigger::cameraOrMicrophone);

  // Off: the trigger and the put-back switch go; their values stay stored.
  config.settings.meetingWorkspace.reset();
  // With no workspace chosen, the rows that depend on it are taken out of the form, not just
  // disabled.
  reload();
  EXPECT_EQ(find("meetingTrigger"), nullptr);
  EXPECT_EQ(find("meetingRestoresAfter"), nullptr);
  EXPECT_EQ(find<QComboBox>("meetingWorkspace")->currentIndex(), 0);
}

TEST_F(SettingsViewTest, SyncSwitchSendsOnlyTheMoveAndCannotTurnOnWithoutASyncedFolder) {
  struct Case {
    bool available, enabled;
    bool usable;
    const char* captionStart;
  };
  // The switch can be used when a synced folder exists or syncing is already on. The second case
  // matters: when the folder has gone, the user must still be able to turn syncing off.
  const Case cases[] = {
      {false, false, false, "There is no synced folder"},
      {false, true, true, "There is no synced folder"},
      {true, false, true, "Every computer"},
      {true, true, true, "Every computer"},
  };
  for (const auto& c : cases) {
    // Both values are set on the model directly, and its observers queue the rebuild that settle()
    // runs. No load is needed.
    model->setSyncedFolderAvailable(c.available);
    model->setSyncedFolderEnabled(c.enabled);
    settle();
    auto* sync = find<QCheckBox>("syncSwitch");
    EXPECT_EQ(sync->isChecked(), c.enabled);
    EXPECT_EQ(sync->isEnabled(), c.usable);
    EXPECT_TRUE(find<QLabel>("syncCaption")->text().startsWith(c.captionStart));
  }
  // The last case left syncing on, so the click asks to turn it off. The comparison also shows
  // that no settings change goes along with it.
  find<QCheckBox>("syncSwitch")->click();
  EXPECT_EQ(sent, std::vector<Change>{Change::syncedFolder(false)});
}

}  // namespace
}  // namespace tilewick
