/*
 * Checks the small helpers around window placement: screen snapshots, the edge tiling setting,
 * posting to the main executor, the metrics reset and the log sink. The simulated desktop supplies
 * the input or collects the output where one is needed.
 */
#include "app/window/support.hpp"

#include <gtest/gtest.h>

#include "app/window/log.hpp"
#include "app/window/metrics.hpp"
#include "platform/sim/sim_desktop.hpp"

namespace tilewick {
namespace {

using quire::Rect;
using sim::SimDesktop;

TEST(ScreenSnapshotCurrent, KeysComeFromTheUuidElseTheDisplayNumber) {
  SimDesktop desktop;
  desktop.setScreens({
      {{Rect(0, 0, 1920, 1080), Rect(0, 0, 1920, 1050), "eDP-1", 4}, "8F2C51A0-0000-4000-8000-00000000A1B2", true},
      {{Rect(1920, 0, 1280, 1024), Rect(1920, 0, 1280, 1024), "HDMI-1", 3}, std::nullopt, false},
      {{Rect(-800, 0, 800, 600), Rect(-800, 0, 800, 600), "Virtual", std::nullopt}, std::nullopt, false},
  });
  // The first screen has both a UUID and the number 4, and the UUID wins. The third has neither,
  // so its key uses 0.
  quire::ScreenSnapshot snap = currentScreenSnapshot(desktop.displays());
  ASSERT_EQ(snap.screens.size(), 3u);
  EXPECT_EQ(snap.screens[0], (quire::ScreenInfo{Rect(0, 0, 1920, 1080), Rect(0, 0, 1920, 1050),
                                                "8F2C51A0-0000-4000-8000-00000000A1B2", "eDP-1"}));
  EXPECT_EQ(snap.screens[1].key, "display-3");
  EXPECT_EQ(snap.screens[2].key, "display-0");
  EXPECT_EQ(snap.screens[2].name, "Virtual");
  // The full height of the screen marked as primary, not the 1050 of its second rectangle.
  EXPECT_EQ(snap.primaryHeight, 1080);

  desktop.setScreens({});
  EXPECT_TRUE(currentScreenSnapshot(desktop.displays()).screens.empty());
}

TEST(SystemEdgeTiling, FollowsTheDesktopSettingAndIsOffWhenUnknown) {
  SimDesktop desktop;
  for (auto [setting, expected] : {std::pair{std::optional<bool>(), false}, std::pair{std::optional<bool>(true), true},
                                   std::pair{std::optional<bool>(false), false}}) {
    desktop.setEdgeTiling(setting);
    EXPECT_EQ(systemEdgeTilingEnabled(desktop.displays()), expected);
  }
}

TEST(OnMain, NeverRunsInline) {
  ManualExecutor main;
  int ran = 0;
  onMain(main, [&] {
    ++ran;
    // Posting from inside a running job must queue too, so ran is still 1 on the next line. runAll
    // also runs jobs added while it works, which brings it to 2.
    onMain(main, [&] { ++ran; });
    EXPECT_EQ(ran, 1);
  });
  EXPECT_EQ(ran, 0);
  main.runAll();
  EXPECT_EQ(ran, 2);
}

TEST(Metrics, ResetRestoresEveryStartValue) {
  Metrics metrics;
  // Each field gets a value other than its start value, or a reset that skipped it would go
  // unnoticed.
  metrics.lastHighlightMicros = 12.5;
  metrics.worstHighlightMicros = 80;
  metrics.highlightUpdates = 3;
  metrics.lastPlacement = "Editor resized";
  metrics.tapReenabled = 2;
  metrics.placements.push_back({});
  metrics.reset();
  EXPECT_EQ(metrics.lastHighlightMicros, std::nullopt);
  EXPECT_EQ(metrics.worstHighlightMicros, 0);
  EXPECT_EQ(metrics.highlightUpdates, 0);
  EXPECT_EQ(metrics.lastPlacement, "none yet");
  EXPECT_EQ(metrics.tapReenabled, 0);
  EXPECT_TRUE(metrics.placements.empty());
}

TEST(Log, GoesToTheInstalledSink) {
  SimDesktop desktop;
  // The desktop owns the logger, so the deleter does nothing.
  std::shared_ptr<Logger> sink(&desktop.logger(), [](Logger*) {});
  installLogSink(sink);
  log().notice("placed");
  log().error("couldn't read the frame back");
  // The sink doesn't keep the desktop alive, so it is removed before the desktop goes. The notice
  // after this must not reach it, which leaves two lines.
  installLogSink(nullptr);
  log().notice("to standard error");
  auto lines = desktop.logLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_FALSE(lines[0].error);
  EXPECT_EQ(lines[0].text, "placed");
  EXPECT_TRUE(lines[1].error);
}

}  // namespace
}  // namespace tilewick
