/*
 * Builds DebugView on a model made of callbacks into the fixture, then reads the widgets back to
 * see what was shown. A test sets the snapshot, refreshes the view and looks up rows, labels and
 * buttons by type or object name. Clicks travel the other way and end up in the fixture's
 * counters, its list of chosen strategies or the clipboard. Widgets stay in place while the rows
 * are the same, and a changed set of rows has the content rebuilt.
 */
#include <gtest/gtest.h>

#include <QClipboard>
#include <QLabel>
#include <QPushButton>

#include "app/diagnostics/debug_view.hpp"
#include "app/window/visuals/app_icon_cache.hpp"
#include "app/window/visuals/section_title.hpp"
#include "app/window/visuals/system_colors.hpp"
#include "visuals/fake_applications.hpp"
#include "visuals/qt_app.hpp"

namespace tilewick {
namespace {

using Row = DiagnosticsSnapshot::Row;

// The cast cuts off decimals, so whole numbers are the ones that print exactly.
std::string micros(double v) { return std::to_string(static_cast<int>(v)) + " µs"; }

// Holds the data behind the model, so a test can change what the next refresh shows without
// building a new view.
class DebugViewTest : public ::testing::Test {
 protected:
  // Qt needs an application object before the first widget is created.
  void SetUp() override { testing::qtApp(); }

  DebugModel model() {
    // The callbacks capture the fixture and read its members at call time. Each snapshot taken is
    // counted, which lets a test tell a refresh from a mere lookup.
    return {[this] {
              ++snapshots;
              return snapshot;
            },
            [this] { ++resets; }, [this] { return strategy; },
            [this](PlacementStrategy s) { chosen.push_back(s); }};
  }

  template <class T>
  QList<T*> all(DebugView& view) {
    // Searches the current content, so call it again after a rebuild instead of keeping the old
    // pointers.
    return view.content()->findChildren<T*>();
  }
  // Section titles are plain widgets to Qt's type lookup; they go by name.
  QList<SectionTitle*> titles(DebugView& view) {
    QList<SectionTitle*> found;
    // The static cast has no type check behind it, so the name "sectionTitle" must be kept for
    // SectionTitle widgets.
    for (auto* w : view.content()->findChildren<QWidget*>("sectionTitle")) found << static_cast<SectionTitle*>(w);
    return found;
  }

