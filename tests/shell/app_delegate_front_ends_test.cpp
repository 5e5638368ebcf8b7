// The front ends as the running program has them: built and connected by the
// delegate itself, on the simulated desktop.
#include <QComboBox>
#include <QKeyEvent>
#include <QLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>

#include "app/shell/palette_controller.hpp"
#include "app/shell/settings_actions.hpp"
#include "app/shell/status_menu.hpp"
#include "app/shell/suggestion_card.hpp"
#include "app/ui/settings_model.hpp"
#include "app/ui/settings_view.hpp"
#include "app/window/visuals/app_icon_cache.hpp"
#include "app/window/visuals/layout_thumbnail.hpp"
#include "tests/shell/shell_fixture.hpp"
#include "tests/ui/settings_fixture.hpp"
#include "tests/ui/settings_qt_app.hpp"

namespace tilewick {
namespace {

using FrontEndsTest = ShellFixture;

// Leaves out entries of other types, so front() and the searches below see nothing but plain
// items.
std::vector<std::string> titles(const std::vector<StatusMenuItem>& items) {
  std::vector<std::string> out;
  for (const auto& item : items)
    if (item.type == StatusMenuItem::Type::item) out.push_back(item.title);
  return out;
}

bool has(const std::vector<std::string>& list, const std::string& wanted) {
  return std::find(list.begin(), list.end(), wanted) != list.end();
}

TEST_F(FrontEndsTest, TheMenuFollowsTheServicesAndItsEntriesReachTheDelegate) {
  trust.trusted = false;
  launch();
  auto waiting = titles(delegate->statusMenu().build());
  EXPECT_EQ(waiting.front(), "Window access is off");
  EXPECT_FALSE(has(waiting, "Built-in"));
  // The item says why and what to do.
  delegate->statusMenu().run(StatusMenuAction{StatusMenuAction::Kind::explainAccess, 0, {}});
  ASSERT_EQ(shellAlerts.shown.size(), 1u);
  EXPECT_EQ(shellAlerts.shown[0].informativeText, "No window manager is running.");

  trust.trusted = true;
  // The delegate notices the trust while the second passes, and the menu is then built afresh from
  // the services now running.
  pass(1);
  const auto running = titles(delegate->statusMenu().build());
  for (const char* title : {"Built-in", "External", "Settings\u2026", "Quit Tilewick", "Send Diagnostics\u2026"})
    EXPECT_TRUE(has(running, title)) << title;
  delegate->statusMenu().run(StatusMenuAction{StatusMenuAction::Kind::openSettings, 0, {}});
  delegate->statusMenu().run(StatusMenuAction{StatusMenuAction::Kind::quit, 0, {}});
  EXPECT_EQ(std::vector<std::string>(frontEnd.calls.end() - 2, frontEnd.calls.end()),
            (std::vector<std::string>{"settings", "quit"}));
}

// Wheeling down the settings window past every picker: config.json stays as it
// was, and a hand edit taken over meanwhile leaves the form where it was.
TEST_F(FrontEndsTest, TheWheelOverTheSettingsPickersChangesNoConfigurationAndTheFormKeepsItsPlace) {
  quire::AppConfig config = standardConfig();
  // The rule brings in a trigger picker, and the workspaces give the meeting picker something to
  // choose from.
  config.rules = {testing::rule("Slack")};
  config.workspaces = {testing::workspace("Desk"), testing::workspace("Call")};
  config.settings.meetingWorkspace = "Call";
  writeConfig(config);
  launch();
  delegate->presentSettings();
  ASSERT_TRUE(frontEnd.settings);
  AppIconCache icons(desktop.applications());
  LayoutThumbnails thumbnails;
  SettingsView view(*frontEnd.settings, icons, thumbnails);
  // Small enough that the form has to scroll; otherwise nothing could show where a turn of the
  // wheel went.
  view.resize(600, 400);
  view.show();
  testing::settle();
  const std::string before = *files.read(configPath());
  QScrollBar* bar = view.verticalScrollBar();
  ASSERT_GT(bar->maximum(), 0);
  const auto count = view.findChildren<QComboBox*>().size();
  ASSERT_GE(count, 5);  // two displays, the default, a rule's trigger, meeting mode
  for (qsizetype i = 0; i < count; ++i) {
    // Found afresh: a change would have rebuilt the form.
    const auto pickers = view.findChildren<QComboBox*>();
    ASSERT_EQ(pickers.size(), count);
    QComboBox* picker = pickers[i];
    SCOPED_TRACE(picker->objectName().toStdString());
    // Starts from the middle so that there is room to move. The bar must end up further down: a
    // wheel turn over a picker has to scroll the form, not just be swallowed by the picker.
    bar->setValue(bar->maximum() / 2);
    testing::wheel(picker, 2);
    runAll();
    testing::settle();
    EXPECT_GT(bar->value(), bar->maximum() / 2);
  }
  EXPECT_EQ(*files.read(configPath()), before);

  // 30 short of the end is a place that neither a jump to the top nor one to the end would hit by
  // chance.
  const int kept = bar->maximum() - 30;
  bar->setValue(kept);
  config.settings.showZoneNumbers = !config.settings.showZoneNumbers;
  files.editByHand(configPath(), *config.encoded());
  pass(1);
  testing::settle();
  // Checked first, because a form that never saw the edit would keep its place anyway.
  ASSERT_EQ(delegate->shell().store().config().settings.showZoneNumbers, config.settings.showZoneNumbers);
  EXPECT_EQ(bar->value(), kept);
}

TEST_F(FrontEndsTest, ASettingsEditReachesTheStoreAndTheRunningServices) {
  launch();
  delegate->presentSettings();
  ASSERT_TRUE(frontEnd.settings);
  // One set() has to travel the whole way: into the store, to the snap controller's own
  // configuration, back into the settings model and out to the file.
  frontEnd.settings->settingBinding(&quire::Settings::dragModifier).set(quire::Settings::DragModifier::control);
  runAll();
  EXPECT_EQ(delegate->shell().store().config().settings.dragModifier, quire::Settings::DragModifier::control);
  EXPECT_EQ(delegate->shell().snap()->appConfig().settings.dragModifier, quire::Settings::DragModifier::control);
  EXPECT_EQ(frontEnd.settings->settings().dragModifier, quire::Settings::DragModifier::control);
  const auto written = files.read(configPath());
  ASSERT_TRUE(written);
  EXPECT_NE(written.value().find("\"control\""), std::string::npos);
}

TEST_F(FrontEndsTest, TheSettingsWindowNamesEveryFileThatCannotBeSavedAndClearsWhenSavesWork) {
  // Set before launch(), so the failure already stands when the window opens.
  defaults.failure = "Tilewick.conf couldn't be saved";
  launch();
  delegate->presentSettings();
  ASSERT_TRUE(frontEnd.settings);
  EXPECT_EQ(frontEnd.settings->problem(), "Tilewick.conf couldn't be saved");

  // A failed window-state save while the window is open reaches it at once.
  desktop.addApp(10, "org.example.editor", "Editor");
  addWindow(10, quire::Rect(0, 0, 720, 900), 7);
  stateFile.writeError = "Read-only file system";
  // Capturing an arrangement is what makes the window state be saved. The state file refuses it,
  // and the new problem joins the old one on a line of its own without the window being opened
  // again.
  delegate->shell().arranger()->captureArrangement("Snap");
  runAll();
  EXPECT_EQ(frontEnd.settings->problem(),
            "Window state couldn't be saved: Read-only file system\nTilewick.conf couldn't be saved");

  defaults.failure.reset();
  stateFile.writeError.reset();
  // Lifting the faults isn't what clears the message; a save that works does, so another capture
  // is made.
  delegate->shell().arranger()->captureArrangement("Snap");
  runAll();
  EXPECT_FALSE(frontEnd.settings->problem());
}

TEST_F(FrontEndsTest, SavingAWorkspaceAsksForItsNameAndCancelSavesNothing) {
  launch();
  // No name stands for a cancelled question: Workspace 1 is proposed, and nothing may be stored.
  frontEnd.workspaceName.reset();
  delegate->statusMenu().run(StatusMenuAction{StatusMenuAction::Kind::saveWorkspace, 0, {}});
  runAll();
  EXPECT_EQ(frontEnd.calls.back(), "ask Workspace 1");
  EXPECT_TRUE(delegate->shell().store().config().workspaces.empty());
  // Spaces round the name are trimmed, so Focus is stored.
  frontEnd.workspaceName = "  Focus ";
  delegate->statusMenu().run(StatusMenuAction{StatusMenuAction::Kind::saveWorkspace, 0, {}});
  runAll();
  ASSERT_EQ(delegate->shell().store().config().workspaces.size(), 1u);
  EXPECT_EQ(delegate->shell().store().config().workspaces[0].name, "Focus");
}

TEST_F(FrontEndsTest, ThreeEqualSnapsOfOneAppOfferTheCard) {
  launch();
  // The same application, display and zones three times over; the card is up after the third.
  for (int i = 0; i < 3; ++i) delegate->handleUserSnap("org.example.Editor", 0, {0});
  ASSERT_TRUE(delegate->suggestionCard().isShown());
  EXPECT_EQ(delegate->suggestionCard().panel()->headline(), "Always put Editor here?");
  delegate->suggestionCard().answerAndDismiss(SuggestionCard::Answer::always);
  ASSERT_TRUE(delegate->shell().store().config().ruleForAppId("org.example.Editor"));
}

TEST_F(FrontEndsTest, TheDebugPanelAndTheReportReadTheRunningServices) {
  launch();
  const DiagnosticsSnapshot snapshot = delegate->makeDiagnosticsSnapshot();
  EXPECT_EQ(snapshot.displays.size(), 2u);
  EXPECT_FALSE(snapshot.status.empty());
  const std::string summary = delegate->appSummaryText();
  EXPECT_NE(summary.find("Built-in"), std::string::npos);
  EXPECT_NE(summary.find("External"), std::string::npos);
}

TEST_F(FrontEndsTest, FlagsHandedOverBySecondStartRunInTheRunningCopy) {
  launch();
  // The calls from the start are dropped, so the two left are those of the handed-over flags, in
  // the order they were handed over.
  frontEnd.calls.clear();
  delegate->handOver({}, {"--open-settings"});
  delegate->handOver({}, {"--open-editor", "1"});
  ASSERT_EQ(frontEnd.calls.size(), 2u);
  EXPECT_EQ(frontEnd.calls[0], "settings");
  ASSERT_TRUE(frontEnd.editor);
  EXPECT_EQ(frontEnd.editor->display.name, "External");
}

TEST_F(FrontEndsTest, DesktopActionsRunTheirCommandsAndUnknownNamesBeep) {
  launch();
  delegate->runDesktopAction("NoSuchAction");
  EXPECT_EQ(desktop.beeps(), 1);
  EXPECT_TRUE(logged("Unknown desktop action NoSuchAction", true));
  // A desktop action takes the same road as a URL, which is why its command is found under "URL
  // command" in the log.
  delegate->runDesktopAction("TidyWindows");
  EXPECT_FALSE(lines("URL command tilewick://tidy").empty());
}

// Each opening builds the menu again; the old submenus must go with it.
TEST_F(FrontEndsTest, RebuildingTheMenuKeepsOneSetOfSubmenus) {
  launch();
  QMenu menu;
  delegate->statusMenu().rebuild(menu);
  // Direct children alone are counted, since a submenu's own submenus belong to it. QMenu::clear()
  // removes the actions but doesn't delete child menus, so a rebuild that relied on it would gain
  // a set each time.
  const auto first = menu.findChildren<QMenu*>(Qt::FindDirectChildrenOnly).size();
  // Without any submenu the comparison below would hold and prove nothing.
  ASSERT_GT(first, 0);
  for (int i = 0; i < 3; ++i) delegate->statusMenu().rebuild(menu);
  EXPECT_EQ(menu.findChildren<QMenu*>(Qt::FindDirectChildrenOnly).size(), first);
}

TEST_F(FrontEndsTest, ThePaletteOpensOnTheHotkeyAndTabLeavesTheKeysInTheSearchField) {
  launch();
  delegate->perform(quire::AppCommand::simple(quire::AppCommand::Case::palette));
  runAll();
  ASSERT_TRUE(delegate->paletteIsOpen());
  PaletteView* view = delegate->palette().view();
  ASSERT_TRUE(view);
  const int before = delegate->palette().model().selection();
  // Qt would normally move the focus on Tab. Down then goes to whichever widget holds the focus,
  // so the selection moves only if the arrow keys still steer the list after Tab.
  QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
  QApplication::sendEvent(view->searchField(), &tab);
  QWidget* focused = delegate->palette().panel()->focusWidget();
  ASSERT_TRUE(focused);
  QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
  QApplication::sendEvent(focused, &down);
  EXPECT_NE(delegate->palette().model().selection(), before);
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(delegate->palette().panel()->focusWidget(), &escape);
  EXPECT_FALSE(delegate->paletteIsOpen());
}

// The field's placeholder shows whole, where its end was cut off.
TEST_F(FrontEndsTest, ThePalettesPlaceholderFitsItsField) {
  launch();
  delegate->perform(quire::AppCommand::simple(quire::AppCommand::Case::palette));
  runAll();
  ASSERT_TRUE(delegate->paletteIsOpen());
  QLineEdit* field = delegate->palette().view()->searchField();
  // Lays the widgets out at once, so that the field has its real width before it is measured.
  delegate->palette().view()->layout()->activate();
  // The line edit keeps 2 pixels free on either side of its text.
  EXPECT_LE(field->fontMetrics().horizontalAdvance(field->placeholderText()), field->contentsRect().width() - 4);
}

// Every text of the card shows whole inside the card: a label or button
// squeezed below its size is cut off. Also run with the fonts 1.5 times as
// large (tests.cmake).
TEST_F(FrontEndsTest, TheCardsTextsFitInsideTheCard) {
  launch();
  // The large-font run really has large fonts.
  if (qgetenv("QT_QPA_PLATFORM").contains("large_fonts")) {
    // 144 dots per inch is 1.5 times the usual 96. Without this check a run whose larger fonts
    // failed to take would pass unnoticed.
    ASSERT_EQ(QApplication::primaryScreen()->logicalDotsPerInch(), 144);
  }
  AppIconCache icons(desktop.applications());
  quire::ScreenInfo display;
  display.name = "Built-in Display";
  // The name is the part of the texts that varies, so it is tried from 4 letters up to 16
  // characters.
  for (const char* app : {"Mail", "Terminal", "LibreOffice Calc"}) {
    SCOPED_TRACE(app);
    SuggestionView card(Suggestion{"org.example.App", app, display, {0, 1}}, icons, [](SuggestionView::Answer) {});
    card.show();
    card.layout()->activate();
    const QList<QWidget*> texts = card.findChildren<QWidget*>();
    ASSERT_FALSE(texts.isEmpty());
    for (QWidget* w : texts) {
      const auto* label = qobject_cast<QLabel*>(w);
      const auto* button = qobject_cast<QPushButton*>(w);
      // Labels without text, and widgets that are neither label nor button, have no text that
      // could be cut off.
      if (!(label && !label->text().isEmpty()) && !button) continue;
      SCOPED_TRACE((label ? label->text() : button->text()).toStdString());
      // The width is held to the preferred size, since a narrower text would lose its end; for the
      // height the minimum is enough.
      EXPECT_GE(w->width(), w->sizeHint().width());
      EXPECT_GE(w->height(), w->minimumSizeHint().height());
      // The widget may sit inside another child, so its corner is mapped to the card before the
      // comparison.
      EXPECT_TRUE(card.rect().contains(QRect(w->mapTo(&card, QPoint()), w->size())));
    }
  }
}

}  // namespace
}  // namespace tilewick
