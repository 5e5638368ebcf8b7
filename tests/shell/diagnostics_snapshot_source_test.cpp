/*
 * Checks how the state of the shell is turned into the rows, meters and text of a diagnostics
 * snapshot. The source reads everything through the fixture, which is its shell context, so a test
 * sets flags or metrics there and then asks for a snapshot. A snapshot is a finished value: after
 * a change a new one has to be made.
 */
#include "app/shell/diagnostics_snapshot_source.hpp"

#include "tests/shell/front_end_fixture.hpp"

namespace tilewick {
namespace {

class DiagnosticsSnapshotSourceTest : public FrontEndFixture {
 public:
  DiagnosticsSnapshotSource source{*this};

  // Returns a reference into the snapshot, which must therefore outlive it. A missing label fails
  // the test but still yields an empty static row, so the reference is valid and the remaining
  // checks run.
  static const DiagnosticsSnapshot::Row& row(const DiagnosticsSnapshot& s, const std::string& label) {
    for (const auto& r : s.status) {
      if (r.label == label) return r;
    }
    static DiagnosticsSnapshot::Row none;
    ADD_FAILURE() << "no row " << label;
    return none;
  }
};

TEST_F(DiagnosticsSnapshotSourceTest, BeforeTheServicesStartEverythingReadsOff) {
  trusted_ = false;
  const DiagnosticsSnapshot s = source.makeDiagnosticsSnapshot();
  // The table below names eight of the sixteen rows; the count notices when one is added or lost.
  ASSERT_EQ(s.status.size(), 16u);
  struct Case {
    std::string label;
    std::string value;
    StatusTone tone;
  };
  for (const Case& c : std::vector<Case>{
           {"Window access", "not granted", StatusTone::failed},
           {"Drag snapping", "off", StatusTone::failed},
           {"Keys while dragging", "off (keyboard tap unavailable)", StatusTone::attention},
           {"Hotkeys registered", "0 of 0", StatusTone::ok},
           {"Event tap re-enabled by the app", "0\u00D7", StatusTone::ok},
           {"Undo", "0 step(s) to undo, 0 to redo", StatusTone::neutral},
           {"Meeting mode", "off \u00B7 ", StatusTone::neutral},
           {"Recent arrangements", "0", StatusTone::neutral},
       }) {
    const auto& r = row(s, c.label);
    EXPECT_EQ(r.value, c.value) << c.label;
    EXPECT_EQ(effectiveTone(r), c.tone) << c.label;
  }
  EXPECT_TRUE(s.displays.empty());
  EXPECT_TRUE(s.performance.empty());
}

TEST_F(DiagnosticsSnapshotSourceTest, TheMetersTakeTheUpperMedianAndTheWorstHighlight) {
  const auto record = [](double ms) {
    Metrics::PlacementRecord r;
    r.millis = ms;
    return r;
  };
  // With an even number of values the upper of the two middle ones is taken: 10 and 30 give 30,
  // not the mean of 20.
  ArrangerFixture::metrics.placements = {record(10), record(30)};
  ArrangerFixture::metrics.tapReenabled = 1;
  DiagnosticsSnapshot s = source.makeDiagnosticsSnapshot();
  ASSERT_EQ(s.meters.size(), 2u);
  // No highlight has been measured yet, so the meter has no value at all, which differs from a
  // measured 0, and shows a hint.
  EXPECT_FALSE(s.meters[0].value);
  EXPECT_EQ(s.meters[0].detail, "Drag a window with the drag key held to measure.");
  EXPECT_EQ(s.meters[1].value, 30);
  EXPECT_EQ(s.meters[1].detail, "Median of the last 2 \u00B7 slowest 30.0 ms");
  EXPECT_EQ(effectiveTone(row(s, "Event tap re-enabled by the app")), StatusTone::attention);

  ArrangerFixture::metrics.placements = {record(12.34)};
  ArrangerFixture::metrics.highlightUpdates = 3;
  ArrangerFixture::metrics.worstHighlightMicros = 4200;
  ArrangerFixture::metrics.lastHighlightMicros = 900;
  s = source.makeDiagnosticsSnapshot();
  // The meter shows the worst update, 4200, and leaves the latest, 900, to the detail line. Value
  // and budget are both in microseconds.
  EXPECT_EQ(s.meters[0].value, 4200);
  EXPECT_EQ(s.meters[0].budget, 8000);
  EXPECT_EQ(s.meters[0].detail, "Last 900 \u00B5s \u00B7 3 updates \u00B7 budget is one frame at 120 Hz");
  EXPECT_EQ(s.meters[1].format(*s.meters[1].value), "12.3 ms");
}

TEST_F(DiagnosticsSnapshotSourceTest, DisplayRowsCutTheUsableSizeToWholePoints) {
  // The usable height of 944.5 must come out as 944: the fraction is cut off, where rounding could
  // give 945.
  desktop.setScreens({{{quire::Rect(0, 0, 1512, 982), quire::Rect(0, 0, 1512, 944.5), "Built-in", 1}, std::nullopt, true}});
  // The list of displays stays empty until the services have started.
  startServices();
  const DiagnosticsSnapshot s = source.makeDiagnosticsSnapshot();
  ASSERT_EQ(s.displays.size(), 1u);
  EXPECT_EQ(s.displays[0].label, "Built-in: " + store().config().effectiveLayout("display-1").name);
  EXPECT_NE(s.displays[0].value.find(" zones \u00B7 usable 1512\u00D7944 \u00B7 display-1"), std::string::npos);
  EXPECT_EQ(row(s, "Drag snapping").value, "off");  // made, but its tap never started
}

TEST_F(DiagnosticsSnapshotSourceTest, TheSummaryStartsWithAnEmptyLineAndTheStatus) {
  const std::string text = source.appSummaryText();
  EXPECT_EQ(text.rfind("\n## Status", 0), 0u) << text.substr(0, 40);
  EXPECT_EQ(source.configFileURL(), store().url());
  // This fixture has no meeting mode, and the status line is then empty.
  EXPECT_EQ(source.meetingStatusLine(), "");
}

}  // namespace
}  // namespace tilewick