  DiagnosticsSnapshot snapshot;
  int snapshots = 0;
  int resets = 0;
  PlacementStrategy strategy = PlacementStrategy::sizeMoveSize;
  std::vector<PlacementStrategy> chosen;
  testing::FakeApplications apps;
  // Refers to apps, which therefore has to be declared before it, so that it is built first and
  // destroyed last.
  AppIconCache icons{apps};
};

TEST_F(DebugViewTest, EmptySnapshotShowsFiveHeadersGreenStatusAndTheEmptyNote) {
  DebugView view(model(), icons);
  view.refresh();
  const auto headers = titles(view);
  ASSERT_EQ(headers.size(), 5);
  QStringList names;
  for (auto* t : headers) names << t->title();
  EXPECT_EQ(names, (QStringList{"Status", "Performance", "Displays", "Recent Snaps", "Tuning"}));
  // With no status rows there is nothing to warn about, and the Status header stays green.
  EXPECT_EQ(headers[0]->tint(), systemColor(SystemColor::green));
  EXPECT_EQ(headers[1]->symbol(), "speedometer");
  EXPECT_TRUE(all<StatusRowView>(view).isEmpty());
  auto* note = view.content()->findChild<QLabel*>("emptyNote");
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->text(), "None yet: snap a window by dragging or with a hotkey.");
}

TEST_F(DebugViewTest, StatusRowsTakeTheirToneAndTheHeaderTheWorst) {
  // The first row gives no tone, so its true flag makes it attention. The second has the same flag
  // but names neutral, and the named tone wins.
  snapshot.status = {{"Warned", "36 of 37", true, std::nullopt, nullptr},
                     {"Neutral", "x", true, StatusTone::neutral, nullptr},
                     {"Failed", "off", true, StatusTone::failed, nullptr}};
  DebugView view(model(), icons);
  view.refresh();
  const auto rows = all<StatusRowView>(view);
  ASSERT_EQ(rows.size(), 3);
  EXPECT_EQ(rows[0]->tone(), StatusTone::attention);
  EXPECT_EQ(rows[0]->valueColor(), systemColor(SystemColor::orange));
  EXPECT_EQ(rows[1]->tone(), StatusTone::neutral);
  EXPECT_EQ(rows[1]->valueColor(), systemColor(SystemColor::secondaryLabel));
  EXPECT_EQ(rows[2]->valueColor(), systemColor(SystemColor::red));
  // Among attention, neutral and failed, failed is the worst, so the header turns red although it
  // is the last row.
  EXPECT_EQ(titles(view)[0]->tint(), systemColor(SystemColor::red));
}

TEST_F(DebugViewTest, MetersShowFiguresBarsAndDetails) {
  // The bar shows value / budget. 4000 of 8000 is half and already orange; 24000 would be 3.0, but
  // the bar stops at 1.0 and turns red. Without a value the bar is empty and grey, and the text
  // gives the budget alone.
  snapshot.meters = {{"Unmeasured", std::nullopt, 8000, micros, "Drag a window."},
                     {"Half", 4000, 8000, micros, ""},
                     {"Over", 24000, 8000, micros, ""}};
  DebugView view(model(), icons);
  view.refresh();
  const auto meters = all<MeterRow>(view);
  ASSERT_EQ(meters.size(), 3);
  EXPECT_EQ(meters[0]->figuresText(), "Not measured yet · budget 8000 µs");
  EXPECT_EQ(meters[0]->barValue(), 0.0);
  EXPECT_EQ(meters[0]->barColor(), systemColor(SystemColor::secondaryLabel));
  ASSERT_NE(meters[0]->detailLabel(), nullptr);
  EXPECT_EQ(meters[1]->figuresText(), "4000 µs of 8000 µs budget");
  EXPECT_EQ(meters[1]->barColor(), systemColor(SystemColor::orange));
  // An empty detail text creates no label at all, so a null pointer is the expected result here.
  EXPECT_EQ(meters[1]->detailLabel(), nullptr);
  EXPECT_EQ(meters[2]->barValue(), 1.0);
  EXPECT_EQ(meters[2]->barColor(), systemColor(SystemColor::red));
}

TEST_F(DebugViewTest, PlacementRowsHaveBadgesAndIcons) {
  Metrics::PlacementRecord withApp;
  // 49.6 is rounded to "50 ms", not cut to 49, and is still green; the second record's 100 is red.
  withApp.millis = 49.6;
  withApp.appId = "org.mozilla.firefox";
  Metrics::PlacementRecord withoutApp;
  withoutApp.millis = 100;
  snapshot.placements = {withApp, withoutApp};
  DebugView view(model(), icons);
  view.refresh();
  const auto rows = all<PlacementRow>(view);
  ASSERT_EQ(rows.size(), 2);
  EXPECT_EQ(rows[0]->badgeText(), "50 ms");
  EXPECT_EQ(rows[0]->badgeColor(), systemColor(SystemColor::green));
  EXPECT_TRUE(rows[0]->showsAppIcon());
  EXPECT_EQ(rows[1]->badgeColor(), systemColor(SystemColor::red));
  EXPECT_FALSE(rows[1]->showsAppIcon());
  EXPECT_EQ(view.content()->findChild<QLabel*>("emptyNote"), nullptr);
}

TEST_F(DebugViewTest, CopyWritesTheShownSnapshotAndStaysCopied) {
  // The value begins with a space, yet the copied line has a single one after the colon.
  snapshot.status = {{"Drag key", " Right Mouse", false, StatusTone::neutral, nullptr}};
  DebugView view(model(), icons);
  view.refresh();
  EXPECT_EQ(view.copyButton()->text(), "Copy Diagnostics");
  snapshot.status.clear();  // the next snapshot differs; the copy is of what is shown
  view.copyButton()->click();
  const QString copied = QGuiApplication::clipboard()->text();
  EXPECT_TRUE(copied.startsWith("Tilewick diagnostics, "));
  EXPECT_TRUE(copied.contains("\n## Status\nDrag key: Right Mouse\n"));
  EXPECT_EQ(view.copyButton()->text(), "Copied");

  // Replacing the clipboard text proves that a second click copies again, even though the button
  // already reads "Copied".
  QGuiApplication::clipboard()->setText("something else");
  view.copyButton()->click();
  EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith("Tilewick diagnostics, "));
  view.refresh();
  // The copied state belongs to the view and outlives a refresh; a newly built view starts with
  // the original label again.
  EXPECT_EQ(view.copyButton()->text(), "Copied");
  EXPECT_TRUE(view.copied());

