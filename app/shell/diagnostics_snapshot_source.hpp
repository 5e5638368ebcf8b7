#pragma once
// The running program's account of itself for the debug panel and the
// diagnostics report: status rows, timing meters, one row per display and the
// recent placements, read afresh from the live services at every call. Main
// thread; never fails: an absent service reads as zero or "off".
#include <optional>
#include <string>

#include "app/diagnostics/diagnostics_snapshot.hpp"
#include "app/shell/shell_context.hpp"
#include "app/window/visuals/layout_thumbnail.hpp"

namespace tilewick {

class DiagnosticsSnapshotSource {
 public:
  static constexpr double highlightBudgetMicros = 8000;
  static constexpr double snapBudgetMillis = 50;

  explicit DiagnosticsSnapshotSource(ShellContext& shell);

  DiagnosticsSnapshot makeDiagnosticsSnapshot();
  DiagnosticsSnapshot::Row displayStatusRows(const quire::ScreenInfo& screen);
  // "On a call since 10:42: “Calls” arranged", "Ready: camera off, ..."; empty
  // without meeting mode.
  std::string meetingStatusLine();
  // A line feed and the snapshot's text without its title.
  std::string appSummaryText();
  std::string configFileURL();

 private:
  ShellContext& shell_;
  LayoutThumbnails thumbnails_;
};

// The middle of the records' durations (the upper one of an even count).
std::optional<double> medianMillis(const std::vector<Metrics::PlacementRecord>& records);
// "%.0f µs" style formatting of one number.
std::string formatNumber(const char* pattern, double value);

}  // namespace tilewick
