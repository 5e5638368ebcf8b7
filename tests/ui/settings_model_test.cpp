/*
 * Checks SettingsModel without a window: what a load fills in, what its bindings send, whom it
 * tells and how it follows the login item. The configuration flows one way, from load() into the
 * model, while an edit through a binding only sends a Change and leaves the model as loaded. The
 * login item is the exception, since the model switches it directly and reads the result back.
 * Tests therefore load first, edit, and then compare `sent` with the still unchanged model.
 */
#include "app/ui/settings_model.hpp"

#include <gtest/gtest.h>

#include "settings_fixture.hpp"

namespace tilewick {
namespace {

using quire::AppConfig;
using quire::AppRule;
using quire::Rect;
using quire::Uuid;
using Change = SettingsModel::Change;
using Status = LoginItem::Status;
using testing::SettingsFixture;

// The fixture's constructor makes the model before the test body runs, so the first read of the
// login item has already happened.
class SettingsModelTest : public ::testing::Test, protected SettingsFixture {};

TEST_F(SettingsModelTest, StartsEmptyWithAPlaceholderDefaultAndTheLoginItemRead) {
  EXPECT_EQ(model->settings(), quire::Settings());
  EXPECT_TRUE(model->layouts().empty());
  EXPECT_TRUE(model->fullLayouts().empty());
  // Until a configuration is loaded the default is some id other than the nil one, though no
  // layout has it.
  EXPECT_NE(model->defaultLayoutID(), Uuid());
  EXPECT_TRUE(model->displays().empty());
  EXPECT_TRUE(model->rules().empty());
  EXPECT_TRUE(model->workspaces().empty());
  EXPECT_FALSE(model->problem());
  EXPECT_FALSE(model->syncedFolderEnabled());
  EXPECT_FALSE(model->syncedFolderAvailable());
  EXPECT_EQ(model->meetingStatus(), "");
  EXPECT_EQ(model->configPath(), "/home/user/.config/Tilewick/config.json");
  // Making the model reads the status once.
  EXPECT_EQ(loginItem.statusReads(), 1);
  EXPECT_TRUE(sent.empty());
}

TEST_F(SettingsModelTest, LoadFillsEveryListFromTheConfigurationAndTheDisplays) {
  const auto first = testing::gridLayout("Halves", 2), second = testing::gridLayout("Thirds", 3),
             third = testing::gridLayout("Quarters", 4);
  const Uuid gone = Uuid::random();
  // "A" has a layout that exists, while "B" and "C" point to one that does not. The default is the
  // second layout and not the first, so the two fallbacks can be told apart.
  AppConfig config({first, second, third}, {{"A", second.id}, {"B", gone}, {"C", gone}}, second.id);
  config.settings.spanDistance = 40;
  config.workspaces = {testing::workspace("Desk"), testing::workspace("Call")};

  struct Case {
    quire::ScreenInfo screen;
    Uuid layoutID;
    double aspect;
    const char* symbol;
  };
  // The symbol depends on more than the shape. The built-in display is a laptop by what the
  // displays port says, 5120 × 1440 (about 3.56) gets the wide symbol, and 1600 × 900 (about 1.78)
  // the plain one.
  const Case cases[] = {
      // assigned and present; built in (by the displays port)
      {{Rect(0, 0, 1920, 1080), Rect(0, 0, 1920, 1050), "8F2C51A0-0000-4000-8000-00000000A1B2", "eDP-1"},
       third.id, 1920.0 / 1050, "laptopcomputer"},
      {SettingsFixture::screen("A", "Left", Rect(0, 0, 1600, 900)), second.id, 1600.0 / 900, "display"},
      // assigned a layout that is gone: the default's
      {SettingsFixture::screen("B", "Wide", Rect(0, 0, 5120, 1440)), second.id, 5120.0 / 1440,
       "rectangle.ratio.16.to.9"},
      // no height: 16/9
      {SettingsFixture::screen("D", "Flat", Rect(0, 0, 1920, 0)), second.id, 16.0 / 9, "display"},
  };
  // Added here because the table above has only the other displays' keys.
  config.assignments["8F2C51A0-0000-4000-8000-00000000A1B2"] = third.id;
  std::vector<quire::ScreenInfo> screens;
  for (const auto& c : cases) screens.push_back(c.screen);

  // The problem text comes along with a usable configuration, and the lists are filled all the
  // same.
  model->load(config, screens, std::string("layouts › 0 › gap: not a number"));

  EXPECT_EQ(model->settings(), config.settings);
  // The options carry only id and name, for the pickers; the complete layouts are compared next.
  EXPECT_EQ(model->layouts(), (std::vector<SettingsModel::LayoutOption>{
                                  {first.id, "Halves"}, {second.id, "Thirds"}, {third.id, "Quarters"}}));
  EXPECT_EQ(model->fullLayouts(), config.layouts);
  EXPECT_EQ(model->defaultLayoutID(), second.id);
  EXPECT_EQ(model->workspaces(), config.workspaces);
  EXPECT_EQ(model->problem(), "layouts › 0 › gap: not a number");
  // Asserted, since the loop below indexes both lists together.
  ASSERT_EQ(model->displays().size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& row = model->displays()[i];
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.key, cases[i].screen.key);
    EXPECT_EQ(row.name, cases[i].screen.name);
    EXPECT_EQ(row.layoutID, cases[i].layoutID);
    // For the display without a height this is 16/9, which avoids a division by zero.
    EXPECT_DOUBLE_EQ(row.aspect, cases[i].aspect);
    EXPECT_EQ(row.symbol, cases[i].symbol);
  }

