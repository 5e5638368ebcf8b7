/*
 * Checks which file names count as problem reports and how the recent ones are chosen and ordered.
 */
#include "core/problem_reports.hpp"

#include <gtest/gtest.h>

using namespace std::chrono;
namespace ProblemReports = quire::ProblemReports;

TEST(ProblemReports, MatchesReportName) {
  struct Case {
    const char* name;
    bool matches;
  };
  // The accepted names have a known prefix, then "-" or "_", then a numeric character, which may
  // lie outside ASCII. Prefixes are matched with their capitals.
  const Case cases[] = {
      {"Quire-2024-05-01-101010.ips", true},
      {"Quire_1.hang", true},
      {"Tilewick-2025.ips", true},
      {"QuireSpike_3.ips", true},
      {"Quire-\xD9\xA3.ips", true},  // any numeric character
      {"Quire-", false},
      {"Quire-x1", false},
      {"quire-1", false},
      {"Quire.1", false},
      {"QuireSpike", false},
      {"Other-1.ips", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(ProblemReports::matchesReportName(c.name), c.matches) << c.name;
  EXPECT_EQ(ProblemReports::reportPrefixes(), (std::vector<std::string>{"Tilewick", "QuireSpike", "Quire"}));
}

TEST(ProblemReports, RecentReportsNewestFirstStableAndStrictlyAfterCutoff) {
  // A fixed cutoff keeps the test independent of the clock.
  system_clock::time_point t0{seconds(1'000'000)};
  std::vector<ProblemReports::File> files = {
      {"Quire-1.ips", t0 + seconds(10)},   {"Tilewick-1.ips", t0 + seconds(20)},
      {"Tilewick-2.ips", t0 + seconds(10)}, {"Tilewick-3.ips", t0},
      {"Unrelated-9.ips", t0 + seconds(99)},
  };
  // The two files at +10 keep their input order. The one exactly at the cutoff is left out, as is
  // the newest, whose name doesn't match.
  std::vector<ProblemReports::File> want = {files[1], files[0], files[2]};
  EXPECT_EQ(ProblemReports::recentReports(files, t0), want);
  EXPECT_TRUE(ProblemReports::recentReports({}, t0).empty());
}
