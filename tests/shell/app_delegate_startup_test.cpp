// Start-up, the wait for window access, the URL queue and the configuration refresh.
#include "tests/shell/shell_fixture.hpp"

namespace tilewick {
namespace {

using StartupTest = ShellFixture;

TEST_F(StartupTest, WithWindowAccessTheServicesStartAtOnceAndAreWired) {
  // The icon says the program is ready: every hotkey is registered by then.
  int registeredAtIcon = 0;
  // Has to be set before the launch, because the icon appears during it.
  frontEnd.onShowStatusItem = [&] {
    // There is no hotkey service until the services start, and that counts as 0. An icon shown too
    // early would thus fail the comparison instead of crashing the test.
    registeredAtIcon = delegate->shell().hotkeys() ? static_cast<int>(delegate->shell().hotkeys()->bindings().size()) : 0;
  };
  launch();
  EXPECT_EQ(registeredAtIcon, AppDelegate::hotkeyCount);
  ASSERT_TRUE(delegate->servicesRunning());
  EXPECT_TRUE(delegate->shell().automation() && delegate->shell().arranger());
  // The launch itself asks about window access, so the count is compared with its value after the
  // launch and not with zero.
  const int checks = trust.checks;
  pass(3);
  EXPECT_EQ(trust.checks, checks) << "no polling";
  EXPECT_EQ(frontEnd.calls, std::vector<std::string>{"statusItem"});  // never disabled
  EXPECT_EQ(lines("Services started"),
            std::vector<std::string>{"Services started (event tap ok, keys while dragging on)"});
  EXPECT_EQ(delegate->shell().hotkeys()->requested(), AppDelegate::hotkeyCount);
  EXPECT_EQ(frontEnd.iconLayout, "Halves");
  EXPECT_EQ(frontEnd.tooltip, "Tilewick \u00B7 Halves on Built-in");
  ASSERT_TRUE(SnapControllerInternals(*delegate->shell().snap()).onPlaced);
  ASSERT_TRUE(delegate->shell().store().onExternalChange);
}

TEST_F(StartupTest, AFailedMouseTapStopsNothingAndLeavesTheKeysOff) {
  // The failure is arranged before the launch, since the tap is started along with the services.
  // The arranger must be made all the same.
  input.failMouseTap(true);
  launch();
  EXPECT_TRUE(delegate->shell().tapFailed());
  EXPECT_TRUE(delegate->shell().arranger());
  EXPECT_EQ(lines("Services started"),
            std::vector<std::string>{"Services started (event tap FAILED, keys while dragging off)"});
}

TEST_F(StartupTest, WithoutWindowAccessItPollsEverySecondUntilGranted) {
  trust.trusted = false;
  launch();
  EXPECT_FALSE(delegate->servicesRunning());
  EXPECT_EQ(frontEnd.calls, (std::vector<std::string>{"statusItem", "disabled"}));
  pass(3);
  EXPECT_FALSE(delegate->servicesRunning());
  // One check at launch plus one for each second passed: 1 + 3 = 4.
  EXPECT_EQ(trust.checks, 4);  // at launch and at each of three ticks
  trust.trusted = true;
  // Granting access announces nothing by itself; the next tick of the timer finds it, so one
  // second has to pass.
  pass(1);
  EXPECT_TRUE(delegate->servicesRunning());
  EXPECT_EQ(frontEnd.calls.back(), "enabled");
  const int checks = trust.checks;
  pass(3);
  EXPECT_EQ(trust.checks, checks);  // the timer stopped
}

TEST_F(StartupTest, UrlsBeforeTheServicesAreQueuedAndPerformedInOrderAfterTheFlags) {
  trust.trusted = false;
  launch({"tilewick", "--open-settings"});
  // Both schemes are accepted and layout names match in any case, as "thirds" finds Thirds below.
  // The display numbers are indices from 0.
  delegate->handleURLs({"tilewick://layout/thirds?display=0", "tilewick://nonsense",
                        "quire://layout/Quarters?display=1"});
  // The unrecognised one is refused at once, even now; the others wait, and the log says why.
  EXPECT_TRUE(logged("Unrecognised URL tilewick://nonsense", true));
  EXPECT_EQ(desktop.beeps(), 1);
  // The line "URL command" is written when a URL is performed, not when it is accepted, so a held
  // URL leaves only its "Held URL" line.
  EXPECT_TRUE(lines("URL command").empty());
  EXPECT_EQ(lines("Held URL"),
            (std::vector<std::string>{
                "Held URL tilewick://layout/thirds?display=0 until windows can be moved: No window manager is running.",
                "Held URL quire://layout/Quarters?display=1 until windows can be moved: No window manager is running."}));
  trust.trusted = true;
  pass(1);
  EXPECT_EQ(lines("URL command"), (std::vector<std::string>{"URL command tilewick://layout/thirds?display=0",
                                                            "URL command quire://layout/Quarters?display=1"}));
  EXPECT_EQ(delegate->shell().snap()->displayLayouts().at(0).name, "Thirds");
  EXPECT_EQ(delegate->shell().snap()->displayLayouts().at(1).name, "Quarters");
  // The flags came first.
  EXPECT_EQ(frontEnd.calls.back(), "settings");
}

TEST_F(StartupTest, AConfigurationChangeBeforeTheServicesTouchesNoService) {
  trust.trusted = false;
  launch();
  // The window is opened before the change, so the last two checks show that a refresh reaches an
  // open settings window even without services.
  delegate->presentSettings();
  delegate->shell().store().update([](quire::AppConfig& c) { c.settings.hotkeyPrefix = quire::Settings::HotkeyPrefix::controlOption; });
  delegate->configDidChange();
  // A refresh must not create the hotkey service just because the prefix changed; the new prefix
  // waits in the store until the services start.
  EXPECT_FALSE(delegate->shell().hotkeys());
  EXPECT_TRUE(frontEnd.iconLayout.empty());
  EXPECT_EQ(frontEnd.settings->settings().hotkeyPrefix, quire::Settings::HotkeyPrefix::controlOption);
  EXPECT_EQ(frontEnd.settings->configPath(), configPath());
}

TEST_F(StartupTest, AHandEditIsTakenOverAndFlashesEveryDisplay) {
  launch();
  auto edited = delegate->shell().store().config();
  edited.defaultLayoutID = edited.layouts.at(2).id;
  // The edit goes straight to the file and past the store, so nothing is told of it. The second
  // that passes next lets the store notice.
  files.editByHand(configPath(), *edited.encoded());
  pass(1);
  EXPECT_EQ(delegate->shell().snap()->displayLayouts().at(0).name, "Quarters");
  EXPECT_EQ(frontEnd.iconLayout, "Quarters");
  EXPECT_GT(SnapControllerInternals(*delegate->shell().snap()).flashToken, 0);
}

// The second display is 3440 by 1080, more than three times as wide as high, while the first is
// 1.6 times. Only the second gets the layout.
TEST_F(StartupTest, WideDisplaysGetTheUltrawideLayoutOnceAndNothingElseHappensWhenNothingChanges) {
  auto config = quire::AppConfig::defaultConfig();
  writeConfig(config);
  desktop.setScreens({{{quire::Rect(0, 0, 1440, 900), quire::Rect(0, 0, 1440, 900), "Built-in", 1}, std::nullopt, true},
                      {{quire::Rect(1440, 0, 3440, 1080), quire::Rect(1440, 0, 3440, 1080), "Wide", 2},
                       std::nullopt, false}});
  launch();
  ASSERT_TRUE(config.ultrawideLayoutID);
  // Assignments are keyed by display id, and the screen made with number 2 is "display-2".
  EXPECT_EQ(delegate->shell().store().config().assignments.at("display-2"), *config.ultrawideLayoutID);
  EXPECT_EQ(lines("Ultrawide"), std::vector<std::string>{"Ultrawide default layout applied to Wide"});
  // The layout is assigned by now, so a second display change must neither assign nor log it
  // again.
  desktop.fireDisplayChange();
  runAll();
  EXPECT_EQ(lines("Ultrawide").size(), 1u);
}

// The tray names the primary display's layout: another primary renames it.
TEST_F(StartupTest, TheTrayTooltipFollowsADisplayChange) {
  auto config = quire::AppConfig::defaultConfig();
  const quire::Uuid quarters = config.layouts.at(2).id;
  // The assignment is made before a screen with number 2 exists. It takes effect when that screen
  // arrives below.
  config.assignLayout(quarters, "display-2");
  writeConfig(config);
  desktop.setScreens({{{quire::Rect(0, 0, 1440, 900), quire::Rect(0, 0, 1440, 900), "LEFT", 1}, std::nullopt, true}});
  launch();
  const std::string before = frontEnd.tooltip;
  EXPECT_NE(before.find(" on LEFT"), std::string::npos) << before;
  // Replaces the only screen, so display 2 becomes the primary one and brings its assigned layout
  // with it.
  desktop.setScreens({{{quire::Rect(0, 0, 1920, 1080), quire::Rect(0, 0, 1920, 1080), "RIGHT", 2}, std::nullopt, true}});
  desktop.fireDisplayChange();
  runAll();
  EXPECT_EQ(frontEnd.tooltip, "Tilewick \u00B7 " + config.layouts.at(2).name + " on RIGHT");
  EXPECT_EQ(frontEnd.iconLayout, config.layouts.at(2).name);
}

TEST_F(StartupTest, CallbacksDoNothingOnceTheDelegateIsGone) {
  trust.trusted = false;
  launch();
  // The delegate goes while its access timer is still waiting. Access is granted only afterwards,
  // so a tick that still reached the delegate would start the services and log it.
  delegate.reset();
  trust.trusted = true;
  pass(2);
  EXPECT_FALSE(logged("Services started"));
}

}  // namespace
}  // namespace tilewick