  // With the default gone as well, the first layout stands in.
  config.defaultLayoutID = gone;
  // "C" is assigned the missing layout and the default is missing too, so the third choice, the
  // first layout, is used. Passing no problem also clears the earlier one.
  model->load(config, {SettingsFixture::screen("C", "Other", Rect(0, 0, 800, 600))}, std::nullopt);
  EXPECT_EQ(model->displays().at(0).layoutID, first.id);
  EXPECT_FALSE(model->problem());

  // Before the services run there are no displays; the rest is still filled.
  model->load(config, {}, std::nullopt);
  EXPECT_TRUE(model->displays().empty());
  EXPECT_EQ(model->layouts().size(), 3u);
  EXPECT_EQ(model->workspaces().size(), 2u);
}

TEST_F(SettingsModelTest, RulesAreSortedByApplicationNameIgnoringCaseAndKeepFileOrderOnTies) {
  AppConfig config({testing::gridLayout("Halves", 2)});
  // Compared byte by byte, "Beta" and "Slack" would come before "alpha". "Slack" and "slack" tie
  // when case is ignored, and their zones tell which came first.
  config.rules = {testing::rule("gamma"), testing::rule("Slack", {1}), testing::rule("Beta"),
                  testing::rule("slack", {2}), testing::rule("alpha")};
  model->load(config, {}, std::nullopt);
  std::vector<std::string> names;
  for (const auto& r : model->rules()) names.push_back(r.appName);
  EXPECT_EQ(names, (std::vector<std::string>{"alpha", "Beta", "gamma", "Slack", "slack"}));
  // The rule with zone 1 stood earlier in the file and must stay ahead of the one with zone 2.
  EXPECT_EQ(model->rules()[3].zones, (std::vector<std::int64_t>{1}));
}

TEST_F(SettingsModelTest, LoadLeavesTheLoginItemTheStatusFieldsAndTheCallablesAlone) {
  loginItem.setStatus(Status::enabled);
  // The simulated status reaches the model only through this call, which is the second read after
  // the one at construction.
  model->refreshLoginItem();
  model->setSyncedFolderEnabled(true);
  model->setSyncedFolderAvailable(true);
  model->setMeetingStatus("camera in use, microphone off · 1 camera(s)");
  model->setConfigPath("/sync/Tilewick/config.json");

  // None of the values set above is part of the configuration, so a load that reset them would
  // show here.
  model->load(AppConfig({testing::gridLayout("Halves", 2)}), connectedScreens(), std::nullopt);
  EXPECT_TRUE(model->loginItemEnabled());
  EXPECT_TRUE(model->loginItemNote());
  EXPECT_TRUE(model->syncedFolderEnabled());
  EXPECT_TRUE(model->syncedFolderAvailable());
  EXPECT_EQ(model->meetingStatus(), "camera in use, microphone off · 1 camera(s)");
  EXPECT_EQ(model->configPath(), "/sync/Tilewick/config.json");
  EXPECT_EQ(loginItem.statusReads(), 2);  // loading does not ask the system again
  model->revealConfig();
  model->openDebug();
  EXPECT_EQ(reveals, 1);
  EXPECT_EQ(debugOpens, 1);
}

TEST_F(SettingsModelTest, EveryPublishedAssignmentTellsTheObserversUntilTheyStop) {
  int told = 0;
  const auto id = model->observe([&] { ++told; });
  model->load(AppConfig({testing::gridLayout("Halves", 2)}), {}, std::nullopt);
  // One call for each field, not one for the whole load. An observer may therefore be told while
  // only part of the load is in place.
  EXPECT_EQ(told, 8);  // the eight fields a load replaces
  struct Step {
    const char* what;
    std::function<void()> run;
  };
  // The second step sets a value that is already false. It still tells the observers, so the
  // setters do not skip equal values.
  const Step steps[] = {
      {"synced folder enabled", [&] { model->setSyncedFolderEnabled(true); }},
      {"synced folder available", [&] { model->setSyncedFolderAvailable(false); }},
      {"meeting status", [&] { model->setMeetingStatus("x"); }},
      {"config path", [&] { model->setConfigPath("/x"); }},
  };
  for (const auto& step : steps) {
    const int before = told;
    step.run();
    EXPECT_EQ(told, before + 1) << step.what;
  }
  // Eight calls from the load and four from the steps make 12; the status set after this must not
  // add one.
  model->stopObserving(id);
  model->setMeetingStatus("y");
  EXPECT_EQ(told, 12);

  // An observer that stops itself while it is told is not called again.
  int once = 0;
  // Declared before the lambda, which reads it by reference when called. By then observe() has
  // returned and filled it in.
  SettingsModel::ObserverId self = 0;
  self = model->observe([&] {
    ++once;
    model->stopObserving(self);
  });
  // The observer is removed while the model is going through its observers, which must not upset
  // the round. The second change must then find it gone.
  model->setConfigPath("/a");
  model->setConfigPath("/b");
  EXPECT_EQ(once, 1);
}

TEST_F(SettingsModelTest, SettingBindingsSendTheWholeSettingsWithOneFieldChangedAndLeaveTheModel) {
  AppConfig config({testing::gridLayout("Halves", 2)});
  // Set so that turning meeting mode off later is a real change.
  config.settings.meetingWorkspace = "Call";
  config.settings.spanDistance = 17;  // written by hand
  model->load(config, {}, std::nullopt);
  // A copy, so the comparisons below do not follow the model.
  const quire::Settings loaded = model->settings();

  using S = quire::Settings;
  // The binding is given a pointer to the member, and `expectedChange` makes the same edit by hand
  // on a plain copy.
  struct Case {
    const char* field;
    std::function<void()> edit;                 // through the binding
    std::function<void(S&)> expectedChange;     // on a copy of the loaded settings
  };
  const Case cases[] = {
      {"dragModifier", [&] { model->settingBinding(&S::dragModifier).set(S::DragModifier::option); },
       [](S& s) { s.dragModifier = S::DragModifier::option; }},
      {"spanDistance", [&] { model->settingBinding(&S::spanDistance).set(40); }, [](S& s) { s.spanDistance = 40; }},
      {"showZoneNumbers", [&] { model->settingBinding(&S::showZoneNumbers).set(false); },
       [](S& s) { s.showZoneNumbers = false; }},
      {"restoreSizeOnDrag", [&] { model->settingBinding(&S::restoreSizeOnDrag).set(false); },
       [](S& s) { s.restoreSizeOnDrag = false; }},
      {"hotkeyPrefix", [&] { model->settingBinding(&S::hotkeyPrefix).set(S::HotkeyPrefix::controlCommand); },
       [](S& s) { s.hotkeyPrefix = S::HotkeyPrefix::controlCommand; }},
      {"swapOnDrop", [&] { model->settingBinding(&S::swapOnDrop).set(false); }, [](S& s) { s.swapOnDrop = false; }},
      {"linkedEdges", [&] { model->settingBinding(&S::linkedEdges).set(false); }, [](S& s) { s.linkedEdges = false; }},
      {"restoreOnDisplayChange", [&] { model->settingBinding(&S::restoreOnDisplayChange).set(false); },
       [](S& s) { s.restoreOnDisplayChange = false; }},
      {"suggestRules", [&] { model->settingBinding(&S::suggestRules).set(false); },
       [](S& s) { s.suggestRules = false; }},
      {"meetingWorkspace off", [&] { model->settingBinding(&S::meetingWorkspace).set(std::nullopt); },
       [](S& s) { s.meetingWorkspace.reset(); }},
      {"meetingTrigger", [&] { model->settingBinding(&S::meetingTrigger).set(S::MeetingTrigger::cameraOrMicrophone); },
       [](S& s) { s.meetingTrigger = S::MeetingTrigger::cameraOrMicrophone; }},
      {"meetingRestoresAfter", [&] { model->settingBinding(&S::meetingRestoresAfter).set(false); },
       [](S& s) { s.meetingRestoresAfter = false; }},
  };
  // Each edit starts from the settings as last loaded, also when several come
  // before a reload; the model keeps showing the loaded value.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    sent.clear();
    c.edit();
    // Built from the loaded settings and not from the case before. If edits piled up in the model,
    // the second case would already differ.
    S expected = loaded;
    c.expectedChange(expected);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], Change::settings(expected));
    EXPECT_EQ(model->settings(), loaded);
  }
  // After all those edits, spanDistance included, the bindings still read what was loaded.
  EXPECT_EQ(model->settingBinding(&S::spanDistance).get(), 17);
  EXPECT_EQ(model->settingBinding(&S::meetingWorkspace).get(), "Call");
}

