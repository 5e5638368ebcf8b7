/*
 * Gathers figures from the shell's services into one snapshot: status rows, two timing meters, a
 * row for each screen and the recent placements. makeDiagnosticsSnapshot does the gathering and
 * leans on the other helpers for the meeting line, the display rows and the median; appSummaryText
 * turns the same snapshot into text. The services reached by pointer may be null and are checked
 * before use, while the store and the metrics are used unchecked. No reading is kept between
 * calls, so two snapshots in a row can differ.
 */
#include "app/shell/diagnostics_snapshot_source.hpp"

#include <QCoreApplication>
#include <QSysInfo>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <set>

#include "app/shell/status_menu.hpp"

namespace tilewick {

using Row = DiagnosticsSnapshot::Row;

// The pattern must take exactly one double. Output longer than 63 characters is cut, not overrun.
std::string formatNumber(const char* pattern, double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, pattern, value);
  return buffer;
}

// Sorts a copy of the durations, so the records keep their order. With 1, 2, 3 and 10 ms the index
// is 4 / 2 = 2 and the result 3 ms; no records give no value rather than zero.
std::optional<double> medianMillis(const std::vector<Metrics::PlacementRecord>& records) {
  if (records.empty()) return std::nullopt;
  std::vector<double> millis;
  for (const auto& r : records) millis.push_back(r.millis);
  std::sort(millis.begin(), millis.end());
  return millis[millis.size() / 2];
}

DiagnosticsSnapshotSource::DiagnosticsSnapshotSource(ShellContext& shell) : shell_(shell) {}

namespace {

// Sets no tone: the loop at the end of makeDiagnosticsSnapshot picks that by label.
Row row(std::string label, std::string value, bool warning = false) {
  Row r;
  r.label = std::move(label);
  r.value = std::move(value);
  r.warning = warning;
  return r;
}

}  // namespace

std::string DiagnosticsSnapshotSource::meetingStatusLine() {
  MeetingMode* meeting = shell_.meeting();
  if (!meeting) return "";
  if (meeting->inMeeting()) {
    std::string out = "On a call";
    // Without a known start time the "since" part is dropped and the rest of the sentence still
    // reads.
    if (auto started = meeting->startedAt()) out += " since " + localTimeText(*started, "%H:%M");
    const auto workspace = meeting->workspace();
    return out + ": \u201C" + (workspace ? workspace->name : "?") + "\u201D arranged";
  }
  return "Ready: " + meeting->detector().statusText();
}

DiagnosticsSnapshot::Row DiagnosticsSnapshotSource::displayStatusRows(const quire::ScreenInfo& screen) {
  const quire::Layout layout = shell_.store().config().effectiveLayout(screen.key);
  const quire::Rect& v = screen.visibleFrame;
  Row r = row(screen.name + ": " + layout.name,
              std::to_string(layout.unitZones().size()) + " zones \u00B7 usable " +
                  std::to_string(static_cast<long long>(v.width())) + "\u00D7" +
                  std::to_string(static_cast<long long>(v.height())) + " \u00B7 " + screen.key);
  r.image = thumbnails_.layoutThumbnail(layout, false, screen.aspectRatio(), 26, 90);
  return r;
}