  DebugView reopened(model(), icons);
  reopened.refresh();
  EXPECT_EQ(reopened.copyButton()->text(), "Copy Diagnostics");
}

TEST_F(DebugViewTest, TuningReadsAndSetsTheStrategyAndResets) {
  // Differs from the fixture's default, so the checked segment shows that the view asked the
  // model.
  strategy = PlacementStrategy::moveThenResize;
  DebugView view(model(), icons);
  view.refresh();
  auto segments = view.content()->findChildren<QPushButton*>("strategySegment");
  ASSERT_EQ(segments.size(), 2);
  EXPECT_EQ(segments[0]->text(), "move → resize");
  EXPECT_EQ(segments[1]->text(), "resize → move → resize");
  EXPECT_TRUE(segments[0]->isChecked());
  segments[1]->click();
  // The click reports the choice through the callback. The fixture records it and leaves strategy
  // as it was.
  EXPECT_EQ(chosen, std::vector<PlacementStrategy>{PlacementStrategy::sizeMoveSize});

  view.content()->findChild<QPushButton*>("resetStats")->click();
  EXPECT_EQ(resets, 1);
}

TEST_F(DebugViewTest, RefreshesOnlyWhileShownOneSnapshotPerTick) {
  DebugView view(model(), icons);
  EXPECT_FALSE(view.refreshing());
  // Building the view takes no snapshot; showing it takes one at once and starts the refreshing,
  // and hiding it stops that.
  EXPECT_EQ(snapshots, 0);
  view.show();
  EXPECT_TRUE(view.refreshing());
  EXPECT_EQ(snapshots, 1);
  view.refresh();
  EXPECT_EQ(snapshots, 2);
  view.hide();
  EXPECT_FALSE(view.refreshing());
}

// A click whose press and release straddle a tick, or a selection in a value,
// only survives when the tick keeps the widgets.
TEST_F(DebugViewTest, ATickWithTheSameRowsUpdatesTextsInPlaceAndNewRowsRebuild) {
  snapshot.status = {{"Drag key", "Shift", false, std::nullopt, nullptr}, {"Undo", "0 steps", false, std::nullopt, nullptr}};
  snapshot.meters = {DiagnosticsSnapshot::Meter{"Highlight", 1200, 8000, micros, ""}};
  DebugView view(model(), icons);
  view.refresh();
  QWidget* content = view.content();
  auto* reset = content->findChild<QPushButton*>("resetStats");
  // These pointers are kept across the next refresh on purpose: reading the new value through them
  // shows that the row was updated and not replaced.
  const auto rows = all<StatusRowView>(view);
  ASSERT_EQ(rows.size(), 2);

  snapshot.status[1].value = "3 steps";
  snapshot.meters[0].value = 9000;
  view.refresh();
  EXPECT_EQ(view.content(), content);
  EXPECT_EQ(content->findChild<QPushButton*>("resetStats"), reset);
  EXPECT_EQ(rows[1]->valueText(), "3 steps");
  EXPECT_EQ(all<MeterRow>(view).front()->figuresText(), "9000 µs of 8000 µs budget");

  // A third row no longer fits the existing widgets. The rows are looked up afresh afterwards,
  // since the earlier pointers may not survive the rebuild.
  snapshot.status.push_back({"Meeting mode", "off", false, std::nullopt, nullptr});
  view.refresh();
  EXPECT_EQ(all<StatusRowView>(view).size(), 3);
}

}  // namespace
}  // namespace tilewick
