#pragma once
// What the debug panel shows of the running program, handed over whole once per
// refresh, and its plain-text form for the clipboard and the report summary.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/window/metrics.hpp"
#include "app/window/placement.hpp"
#include "app/window/visuals/drawn_image.hpp"
#include "app/window/visuals/status_tone.hpp"

namespace tilewick {

struct DiagnosticsSnapshot {
  struct Row {
    std::string label;  // the row's identity within its list
    std::string value;
    bool warning = false;
    std::optional<StatusTone> tone;  // when absent, `warning` decides
    ImagePtr image;                  // shown before the row; display rows carry a thumbnail
  };

  struct Meter {
    std::string label;
    std::optional<double> value;  // absent: not measured yet
    double budget = 0;
    std::function<std::string(double)> format;  // carries the unit
    std::string detail;
  };

  std::vector<Row> status;
  std::vector<Meter> meters;
  std::vector<Row> performance;
  std::vector<Row> displays;
  std::vector<Metrics::PlacementRecord> placements;  // newest first
};

// The closures through which the debug panel reads and acts; main thread only.
struct DebugModel {
  std::function<DiagnosticsSnapshot()> snapshot;
  std::function<void()> resetStats;
  std::function<PlacementStrategy()> getStrategy;
  std::function<void(PlacementStrategy)> setStrategy;
};

// The tone when given, else attention for a warning, else ok.
StatusTone effectiveTone(const DiagnosticsSnapshot::Row& row);
// Failed beats attention beats ok; neutral rows never count.
StatusTone worstTone(const std::vector<DiagnosticsSnapshot::Row>& rows);
// The tint of the Status header.
QColor worstToneColor(const std::vector<DiagnosticsSnapshot::Row>& rows);

// How a figure stands against its limit: green below half, orange below the
// limit, red from the limit on.
enum class Gauge { green, orange, red };
QColor gaugeColor(Gauge gauge);
// value / budget.
Gauge meterGauge(double ratio);
// The progress shown for a meter: its ratio capped at 1, 0 when not measured.
double meterProgress(const DiagnosticsSnapshot::Meter& meter);
// The duration badge of a placement: below 50 ms green, below 100 orange.
Gauge placementGauge(double millis);
// "%.0f ms".
std::string placementBadgeText(double millis);

// The mark before a status row in the text: "⚠︎ " for attention, "✗ " for failed.
std::string toneMark(StatusTone tone);

// The snapshot as plain text, lines joined by line feeds, no final one. With the
// title it starts with the date and time of `now`.
std::string diagnosticsText(const DiagnosticsSnapshot& snapshot, bool includeTitle,
                            std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

}  // namespace tilewick
