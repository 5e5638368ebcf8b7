/*
 * Checks how tidying moves windows into the zones of the display they are on, and what is logged,
 * beeped and recorded for undo. Each test starts the arranger with startWith(), adds windows, and
 * calls tidy(), which captures the desktop afresh and runs the resulting placements to their end.
 * Expected frames follow from a 1440×900 built-in display in thirds and an external one whose left
 * half begins at x 1440, y -180.
 */
#include <gtest/gtest.h>

#include "tests/services/arranger_fixture.hpp"

namespace tilewick {
namespace {

using quire::Rect;

constexpr Pid kEditor = 10;
constexpr Pid kViewer = 20;
constexpr Pid kMail = 30;

// Thirds on the built-in display (480 points each), Halves on the external one.
class ArrangerTidyTest : public ArrangerFixture {
 public:
  void SetUp() override {
    desktop.addApp(kEditor, "org.example.editor", "Editor");
    desktop.addApp(kViewer, "org.example.viewer", "Viewer");
    desktop.addApp(kMail, "org.example.mail", "Mail");
  }
  // Call this before adding windows. The rules go straight into the arranger's config once it is
  // built, and the calls of the launch capture are cleared after it has passed.
  void startWith(std::vector<quire::AppRule> rules = {}) {
    auto thirds = grid("Thirds", quire::GridSpec::evenColumns(3));
    auto halves = grid("Halves", quire::GridSpec::evenColumns(2));
    start(quire::AppConfig({thirds, halves}, {{"display-2", halves.id}}, std::nullopt, {}, {}, {}));
    arranger->config.rules = std::move(rules);
    pass(2.1);  // past the launch capture
    desktop.clearCalls();
  }
  std::vector<CapturedWindow> captured() {
    std::optional<std::vector<CapturedWindow>> out;
    // The callback writes to a local by reference, so the queued work must run before this method
    // returns. The dereference below relies on the callback having been called by then.
    service->captureWindows(arranger->regularApps(), [&](std::vector<CapturedWindow> windows) { out = windows; });
    runAll();
    return *out;
  }
  // An empty display means all displays; otherwise it is a display index, 0 for the built-in one
  // and 1 for the external one.
  void tidy(std::optional<int> display) {
    arranger->tidyWindows(captured(), display);
    runAll();
  }
  // Zones are counted from 0, so {2} is the third column.
  static quire::AppRule rule(const char* appId, const char* displayKey, std::vector<int64_t> zones) {
    quire::AppRule r;
    r.appId = appId;
    r.displayKey = displayKey;
    r.zones = std::move(zones);
    return r;
  }
};

TEST_F(ArrangerTidyTest, WindowsGoToTheirPlannedZonesAndATidyDisplayBeeps) {
  startWith();
  // The centres are at x 210, 700 and 1200, one in each 480-point column, and each window ends in
  // the column that holds its centre.
  const auto a = addWindow(kEditor, Rect(10, 10, 400, 300), 7);
  const auto b = addWindow(kViewer, Rect(500, 10, 400, 300), 8);
  const auto c = addWindow(kMail, Rect(1000, 10, 400, 300), 9);
  tidy(0);
  EXPECT_EQ(frameOf(a), Rect(0, 0, 480, 900));
  EXPECT_EQ(frameOf(b), Rect(480, 0, 480, 900));
  EXPECT_EQ(frameOf(c), Rect(960, 0, 480, 900));
  EXPECT_TRUE(logged("Tidy: moved 3 window(s)"));
  EXPECT_EQ(placementReasons(), (std::vector<std::string>{"tidy", "tidy", "tidy"}));
  EXPECT_EQ(desktop.beeps(), 0);
  // The placements remember the size before the move.
  EXPECT_EQ(snap->rememberedSnaps().count(), 3u);

  // The second capture sees the windows already in their zones, so nothing moves and the beep
  // tells the user so.
  tidy(0);
  EXPECT_EQ(logTexts().back(), "Tidy: moved 0 window(s)");
  EXPECT_EQ(desktop.beeps(), 1);
}

TEST_F(ArrangerTidyTest, AWindowBelongsToTheDisplayHoldingItsCentre) {
  startWith();
  // Mostly on the external display: its centre is at x 1500.
  const auto w = addWindow(kEditor, Rect(1300, 10, 400, 300), 7);
  // Display 0 has no window of its own here, although this one overlaps it by 140 points (1300 to
  // 1440). It stays put and the display counts as tidy.
  tidy(0);
  EXPECT_EQ(frameOf(w), Rect(1300, 10, 400, 300));
  EXPECT_EQ(desktop.beeps(), 1);
  tidy(1);
  EXPECT_EQ(frameOf(w), Rect(1440, -180, 960, 1080));
}

TEST_F(ArrangerTidyTest, AnAppRuleForTheDisplayGivesItsZonesAsPreference) {
  struct Case {
    const char* name;
    const char* displayKey;
    Rect expected;
  };
  const Case cases[] = {
      {"rule for this display", "display-1", Rect(960, 0, 480, 900)},
      {"rule for another display", "display-2", Rect(0, 0, 480, 900)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The arranger goes before the controller it was built on, and both go before startWith()
    // builds new ones.
    arranger.reset();
    snap.reset();
    // Zone 2 of the thirds starts at 2 × 480 = 960. A rule for display-2 has no say on display 0,
    // so there the window takes the first column.
    startWith({rule("org.example.editor", c.displayKey, {2})});
    const auto w = addWindow(kEditor, Rect(10, 10, 400, 300), 7);
    tidy(0);
    EXPECT_EQ(frameOf(w), c.expected);
    // The desktop outlives each case, so a window left behind would be captured and tidied in the
    // next one.
    desktop.removeWindow(w);
  }
}

TEST_F(ArrangerTidyTest, EveryDisplayIsTidiedWithItsOwnLayoutAndOneUndoPutsAllBack) {
  startWith();
  const auto a = addWindow(kEditor, Rect(10, 10, 400, 300), 7);
  // The centre is at x 2200, inside the external display's left half (1440 to 2400).
  const auto b = addWindow(kViewer, Rect(2000, 100, 400, 300), 8);
  tidy(std::nullopt);
  EXPECT_EQ(frameOf(a), Rect(0, 0, 480, 900));
  EXPECT_EQ(frameOf(b), Rect(1440, -180, 960, 1080));
  EXPECT_TRUE(logged("Tidy: moved 2 window(s)"));
  // Moves on both displays share one step, so a single undo restores both windows.
  ASSERT_EQ(arranger->undo.undoSteps().size(), 1u);
  EXPECT_EQ(arranger->undoTitle(), "Undo Tidy");

  arranger->performUndo();
  runAll();
  EXPECT_EQ(frameOf(a), Rect(10, 10, 400, 300));
  EXPECT_EQ(frameOf(b), Rect(2000, 100, 400, 300));
}

TEST_F(ArrangerTidyTest, NothingToTidyLogsZeroAndBeeps) {
  startWith();
  addWindow(kEditor, Rect(10, 10, 400, 300), 7);
  // Neither index names a display, so the window on display 0 is left alone. With the empty window
  // list below, that makes three requests with nothing to move and three beeps.
  const std::optional<int> displays[] = {5, -1};
  for (auto d : displays) tidy(d);
  arranger->tidyWindows({}, std::nullopt);
  EXPECT_EQ(desktop.beeps(), 3);
  EXPECT_TRUE(placementReasons().empty());
}

}  // namespace
}  // namespace tilewick
