/*
 * Holds the rules that turn a snapshot's rows and figures into tones, colours and text. Row tones
 * come from effectiveTone, which both the header colour and the marks in the text go through, so
 * the two agree. Figures are graded apart from that, against a budget or fixed millisecond limits.
 * diagnosticsText gathers the whole snapshot as a list of lines and joins them at the end.
 */
#include "app/diagnostics/diagnostics_snapshot.hpp"

#include <cstdio>

#include "app/diagnostics/diagnostics_formats.hpp"
#include "app/window/visuals/system_colors.hpp"
#include "core/text.hpp"

namespace tilewick {

namespace {

std::string formatted(const DiagnosticsSnapshot::Meter& meter, double value) {
  // A meter without a formatter still prints, as a plain number with six decimals and no unit.
  return meter.format ? meter.format(value) : std::to_string(value);
}

}  // namespace

StatusTone effectiveTone(const DiagnosticsSnapshot::Row& row) {
  // An explicit tone wins even when the warning flag is set, so a row marked neutral with a
  // warning stays neutral.
  if (row.tone) return *row.tone;
  return row.warning ? StatusTone::attention : StatusTone::ok;
}

StatusTone worstTone(const std::vector<DiagnosticsSnapshot::Row>& rows) {
  StatusTone worst = StatusTone::ok;
  for (const auto& row : rows) {
    const StatusTone tone = effectiveTone(row);
    // Nothing ranks above failed, so the search can stop here. An empty list, or one with only
    // neutral rows, comes out as ok.
    if (tone == StatusTone::failed) return StatusTone::failed;
    if (tone == StatusTone::attention) worst = StatusTone::attention;
  }
  return worst;
}

QColor worstToneColor(const std::vector<DiagnosticsSnapshot::Row>& rows) {
  return statusColor(worstTone(rows));
}

QColor gaugeColor(Gauge gauge) {
  switch (gauge) {
    case Gauge::green: return systemColor(SystemColor::green);
    case Gauge::orange: return systemColor(SystemColor::orange);
    case Gauge::red: return systemColor(SystemColor::red);
  }
  // Reached only by a value outside the enumerators; it is shown as the most serious colour.
  return systemColor(SystemColor::red);
}

Gauge meterGauge(double ratio) {
  // The limits belong to the worse colour: 0.5 is orange and 1 is red. A NaN fails both
  // comparisons and ends as red.
  if (ratio < 0.5) return Gauge::green;
  if (ratio < 1) return Gauge::orange;
  return Gauge::red;
}

double meterProgress(const DiagnosticsSnapshot::Meter& meter) {
  if (!meter.value) return 0;
  // A value of 30 against a budget of 120 gives 0.25, and 150 gives 1.25, which is shown as 1.
  const double ratio = *meter.value / meter.budget;
  if (!(ratio < 1)) return 1;  // over budget, and a budget of 0 or a NaN, read as full
  return ratio;
}

Gauge placementGauge(double millis) {
  if (millis < 50) return Gauge::green;
  if (millis < 100) return Gauge::orange;
  return Gauge::red;
}

std::string placementBadgeText(double millis) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.0f ms", millis);
  return buffer;
}

std::string toneMark(StatusTone tone) {
  switch (tone) {
    // U+FE0E asks for the plain text form of the warning sign instead of the colour emoji.
    case StatusTone::attention: return "\u26A0\uFE0E ";
    case StatusTone::failed: return "\u2717 ";
    case StatusTone::ok:
    case StatusTone::neutral: return {};
  }
  return {};
}

std::string diagnosticsText(const DiagnosticsSnapshot& snapshot, bool includeTitle,
                            std::chrono::system_clock::time_point now) {
  std::vector<std::string> lines;
  if (includeTitle) {
    lines.push_back("Tilewick diagnostics, " + DiagnosticsFormats::abbreviatedDate(now) + ", " +
                    DiagnosticsFormats::standardTime(now));
    // An empty entry becomes a blank line when the lines are joined; the later sections are set
    // apart the same way.
    lines.emplace_back();
  }
  lines.emplace_back("## Status");
  for (const auto& row : snapshot.status) {
    lines.push_back(toneMark(effectiveTone(row)) + row.label + ": " + quire::text::trimmed(row.value, quire::text::spacesAndTabs));
  }
  lines.emplace_back();
  lines.emplace_back("## Performance");
  for (const auto& meter : snapshot.meters) {
    // The budget is printed even for a meter that has no value yet, and both figures go through
    // the same formatter so their units match.
    lines.push_back(meter.label + ": " + (meter.value ? formatted(meter, *meter.value) : "not measured") +
                    " (budget " + formatted(meter, meter.budget) + ") " + meter.detail);
  }
  for (const auto& row : snapshot.performance) lines.push_back(row.label + ": " + quire::text::trimmed(row.value, quire::text::spacesAndTabs));
  lines.emplace_back();
  lines.emplace_back("## Displays");
  for (const auto& row : snapshot.displays) lines.push_back(row.label + ": " + quire::text::trimmed(row.value, quire::text::spacesAndTabs));
  lines.emplace_back();
  lines.emplace_back("## Recent placements");
  for (const auto& record : snapshot.placements) {
    lines.push_back(DiagnosticsFormats::standardTime(record.time) + "  " + record.summary + "  [" + record.steps +
                    "]");
  }
  // Keeps the last section from ending in a bare heading when there are no placements.
  if (snapshot.placements.empty()) lines.emplace_back("None this session.");

  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += '\n';
    text += lines[i];
  }
  return text;
}

}  // namespace tilewick