TEST_F(SettingsModelTest, RowBindingsReadTheirRowAndSendTheirChange) {
  const auto halves = testing::gridLayout("Halves", 2), thirds = testing::gridLayout("Thirds", 3);
  // No default is named here, and the first layout becomes it, as the first binding check shows.
  AppConfig config({halves, thirds}, {{"display-2", thirds.id}});
  config.rules = {testing::rule("Slack", {0}, AppRule::Trigger::everyWindow)};
  config.workspaces = {testing::workspace("Desk", {}, true)};
  model->load(config, connectedScreens(), std::nullopt);
  // References into the model's lists. They hold because nothing is loaded again in this test.
  const auto& row = model->displays().at(1);
  const auto& r = model->rules().at(0);
  const auto& w = model->workspaces().at(0);

  EXPECT_EQ(model->defaultLayoutBinding().get(), halves.id);
  EXPECT_EQ(model->layoutBinding(row).get(), thirds.id);
  EXPECT_EQ(model->triggerBinding(r).get(), AppRule::Trigger::everyWindow);
  EXPECT_TRUE(model->launchBinding(w).get());

  // Four edits of four kinds; the comparison below also fixes that each sends one change, in the
  // order made.
  model->defaultLayoutBinding().set(thirds.id);
  model->layoutBinding(row).set(halves.id);
  model->triggerBinding(r).set(AppRule::Trigger::firstWindow);
  model->launchBinding(w).set(false);
  EXPECT_EQ(sent, (std::vector<Change>{Change::defaultLayout(thirds.id), Change::assign("display-2", halves.id),
                                       Change::ruleTrigger(r.id, AppRule::Trigger::firstWindow),
                                       Change::workspaceLaunchesApps(w.id, false)}));
  EXPECT_EQ(model->defaultLayoutID(), halves.id);  // unchanged until reloaded
}

