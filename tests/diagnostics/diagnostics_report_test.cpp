/*
 * Checks how crash and hang payloads are saved, pruned and listed, how a report is gathered in the
 * temporary folder, zipped and moved to the desktop, and how the session log is cut to size. The
 * file tests put files with chosen ages into the simulated folder, call the diagnostics, and
 * compare names and contents with exact expectations. Failures are planted per operation and path
 * to see what is skipped and what ends a report. The log tests need no fixture: they fill a
 * LogRing and turn its contents into text.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "app/window/log.hpp"
#include "app/window/log_ring.hpp"
#include "diagnostics_fixture.hpp"

namespace tilewick {
namespace {

using namespace testing;
using Operation = SimDiagnosticsFiles::Operation;

// A new object is built for each test, so files, planted failures and clock changes don't carry
// over to the next one.
class DiagnosticsFiles_ : public ::testing::Test, public DiagnosticsFixture {
 protected:
  std::vector<std::string> payloadNames() {
    std::vector<std::string> names;
    for (const auto& f : diagnostics.problemPayloadFiles()) names.push_back(fileName(f.path));
    // Sorted by bytes, so an expected list doesn't depend on listing order. A space sorts before a
    // dot, which puts "14.07.09 2.json" ahead of "14.07.09.json".
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(DiagnosticsFiles_, SavesPayloadsUnderTheirKindAndStampAndLogs) {
  diagnostics.saveProblemPayload(ProblemKind::hang, R"({"hang":1})");
  diagnostics.saveProblemPayload(ProblemKind::starvedHang, R"({"hang":2})");
  diagnostics.saveProblemPayload(ProblemKind::crash, R"({"crash":1})");
  diagnostics.saveProblemPayload(ProblemKind::crash, R"({"crash":2})");  // the same second
  // The clock hasn't moved between the saves, so the second crash would get the first one's name;
  // it takes " 2" before the extension and both are kept.
  EXPECT_EQ(payloadNames(), (std::vector<std::string>{"crash-2024-03-05 14.07.09 2.json",
                                                      "crash-2024-03-05 14.07.09.json",
                                                      "hang-2024-03-05 14.07.09.json",
                                                      "starved-hang-2024-03-05 14.07.09.json"}));
  EXPECT_EQ(files.contents(folder() + "/crash-2024-03-05 14.07.09.json"), R"({"crash":1})");
  EXPECT_EQ(files.contents(folder() + "/hang-2024-03-05 14.07.09.json"), R"({"hang":1})");
  // The size is that of the last payload: {"crash":2} is 11 bytes. The flag in a LogLine is false
  // here and true for the error below.
  EXPECT_EQ(logger.lines.back(), (LogLine{false, "Saved a crash or hang report (11 bytes)"}));

  // Naming the folder is enough to make the write of a file inside it fail.
  files.failOn(Operation::write, folder());
  diagnostics.saveProblemPayload(ProblemKind::crash, "x");
  EXPECT_EQ(logger.lines.back(), (LogLine{true, "Couldn't save a crash or hang report: Input/output error"}));
}

TEST_F(DiagnosticsFiles_, KeepsTheNewestTwentyPayloadsAndNothingElseIsTouched) {
  for (int i = 0; i < 20; ++i) {
    // Number 0 is 100 hours old and number 19 is 81 hours old, so a lower number means an older
    // file.
    files.putFile(folder() + "/crash-old-" + std::to_string(i) + ".json", "{}", march5 - std::chrono::hours(100 - i));
  }
  // Older than every payload here, so it would be the first to go if pruning went by age alone and
  // not by name as well.
  files.putFile(folder() + "/notes.txt", "mine", march5 - std::chrono::hours(1000));
  diagnostics.saveProblemPayload(ProblemKind::hang, "{}");
  const auto names = payloadNames();
  // Twenty old files and the new one make 21, so exactly one is removed.
  EXPECT_EQ(names.size(), 20u);
  EXPECT_EQ(std::count(names.begin(), names.end(), "crash-old-0.json"), 0);  // the oldest
  EXPECT_EQ(std::count(names.begin(), names.end(), "crash-old-1.json"), 1);
  EXPECT_TRUE(files.contents(folder() + "/notes.txt"));

  // Exactly twenty after a save removes nothing more; a file that cannot go is skipped.
  files.failOn(Operation::remove, folder() + "/crash-old-1.json");
  // Moves on to a new second, so this save is newer than the last one.
  clock.advanceSeconds(1);
  diagnostics.saveProblemPayload(ProblemKind::crash, "{}");
  // The new save makes 21 again and crash-old-1.json is now the oldest. Its removal fails, and the
  // next oldest isn't removed in its place.
  EXPECT_EQ(payloadNames().size(), 21u);
}

TEST_F(DiagnosticsFiles_, PicksOwnReportsAfterTheCutoffNewestFirst) {
  const auto cutoff = march5 - 24h;
  files.putFile(folder() + "/Tilewick-2024-03-05-100000.ips", "", march5 - 2h);
  // A second accepted program name; an underscore before the number and the .hang extension count
  // as well.
  files.putFile(folder() + "/Quire_1.hang", "", march5 - 1h);
  files.putFile(folder() + "/Firefox-2024-03-05.ips", "", march5 - 1h);      // another program
  files.putFile(folder() + "/Tilewick-old.ips", "", march5 - 1h);            // no number after the prefix
  files.putFile(folder() + "/Tilewick-2024-01-01.ips", "", march5 - 48h);    // before the cut-off
  files.putFile(folder() + "/.Tilewick-1.ips", "", march5 - 1h);             // hidden
  files.putFile(folder() + "/crash-2024-03-05 13.00.00.json", "{}", march5 - 1h);
  files.putFile(folder() + "/hang-2024-03-01 13.00.00.json", "{}", march5 - 96h);
  files.putFile(folder() + "/starved-hang-2024-03-05 13.00.00.json", "{}", march5 - 1h);  // the machine's, not ours

  // Newest first: the .hang file is one hour old, the .ips file two.
  EXPECT_EQ(diagnostics.systemReports(cutoff),
            (std::vector<std::string>{folder() + "/Quire_1.hang", folder() + "/Tilewick-2024-03-05-100000.ips"}));
  // The two kinds aren't merged by age: the system's reports come first, then our payloads,
  // although this payload is newer than the two-hour-old .ips file. The starved hang is left out
  // here, but it still counts as a payload when a report is made.
  EXPECT_EQ(diagnostics.reportsSince(cutoff),
            (std::vector<std::string>{folder() + "/Quire_1.hang", folder() + "/Tilewick-2024-03-05-100000.ips",
                                      folder() + "/crash-2024-03-05 13.00.00.json"}));
  // The newest file is an hour older than this cutoff, so nothing is left.
  EXPECT_TRUE(diagnostics.reportsSince(march5).empty());
}

class DiagnosticsReport : public DiagnosticsFiles_ {
 protected:
  // Carries the second at which the fixture's clock starts. A test that advances the clock before
  // makeReport() can't use this name or desktopZip().
  const std::string zipName = "Tilewick Diagnostics 2024-03-05 14.07.09";
  std::string desktopZip() { return files.desktopFolder() + "/" + zipName + ".zip"; }

  std::map<std::string, std::string> entries(const std::string& zip) {
    const auto bytes = files.contents(zip);
    // A missing zip gives an empty map, so a wrong path shows up as a failed comparison of names.
    return bytes ? SimDiagnosticsFiles::zipEntries(*bytes) : std::map<std::string, std::string>{};
  }
  std::vector<std::string> entryNames(const std::string& zip) {
    std::vector<std::string> names;
    // Cuts the top folder and its slash, which each entry in the zip starts with. The map keeps
    // the names sorted, so expected lists are in byte order.
    for (const auto& [name, bytes] : entries(zip)) names.push_back(name.substr(zipName.size() + 1));
    return names;
  }
  std::string contentsList(const std::string& zip) {
    const std::string summary = entries(zip)[zipName + "/summary.txt"];
    // Ten is the length of "Contents:\n". The list runs from there to the next blank line, so the
    // summary needs both marks for this to work.
    const auto from = summary.find("Contents:\n") + 10;
    return summary.substr(from, summary.find("\n\n", from) - from);
  }
  void expectNothingLeftInTemporaryFolder() { EXPECT_TRUE(files.filesUnder(files.temporaryFolder()).empty()); }
};

TEST_F(DiagnosticsReport, NoReportsOnlySummaryAndLog) {
  processLogRing();  // unused here: the fixture's own ring is empty
  const auto made = diagnostics.makeReport("App summary", std::nullopt);
  ASSERT_TRUE(made) << made.error().errorDescription.value_or("");
  EXPECT_EQ(*made, desktopZip());
  EXPECT_EQ(entryNames(*made), (std::vector<std::string>{"log.txt", "summary.txt"}));
  EXPECT_EQ(contentsList(*made),
            "  summary.txt: app, Linux, computer and display details\n"
            "  log.txt: this session's log\n"
            "  No crash, hang or resource reports from the last 30 days.");
  const std::string summary = entries(*made)[zipName + "/summary.txt"];
  EXPECT_EQ(summary.substr(0, summary.find('\n')), "Tilewick diagnostics, March 5, 2024, 2:07:09 PM");
  // The caller's text closes the summary, set off by a blank line.
  EXPECT_TRUE(summary.ends_with("\n\nApp summary"));
  expectNothingLeftInTemporaryFolder();
}

TEST_F(DiagnosticsReport, CopiesRecentReportsAllPayloadsAndTheConfiguration) {
  files.putFile(folder() + "/Tilewick-2024-03-04-090000.ips", "crash", march5 - 24h);
  // One day past the 30-day limit, so it stays out of the zip.
  files.putFile(folder() + "/Tilewick-2024-01-04-090000.ips", "too old", march5 - std::chrono::hours(24 * 31));
  for (const char* name : {"crash-0.json", "hang-1.json", "starved-hang-2.json"}) {
    // Payloads are taken at any age: these are 90 days old, and the 30-day limit holds only for
    // the system's reports. The starved hang goes along too, unlike in reportsSince().
    files.putFile(folder() + "/" + name, "{}", march5 - std::chrono::hours(24 * 90));
  }
  files.putFile("/home/user/.config/Tilewick/config.json", R"({"layouts":[]})", march5);

  const auto made = diagnostics.makeReport("", "/home/user/.config/Tilewick/config.json");
  ASSERT_TRUE(made);
  // "crash-and-hang-reports" sorts before "crash-reports"; the contents list below keeps its own
  // order and starts with the summary.
  EXPECT_EQ(entryNames(*made),
            (std::vector<std::string>{"config.json", "crash-and-hang-reports/crash-0.json",
                                      "crash-and-hang-reports/hang-1.json", "crash-and-hang-reports/starved-hang-2.json",
                                      "crash-reports/Tilewick-2024-03-04-090000.ips", "log.txt", "summary.txt"}));
  EXPECT_EQ(contentsList(*made),
            "  summary.txt: app, Linux, computer and display details\n"
            "  log.txt: this session's log\n"
            "  crash-reports: 1 report from Linux\n"
            "  crash-and-hang-reports: 3 crash or hang diagnostics\n"
            "  config.json: layouts, rules and settings");
  EXPECT_EQ(entries(*made)[zipName + "/config.json"], R"({"layouts":[]})");
}

// The configuration path is passed but no such file was put there, and that alone doesn't fail the
// report.
TEST_F(DiagnosticsReport, MissingConfigurationAndFailedSingleCopiesAreLeftOut) {
  files.putFile(folder() + "/crash-a.json", "{}", march5);
  files.putFile(folder() + "/crash-b.json", "{}", march5);
  files.failOn(Operation::copy, folder() + "/crash-a.json");
  const auto made = diagnostics.makeReport("", "/home/user/.config/Tilewick/config.json");
  ASSERT_TRUE(made);
  EXPECT_EQ(entryNames(*made),
            (std::vector<std::string>{"crash-and-hang-reports/crash-b.json", "log.txt", "summary.txt"}));
  // The count covers both payloads that were found, though only crash-b.json could be copied.
  EXPECT_NE(contentsList(*made).find("crash-and-hang-reports: 2 crash or hang diagnostics"), std::string::npos);
  EXPECT_EQ(contentsList(*made).find("config.json"), std::string::npos);
}

// Earlier builds named every payload "metrickit-…"; those files are still the user's reports.
TEST_F(DiagnosticsReport, PayloadsOfEarlierBuildsAreListedPrunedAndArchived) {
  files.putFile(folder() + "/metrickit-2024-03-05 13.00.00.json", "{}", march5 - 1h);
  EXPECT_EQ(payloadNames(), (std::vector<std::string>{"metrickit-2024-03-05 13.00.00.json"}));
  EXPECT_EQ(diagnostics.reportsSince(march5 - 24h),
            (std::vector<std::string>{folder() + "/metrickit-2024-03-05 13.00.00.json"}));

  const auto made = diagnostics.makeReport("", std::nullopt);
  ASSERT_TRUE(made);
  EXPECT_EQ(entryNames(*made), (std::vector<std::string>{"crash-and-hang-reports/metrickit-2024-03-05 13.00.00.json",
                                                         "log.txt", "summary.txt"}));

  // Twenty newer payloads push it out as the oldest.
  for (int i = 0; i < 20; ++i) {
    // Each save gets its own second, so the twenty differ in name and in age. With the old file
    // they make 21, and the last save removes the oldest.
    clock.advanceSeconds(1);
    diagnostics.saveProblemPayload(ProblemKind::crash, "{}");
  }
  const auto names = payloadNames();
  EXPECT_EQ(names.size(), 20u);
  EXPECT_EQ(std::count(names.begin(), names.end(), "metrickit-2024-03-05 13.00.00.json"), 0);
}

TEST_F(DiagnosticsReport, NeverReplacesAFileOnTheDesktop) {
  files.putFile(desktopZip(), "the user's own", march5);
  files.putFile(files.desktopFolder() + "/" + zipName + " 2.zip", "also theirs", march5);
  const auto made = diagnostics.makeReport("", std::nullopt);
  ASSERT_TRUE(made);
  // The plain name and " 2" are both taken, so the number goes up until a free name is found.
  EXPECT_EQ(*made, files.desktopFolder() + "/" + zipName + " 3.zip");
  EXPECT_EQ(files.contents(desktopZip()), "the user's own");
}

TEST_F(DiagnosticsReport, FailuresEndTheReportAndLeaveNothingBehind) {
  struct Case {
    Operation operation;
    std::string path;  // relative to the temporary folder's report folder, or absolute
    std::string error;
  };
  files.putFile(folder() + "/crash-a.json", "{}", march5);
  files.putFile("/home/user/config.json", "{}", march5);
  // One case for each stage in turn: making the folder, copying the configuration, writing the
  // texts, zipping, and moving to the desktop. A failed copy of the configuration ends the report,
  // while that of a single payload is only skipped. The zip error alone is wrapped in a sentence
  // of its own.
  const std::vector<Case> cases = {
      {Operation::createFolders, files.temporaryFolder(), "Input/output error"},
      {Operation::copy, "/home/user/config.json", "Input/output error"},
      {Operation::write, files.temporaryFolder(), "Input/output error"},
      {Operation::zip, files.temporaryFolder(), "Couldn't make the zip (Input/output error)."},
      {Operation::move, files.desktopFolder(), "Input/output error"},
  };
  for (const auto& c : cases) {
    // A new fixture for each case, so that a failure planted for one stage can't stop the next
    // case earlier.
    DiagnosticsFixture fresh;
    fresh.files.putFile(fresh.folder() + "/crash-a.json", "{}", march5);
    fresh.files.putFile("/home/user/config.json", "{}", march5);
    fresh.files.failOn(c.operation, c.path);
    const auto made = fresh.diagnostics.makeReport("", "/home/user/config.json");
    ASSERT_FALSE(made) << c.path;
    EXPECT_EQ(made.error().errorDescription, c.error);
    EXPECT_TRUE(fresh.files.filesUnder(fresh.files.temporaryFolder()).empty());
    // desktopZip() asks the outer fixture, but both clocks start at the same second and so both
    // give the same path.
    EXPECT_FALSE(fresh.files.contents(desktopZip()));
  }
}

TEST_F(DiagnosticsReport, SystemSummaryLines) {
  // 7507 seconds. The last seven are dropped, which leaves 2h 5m since the launch date set at
  // construction.
  clock.advanceSeconds(2 * 3600 + 5 * 60 + 7);
  trusted = false;
  EXPECT_EQ(diagnostics.systemSummary(),
            "App: Tilewick " + Diagnostics::appVersionString() +
                "\n"
                "Bundle: tilewick at /usr/bin/tilewick\n"
                "Running for: 2h 5m\n"
                "Peak memory: 48.0 MB\n"
                "Linux: Debian GNU/Linux 12 (bookworm), kernel 6.1.0\n"
                "Computer: ThinkPad T14 Gen 3 · 8 cores · 16.00 GB\n"
                "Window access: OFF");
  // Moving the launch date to the present starts the running time again at 0m.
  diagnostics.setLaunchDate(clock.now());
  trusted = true;
  const auto summary = diagnostics.systemSummary();
  EXPECT_NE(summary.find("Running for: 0m\n"), std::string::npos);
  EXPECT_TRUE(summary.ends_with("Window access: on"));
}

// Time and category are the same for every entry, so expected lines differ only in level,
// subsystem and message.
LogEntry entry(LogLevel level, std::string subsystem, std::string message) {
  return {march5, level, std::move(subsystem), "app", std::move(message)};
}

// Lines of our own subsystem are kept at every level shown here; from others only errors and
// faults are, so the "qt" notice is dropped. A foreign line names its subsystem before the
// category. The level word fills six columns, blank for an undefined level, so the brackets line
// up.
TEST(SessionLog, OwnLinesAndOthersErrorsWithLevelWords) {
  LogRing ring(100);
  ring.append(entry(LogLevel::notice, "tilewick", "Services started"));
  ring.append(entry(LogLevel::notice, "qt", "noise"));
  ring.append(entry(LogLevel::error, "tilewick", "Couldn't save"));
  ring.append(entry(LogLevel::fault, "qt.xcb", "gone"));
  ring.append(entry(LogLevel::undefined, "tilewick", "plain"));
  EXPECT_EQ(sessionLogText(ring.contents()),
            "2024-03-05T14:07:09.000Z notice [app] Services started\n"
            "2024-03-05T14:07:09.000Z ERROR  [app] Couldn't save\n"
            "2024-03-05T14:07:09.000Z FAULT  [qt.xcb:app] gone\n"
            "2024-03-05T14:07:09.000Z        [app] plain\n");
}

TEST(SessionLog, KeepsTheNewestLinesWithANote) {
  LogRing ring(5000);
  for (int i = 0; i < 5200; ++i) ring.append(entry(LogLevel::notice, "tilewick", "line " + std::to_string(i)));
  const std::string text = sessionLogText(ring.contents());
  EXPECT_TRUE(text.starts_with("(200 older lines left out)\n2024-03-05T14:07:09.000Z notice [app] line 200\n"));
  EXPECT_TRUE(text.ends_with("line 5199\n"));
  // 5000 lines and the note, each with its line break.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 5001);

  // Fewer kept lines than the ring holds: the note counts what the cap left out.
  LogRing small(10);
  for (int i = 0; i < 6; ++i) small.append(entry(LogLevel::notice, "tilewick", std::to_string(i)));
  // All six lines are still in the ring; the cap of 4 passed here leaves out two.
  EXPECT_TRUE(sessionLogText(small.contents(), 4).starts_with("(2 older lines left out)\n"));
  // An empty log still gives one line break, not an empty text.
  EXPECT_EQ(sessionLogText(LogRing(10).contents()), "\n");
}

TEST(SessionLog, TheRingIsBoundInBytesAndLongLinesAreCut) {
  // The second limit is in bytes; with eleven entries the limit of 5000 lines never comes into
  // play here.
  LogRing ring(5000, 1000);
  for (int i = 0; i < 10; ++i) ring.append(entry(LogLevel::notice, "tilewick", std::string(290, 'a' + i)));
  ring.append(entry(LogLevel::notice, "tilewick", std::string(2000, 'z')));  // more than the whole ring
  const auto kept = ring.contents();
  // The total counts all appended lines, also those that were dropped or never fitted.
  EXPECT_EQ(kept.total, 11u);
  // Three messages of 290 characters make 870; a fourth would make 1160. The 2000-character line
  // is not kept, and it doesn't push out the lines before it.
  ASSERT_EQ(kept.entries.size(), 3u) << "the newest lines that fit in 1000 bytes";
  EXPECT_EQ(kept.entries.front().message[0], 'h');
  EXPECT_EQ(kept.entries.back().message[0], 'j');

  // A line quoting outside input of any length reaches the ring (and the sink) cut.
  auto sink = std::make_shared<RecordingLogger>();
  installLogSink(sink);
  // The process-wide ring may already hold lines from other tests, so only the difference in its
  // total is compared.
  const auto before = processLogRing().contents().total;
  log().error("Unrecognised URL " + std::string(10 << 20, 'u'));
  // Taken out before the checks, because a failed ASSERT leaves the test at once and the sink
  // would stay installed for later tests.
  installLogSink(nullptr);
  ASSERT_EQ(sink->lines.size(), 1u);
  EXPECT_LE(sink->lines[0].text.size(), LogRing::messageLimit);
  const auto after = processLogRing().contents();
  ASSERT_EQ(after.total, before + 1);
  EXPECT_LE(after.entries.back().message.size(), LogRing::messageLimit);
  EXPECT_TRUE(after.entries.back().message.starts_with("Unrecognised URL uuu"));
}

}  // namespace
}  // namespace tilewick
