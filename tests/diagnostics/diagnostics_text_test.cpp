/*
 * Pins the text form of a diagnostics snapshot and the rules behind its colours and numbers. The
 * text tests build a snapshot by hand and compare the whole output, so every space and line break
 * counts. The others run tables of values on both sides of each threshold through the tone, gauge
 * and format functions. All of them are plain functions of their arguments, so the tests can run
 * in any order.
 */
#include <gtest/gtest.h>

#include "app/diagnostics/diagnostics_formats.hpp"
#include "app/diagnostics/diagnostics_snapshot.hpp"

namespace tilewick {
namespace {

using namespace std::chrono_literals;
using Row = DiagnosticsSnapshot::Row;
using Meter = DiagnosticsSnapshot::Meter;

const auto march5 = std::chrono::sys_days(std::chrono::year(2024) / 3 / 5) + 14h + 7min + 9s;

std::string microseconds(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.0f µs", v);
  return b;
}

TEST(DiagnosticsText, EmptySnapshotWithAndWithoutTitle) {
  const DiagnosticsSnapshot empty;
  // A section without rows keeps its heading; only the placements get a line of their own when
  // empty.
  EXPECT_EQ(diagnosticsText(empty, true, march5),
            "Tilewick diagnostics, Mar 5, 2024, 2:07:09 PM\n\n## Status\n\n## Performance\n\n## Displays\n\n"
            "## Recent placements\nNone this session.");
  EXPECT_EQ(diagnosticsText(empty, false, march5),
            "## Status\n\n## Performance\n\n## Displays\n\n## Recent placements\nNone this session.");
}

TEST(DiagnosticsText, EverySectionWithMarksTrimmingAndMeters) {
  DiagnosticsSnapshot s;
  // The rows cover each mark: none, a warning sign and a cross. The last one is flagged as a
  // warning but has a neutral tone, and the tone wins, so it gets no mark.
  s.status = {{"Drag key", " Right Mouse", false, StatusTone::neutral, nullptr},
              {"Hotkeys registered", "36 of 37", true, std::nullopt, nullptr},
              {"Drag snapping", "off", true, StatusTone::failed, nullptr},
              {"Config", "\tOK, 3 layouts\n", false, std::nullopt, nullptr},
              {"Neutral warning", "x", true, StatusTone::neutral, nullptr}};
  // A meter without a value reads "not measured" but still shows its budget. The meter's own
  // function formats value and budget alike, so 50 becomes "50.0 ms" in the next one.
  s.meters = {{"Slowest zone highlight", std::nullopt, 8000, microseconds, ""},
              {"Typical snap", 12.34, 50, [](double v) {
                 char b[32];
                 std::snprintf(b, sizeof b, "%.1f ms", v);
                 return std::string(b);
               }, "Median of the last 1 · slowest 12.3 ms"}};
  s.performance = {{"Frames", "  60 ", false, std::nullopt, nullptr}};
  s.displays = {{"Built-in: Thirds", "3 zones · usable 1512×944 · display-1", false, std::nullopt, nullptr}};
  Metrics::PlacementRecord record;
  record.time = march5;
  record.summary = "Firefox → zone 2";
  record.steps = "size 3 ms, move 2 ms";
  s.placements = {record};

  // Spaces and tabs around a row's value are trimmed, but the line break at the end of the Config
  // value stays and makes the empty line after it. A meter with an empty detail keeps the space
  // before it.
  EXPECT_EQ(diagnosticsText(s, false, march5),
            "## Status\n"
            "Drag key: Right Mouse\n"
            "\u26A0\uFE0E Hotkeys registered: 36 of 37\n"
            "\u2717 Drag snapping: off\n"
            "Config: OK, 3 layouts\n\n"
            "Neutral warning: x\n"
            "\n## Performance\n"
            "Slowest zone highlight: not measured (budget 8000 µs) \n"
            "Typical snap: 12.3 ms (budget 50.0 ms) Median of the last 1 · slowest 12.3 ms\n"
            "Frames: 60\n"
            "\n## Displays\n"
            "Built-in: Thirds: 3 zones · usable 1512×944 · display-1\n"
            "\n## Recent placements\n"
            "2:07:09 PM  Firefox → zone 2  [size 3 ms, move 2 ms]");
}

TEST(DiagnosticsTone, EffectiveAndWorstTones) {
  const Row ok{"a", "", false, std::nullopt, nullptr};
  const Row warning{"b", "", true, std::nullopt, nullptr};
  const Row neutralWarning{"c", "", true, StatusTone::neutral, nullptr};
  const Row failed{"d", "", false, StatusTone::failed, nullptr};
  // Without a tone of its own a row is judged by its warning flag; a tone that is set takes
  // precedence over the flag.
  EXPECT_EQ(effectiveTone(ok), StatusTone::ok);
  EXPECT_EQ(effectiveTone(warning), StatusTone::attention);
  EXPECT_EQ(effectiveTone(neutralWarning), StatusTone::neutral);

  struct Case {
    std::vector<Row> rows;
    StatusTone worst;
  };
  // The result starts at ok, so no rows give ok and a neutral row can't change it. Attention ranks
  // above ok and failed above attention, wherever they stand in the list.
  const std::vector<Case> cases = {
      {{}, StatusTone::ok},
      {{neutralWarning, ok}, StatusTone::ok},
      {{ok, warning, neutralWarning}, StatusTone::attention},
      {{warning, failed, warning}, StatusTone::failed},
  };
  for (const auto& c : cases) EXPECT_EQ(worstTone(c.rows), c.worst) << c.rows.size();
  EXPECT_EQ(worstToneColor({warning, failed}), statusColor(StatusTone::failed));
}

TEST(DiagnosticsGauges, MeterAndBadgeThresholds) {
  struct Case {
    double ratio;
    Gauge gauge;
  };
  // The ratio is value to budget. Each limit belongs to the higher colour: exactly 0.5 is orange
  // and exactly 1 is red.
  for (const auto& c : std::vector<Case>{{0, Gauge::green}, {0.4999, Gauge::green}, {0.5, Gauge::orange},
                                         {0.99, Gauge::orange}, {1, Gauge::red}, {3, Gauge::red}}) {
    EXPECT_EQ(meterGauge(c.ratio), c.gauge) << c.ratio;
  }
  struct Badge {
    double millis;
    Gauge gauge;
    std::string text;
  };
  // The colour goes by the exact time and only the text is rounded: 49.6 reads "50 ms" but is
  // still green, and 99.9 reads "100 ms" but is still orange.
  for (const auto& b : std::vector<Badge>{{49.6, Gauge::green, "50 ms"}, {50, Gauge::orange, "50 ms"},
                                          {99.9, Gauge::orange, "100 ms"}, {100, Gauge::red, "100 ms"}}) {
    EXPECT_EQ(placementGauge(b.millis), b.gauge) << b.millis;
    EXPECT_EQ(placementBadgeText(b.millis), b.text) << b.millis;
  }
  // 24000 of 8000 is three times the budget, capped at a full bar; 2000 of 8000 fills a quarter,
  // and no measurement leaves it empty.
  EXPECT_EQ(meterProgress({"m", 24000, 8000, microseconds, ""}), 1.0);
  EXPECT_EQ(meterProgress({"m", 2000, 8000, microseconds, ""}), 0.25);
  EXPECT_EQ(meterProgress({"m", std::nullopt, 8000, microseconds, ""}), 0.0);
}

TEST(DiagnosticsFormatsTest, StampsDurationsAndSizes) {
  EXPECT_EQ(DiagnosticsFormats::fileStamp(march5), "2024-03-05 14.07.09");
  EXPECT_EQ(DiagnosticsFormats::longDate(march5), "March 5, 2024");
  EXPECT_EQ(DiagnosticsFormats::internetTime(march5 + 120ms), "2024-03-05T14:07:09.120Z");
  EXPECT_EQ(DiagnosticsFormats::parseInternetTime("2024-03-05T14:07:09.120Z"), march5 + 120ms);
  // The fraction may be missing when reading, though it is written out when formatting.
  EXPECT_EQ(DiagnosticsFormats::parseInternetTime("2024-03-05T14:07:09Z"), march5);
  // A date without a time is refused, and so is text of the right shape with month 13 and hour 99.
  for (const char* bad : {"", "yesterday", "true", "2024-03-05", "2024-13-45T99:07:09Z"}) {
    EXPECT_FALSE(DiagnosticsFormats::parseInternetTime(bad)) << bad;
  }

  struct Span {
    std::chrono::seconds duration;
    std::string text;
  };
  // Whole minutes only, and units that are zero are left out: 24 hours and 30 seconds is just
  // "1d". When nothing remains, "0m" stands in.
  for (const auto& c : std::vector<Span>{{0s, "0m"}, {59s, "0m"}, {2h + 5min, "2h 5m"}, {24h + 30s, "1d"},
                                         {50h + 1min, "2d 2h 1m"}}) {
    EXPECT_EQ(DiagnosticsFormats::durationText(c.duration), c.text);
  }
  struct Size {
    uint64_t bytes;
    std::string text;
  };
  // Units step by 1024, with no decimals for KB, one for MB and two for GB. The shifts are done in
  // 64 bits, because 16 << 30 doesn't fit in an int.
  for (const auto& c : std::vector<Size>{{512, "512 bytes"}, {512 * 1024, "512 KB"},
                                         {uint64_t{48} << 20, "48.0 MB"}, {uint64_t{16} << 30, "16.00 GB"}}) {
    EXPECT_EQ(DiagnosticsFormats::byteCountText(c.bytes), c.text);
  }
}

}  // namespace
}  // namespace tilewick