#include "app/diagnostics/diagnostics.hpp"
#include "app/window/log_ring.hpp"
#include "platform/sim/sim_diagnostics_files.hpp"
#include "platform/sim/sim_diagnostics_ports.hpp"
#include "platform/sim/sim_user_defaults.hpp"

namespace tilewick {
namespace {

// The diagnostics start with the status item, before window access, and know the
// configuration file.
TEST_F(StartupTest, DiagnosticsStartAtLaunchWithTheDelegatesHooks) {
  SimDiagnosticsFiles diagnosticsFiles{clock};
  SimSystemFacts facts;
  LogRing ring{100};
  Diagnostics diagnostics{diagnosticsFiles, facts, clock, desktop.logger(), ring, [] { return true; }};
  sim::SimUserDefaults diagnosticsDefaults;
  ScriptedAlerts alerts;
  RecordingReportSharing sharing;
  SimProblemPayloadSource payloads;
  DiagnosticsController reports({diagnostics, diagnosticsDefaults, alerts, sharing, payloads, scheduler, main, scan,
                                  clock, desktop.logger()},
                                 "support@example.org");
  // Access is withheld so that the subscription below can only come from the launch itself and not
  // from the start of the services.
  trust.trusted = false;
  // Uses make and start instead of launch in order to hand over the diagnostics controller.
  make({"tilewick"}, &reports);
  delegate->start();
  EXPECT_EQ(payloads.subscriptions, 1);
  EXPECT_EQ(reports.configURL(), configPath());
  // The controller outlives the delegate here. The path it reported must be gone with the
  // delegate, or its hook would still call into a destroyed object.
  delegate.reset();
  EXPECT_FALSE(reports.configURL());
}

}  // namespace
}  // namespace tilewick