TEST_F(SettingsModelTest, LoginItemStateShowsAsSwitchAndNote) {
  struct Case {
    Status status;
    bool enabled;
    std::optional<std::string> note;
  };
  // Only the enabled state turns the switch on. Waiting for approval counts as off but is
  // explained by a note, and the last two states look alike.
  const Case cases[] = {
      {Status::enabled, true, "Opens this copy of the app: /opt/tilewick/bin/tilewick"},
      {Status::requiresApproval, false, "Waiting for approval in Settings › General › Login Items."},
      {Status::notRegistered, false, std::nullopt},
      {Status::notFound, false, std::nullopt},
  };
  for (const auto& c : cases) {
    loginItem.setStatus(c.status);
    // Changing the simulated item does not reach the model by itself.
    model->refreshLoginItem();
    EXPECT_EQ(model->loginItemEnabled(), c.enabled);
    EXPECT_EQ(model->loginItemNote(), c.note);
    EXPECT_EQ(model->loginItemBinding().get(), c.enabled);
  }
  // A model made while the item waits shows so from the start.
  loginItem.setStatus(Status::requiresApproval);
  makeModel();
  EXPECT_EQ(model->loginItemNote(), "Waiting for approval in Settings › General › Login Items.");
}

TEST_F(SettingsModelTest, AFailedSwitchKeepsItsNoteUntilTheItemIsOnAndIsLogged) {
  auto logger = std::make_shared<testing::RecordingLogger>();
  installLogSink(logger);
  loginItem.setStatus(Status::enabled);
  model->refreshLoginItem();

  // The unregistration fails, yet the system reads as not registered after it.
  loginItem.setStatus(Status::notRegistered);
  // Makes the next registration or unregistration fail with this text.
  loginItem.failNext("Permission denied\nsecond line");
  model->loginItemBinding().set(false);
  // The note keeps the line break of the system's message.
  EXPECT_EQ(model->loginItemNote(), "Couldn't change it: Permission denied\nsecond line");
  // The item reads as off, just as if the change had worked, so this refresh must not be taken as
  // a reason to drop the note.
  model->refreshLoginItem();
  EXPECT_FALSE(model->loginItemEnabled());
  EXPECT_EQ(model->loginItemNote(), "Couldn't change it: Permission denied\nsecond line");
  ASSERT_EQ(logger->lines().size(), 1u);
  EXPECT_TRUE(logger->lines()[0].first);
  // The line break is written as a backslash and an n, which keeps the log entry on one line.
  EXPECT_EQ(logger->lines()[0].second, "Login item change failed: Permission denied\\nsecond line");

  // A change that works replaces the failure note with the one for an item that is on.
  model->loginItemBinding().set(true);
  EXPECT_TRUE(model->loginItemEnabled());
  EXPECT_EQ(model->loginItemNote(), "Opens this copy of the app: /opt/tilewick/bin/tilewick");
  // The failed attempt counts as a call too.
  EXPECT_EQ(loginItem.calls(), (std::vector<std::string>{"unregister", "register"}));
  EXPECT_TRUE(sent.empty());  // the switch never goes through the owner

  // A failure while the item is on shows the real state instead.
  loginItem.failNext("No space left on device");
  // The failed unregistration leaves the item on, so the switch stays on and the note describes
  // that state, not the error.
  model->setLoginItem(false);
  EXPECT_TRUE(model->loginItemEnabled());
  EXPECT_EQ(model->loginItemNote(), "Opens this copy of the app: /opt/tilewick/bin/tilewick");

  // A registration that ends waiting for approval replaces a failure note.
  model->setLoginItem(false);
  loginItem.failNext("Read-only file system");
  model->setLoginItem(true);
  EXPECT_EQ(model->loginItemNote(), "Couldn't change it: Read-only file system");
  // Registering then works but ends in waiting, which is not on and yet has a note of its own.
  loginItem.setStatusAfterRegister(Status::requiresApproval);
  model->setLoginItem(true);
  EXPECT_FALSE(model->loginItemEnabled());
  EXPECT_EQ(model->loginItemNote(), "Waiting for approval in Settings › General › Login Items.");
  installLogSink(nullptr);
  // Three failures were logged: two unregistrations and one registration. The changes that worked
  // added no line.
  EXPECT_EQ(logger->lines().size(), 3u);
}

}  // namespace
}  // namespace tilewick