DiagnosticsSnapshot DiagnosticsSnapshotSource::makeDiagnosticsSnapshot() {
  DiagnosticsSnapshot out;
  const quire::AppConfig& config = shell_.store().config();
  SnapController* snap = shell_.snap();
  Arranger* arranger = shell_.arranger();
  Automation* automation = shell_.automation();
  MeetingMode* meeting = shell_.meeting();
  HotkeyService* hotkeys = shell_.hotkeys();
  const Metrics& metrics = shell_.metrics();

  const bool trusted = shell_.trusted();
  const bool running = snap && snap->running();
  const bool keyTap = snap && snap->hasKeyTap();
  // A key another program holds still works in a drag, but reaches that
  // program too (icewm's Esc ends its own move): say so.
  const std::set<int> noKeys;
  // noKeys stands in when there is no snap controller, so the tests below need no null check of
  // their own.
  const std::set<int>& refused = snap ? snap->refusedKeys() : noKeys;
  const bool escRefused = refused.count(SnapController::escapeKeyCode) > 0;
  const bool keysRefused = !refused.empty();
  // Esc is taken out of the count first: a set of Esc alone gives 1 > 1, false; Esc and one digit
  // give 2 > 1, true; one digit alone gives 1 > 0, true.
  const bool digitsRefused = refused.size() > (escRefused ? 1u : 0u);
  std::string keysWhileDragging = "on: 1\u20139 pick zones, Esc cancels";
  if (escRefused && digitsRefused)
    keysWhileDragging += " (Esc and some digits also reach the program that holds them)";
  else if (escRefused)
    keysWhileDragging += " (Esc also reaches the program that holds it)";
  else if (digitsRefused)
    keysWhileDragging += " (some digits also reach the program that holds them)";
  const auto drag = config.settings.dragModifier;
  const std::size_t registered = hotkeys ? hotkeys->bindings().size() : 0;
  const int requested = hotkeys ? hotkeys->requested() : 0;
  std::string meetingValue = "off \u00B7 ";
  if (meeting) {
    // A chosen workspace brings the full status line, on a call or ready; without one the row says
    // "off" followed by the detector's own text.
    meetingValue = meeting->workspace() ? meetingStatusLine() : meetingValue + meeting->detector().statusText();
  }
  std::string memory = std::to_string(arranger ? arranger->memory.arrangements.size() : 0) +
                       " display set(s) remembered";
  if (arranger && arranger->lastRestoreNote) memory += " \u00B7 last: " + *arranger->lastRestoreNote;
  std::string snapped = std::to_string(snap ? snap->rememberedSnaps().count() : 0);
  if (!config.settings.restoreSizeOnDrag) snapped += " (restore on drag is off)";
  const bool edgeTiling = shell_.systemEdgeTilingEnabled();
  // A problem replaces the layout count in the text and also turns on the row's warning below.
  const auto& problem = shell_.store().problem();
  std::string configValue = problem ? *problem : "OK, " + std::to_string(config.layouts.size()) + " layouts";
  configValue += shell_.store().isInSyncedFolder() ? " \u00B7 in the synced folder" : " \u00B7 on this computer";
  // The application version is empty until main has set it on QApplication.
  std::string version = QCoreApplication::applicationVersion().toStdString();
  if (version.empty()) version = "?";

  // The third argument is the warning flag. A row without it cannot warn, whatever its value says.
  out.status = {
      row("Window access", trusted ? "granted" : "not granted", !trusted),
      row("Drag snapping", running ? "on (event tap running)" : "off", !running),
      row("Keys while dragging", keyTap ? keysWhileDragging : "off (keyboard tap unavailable)",
          !keyTap || keysRefused),
      row("Drag key", drag.isRightMouse() ? " Right Mouse" : std::string(drag.title())),
      row("Hotkeys registered", std::to_string(registered) + " of " + std::to_string(requested),
          static_cast<int>(registered) < requested),
      row("Event tap re-enabled by the app", std::to_string(metrics.tapReenabled) + "\u00D7", metrics.tapReenabled > 0),
      row("App rules", std::to_string(config.rules.size()) + ", watching " +
                           std::to_string(automation ? automation->observers.size() : 0) +
                           " running app(s) for new windows"),
      row("Workspaces", std::to_string(config.workspaces.size()) + " saved \u00B7 windows awaiting launch: " +
                            (automation ? automation->pendingSummary() : "none")),
      row("Undo", std::to_string(arranger ? arranger->undo.undoSteps().size() : 0) + " step(s) to undo, " +
                      std::to_string(arranger ? arranger->undo.redoSteps().size() : 0) + " to redo"),
      row("Display memory", memory),
      row("Recent arrangements", std::to_string(arranger ? arranger->history.size() : 0)),
      row("Meeting mode", meetingValue),
      row("Snapped windows remembered", snapped),
      row("Desktop edge tiling", edgeTiling ? "on (may fight snapping)" : "off", edgeTiling),
      row("Config", configValue, problem.has_value()),
      row("Versions", "app " + version + ", Linux " + QSysInfo::kernelVersion().toStdString()),
  };
  for (Row& r : out.status) {
    // Rows are matched by their label text, so a label changed above must be changed here too, or
    // its row falls back to the default tone.
    static const std::vector<std::string> neutral = {"Drag key", "App rules", "Workspaces",
                                                     "Snapped windows remembered", "Versions", "Undo",
                                                     "Display memory", "Recent arrangements", "Meeting mode"};
    if (std::find(neutral.begin(), neutral.end(), r.label) != neutral.end()) r.tone = StatusTone::neutral;
    // Only these two rows turn to failed, and only while they warn; other warning rows keep the
    // flag without that tone.
    if ((r.label == "Window access" || r.label == "Drag snapping") && r.warning) r.tone = StatusTone::failed;
  }

  DiagnosticsSnapshot::Meter highlight;
  highlight.label = "Slowest zone highlight";
  // Before the first update the value stays unset, so that "not measured" differs from a measured
  // zero.
  if (metrics.highlightUpdates >= 1) highlight.value = metrics.worstHighlightMicros;
  highlight.budget = highlightBudgetMicros;
  highlight.format = [](double v) { return formatNumber("%.0f \u00B5s", v); };
  if (metrics.lastHighlightMicros) {
    char buffer[160];
    // The wording repeats the budget by hand: one frame at 120 Hz lasts about 8333 µs and
    // highlightBudgetMicros is 8000. Change the two together.
    std::snprintf(buffer, sizeof buffer, "Last %.0f \u00B5s \u00B7 %d updates \u00B7 budget is one frame at 120 Hz",
                  *metrics.lastHighlightMicros, metrics.highlightUpdates);
    highlight.detail = buffer;
  } else {
    highlight.detail = "Drag a window with the drag key held to measure.";
  }
  DiagnosticsSnapshot::Meter typical;
  typical.label = "Typical snap";
  // The median keeps one slow placement from moving the typical figure; the slowest one is named
  // in the detail line instead.
  typical.value = medianMillis(metrics.placements);
  typical.budget = snapBudgetMillis;
  typical.format = [](double v) { return formatNumber("%.1f ms", v); };
  if (metrics.placements.empty()) {
    typical.detail = "Snap a window to measure.";
  } else {
    double slowest = 0;
    for (const auto& p : metrics.placements) slowest = std::max(slowest, p.millis);
    char buffer[160];
    // "Last %d" is the number of records the metrics hold at this moment, not a fixed window.
    std::snprintf(buffer, sizeof buffer, "Median of the last %d \u00B7 slowest %.1f ms",
                  static_cast<int>(metrics.placements.size()), slowest);
    typical.detail = buffer;
  }
  out.meters = {highlight, typical};

  if (snap) {
    // The screens come from the snap controller's snapshot, so without that controller the display
    // list stays empty.
    for (const quire::ScreenInfo& screen : snap->screenSnapshot().screens) out.displays.push_back(displayStatusRows(screen));
  }
  out.placements = metrics.placements;
  return out;
}

// Builds a complete snapshot for each call, thumbnails included, although only text comes out.
std::string DiagnosticsSnapshotSource::appSummaryText() {
  return "\n" + diagnosticsText(makeDiagnosticsSnapshot(), false);
}

std::string DiagnosticsSnapshotSource::configFileURL() { return shell_.store().url(); }

}  // namespace tilewick
