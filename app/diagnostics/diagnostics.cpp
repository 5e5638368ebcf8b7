/*
 * Saves crash and hang payloads, lists problem reports by date, and packs a report archive for the
 * user's Desktop. makeReport() runs in stages: fillReportFolder() gathers reports, payloads,
 * configuration, summary and log in a temporary work folder, archive() zips them and moves the zip
 * out, and the work folder is then removed whatever the outcome. Files are reached through files_,
 * and failures of a report come back as values. Saving and pruning of payloads run under one
 * process-wide mutex, while the listing methods take no lock and so may see files come and go.
 */
#include "app/diagnostics/diagnostics.hpp"

#include <algorithm>
#include <map>
#include <mutex>

#include "app/diagnostics/diagnostics_formats.hpp"
#include "core/problem_reports.hpp"
#include "core/uuid.hpp"

#ifndef TILEWICK_VERSION
#define TILEWICK_VERSION ""
#endif
#ifndef TILEWICK_SUPPORT_ADDRESS
#define TILEWICK_SUPPORT_ADDRESS ""
#endif
#include "build_id.hpp"

namespace tilewick {

namespace {

// Earlier builds wrote every payload as "metrickit-…". Starved hangs go into a
// report but are no problem of the program's own.
constexpr std::string_view payloadPrefixes[] = {"crash-", "hang-", "metrickit-", "starved-hang-"};
constexpr std::string_view notProblemPrefix = "starved-hang-";
constexpr const char* payloadArchiveFolder = "crash-and-hang-reports";
constexpr const char* reportNamePrefix = "Tilewick Diagnostics ";

// A text shorter than the prefix is compared as a whole and so counts as no match. The test is on
// the start alone: "starved-hang-" doesn't match "hang-", so it needs its own entry in
// payloadPrefixes.
bool startsWith(const std::string& text, std::string_view prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

std::string orQuestionMark(std::string_view text) { return text.empty() ? "?" : std::string(text); }

std::string plural(size_t count, const std::string& word) {
  return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

// Each word is padded to six characters, so the bracketed labels in the log line up.
std::string_view levelWord(LogLevel level) {
  switch (level) {
    case LogLevel::debug: return "debug ";
    case LogLevel::info: return "info  ";
    case LogLevel::notice: return "notice";
    case LogLevel::error: return "ERROR ";
    case LogLevel::fault: return "FAULT ";
    case LogLevel::undefined: return "      ";
  }
  return "      ";
}

// Saves of payloads from different threads must not pick the same name.
std::mutex& payloadMutex() {
  static std::mutex mutex;
  return mutex;
}

Diagnostics::ReportError reportError(std::string text) { return {std::move(text)}; }

}  // namespace

// An empty folder gives the bare name rather than "/name", which would lie at the root; a folder
// that ends in a slash gets no second one.
std::string pathIn(const std::string& folder, const std::string& name) {
  if (folder.empty() || folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

std::string fileName(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

Diagnostics::Diagnostics(DiagnosticsFiles& files, SystemFacts& facts, const Clock& clock, Logger& logger,
                         const LogRing& logRing, std::function<bool()> windowAccessTrusted)
    : files_(files),
      facts_(facts),
      clock_(clock),
      logger_(logger),
      logRing_(logRing),
      windowAccessTrusted_(std::move(windowAccessTrusted)),
      launchDate_(clock.now()) {}

std::string Diagnostics::fileStamp(TimePoint time) { return DiagnosticsFormats::fileStamp(time); }

std::string Diagnostics::appVersionString() {
  return orQuestionMark(TILEWICK_VERSION) + " (" + orQuestionMark(TILEWICK_BUILD_ID) + ")";
}

std::string Diagnostics::supportAddress() { return TILEWICK_SUPPORT_ADDRESS; }

std::string Diagnostics::diagnosticsFolder() { return files_.diagnosticsFolder(); }

// The program's reports are its own payloads, kept in the Diagnostics folder;
// files there named like the program's reports count as well.
std::vector<std::string> Diagnostics::diagnosticReportFolders() { return {diagnosticsFolder()}; }

std::vector<ListedFile> Diagnostics::filesWithDates(const std::string& folder) { return files_.regularFiles(folder); }

void Diagnostics::saveProblemPayload(ProblemKind kind, const std::string& bytes) {
  // Held to the end of the method: picking a free name, writing to it and pruning have to be one
  // step for other savers.
  std::lock_guard lock(payloadMutex());
  const std::string folder = diagnosticsFolder();
  (void)files_.createFolders(folder);
  const char* prefix = kind == ProblemKind::crash ? "crash-" : kind == ProblemKind::hang ? "hang-" : "starved-hang-";
  const std::string stem = prefix + fileStamp(clock_.now());
  std::string path = pathIn(folder, stem + ".json");
  // The stamp goes down to the second, so two payloads of a kind within one second would share a
  // name; the later one gets " 2", then " 3" and so on before ".json".
  for (int n = 2; files_.exists(path) && n < 1000; ++n) {
    path = pathIn(folder, stem + " " + std::to_string(n) + ".json");
  }
  const FileStatus written = files_.writeAtomically(path, bytes);
  if (!written) {
    logger_.error("Couldn't save a crash or hang report: " + written.error());
  } else {
    logger_.notice("Saved a crash or hang report (" + std::to_string(bytes.size()) + " bytes)");
  }

  // Prunes after the save, so the new file is counted. The limit of 20 covers the kinds together,
  // newest first: with 23 files, the ones at index 20, 21 and 22 are removed. A failed removal is
  // ignored, as the next save lists the file again.
  auto payloads = problemPayloadFiles();
  std::stable_sort(payloads.begin(), payloads.end(),
                   [](const ListedFile& a, const ListedFile& b) { return a.modified > b.modified; });
  for (size_t i = keptPayloads; i < payloads.size(); ++i) (void)files_.removeFile(payloads[i].path);
}

std::vector<ListedFile> Diagnostics::problemPayloadFiles() {
  auto files = filesWithDates(diagnosticsFolder());
  std::erase_if(files, [](const ListedFile& file) {
    const std::string name = fileName(file.path);
    return std::none_of(std::begin(payloadPrefixes), std::end(payloadPrefixes),
                        [&](std::string_view prefix) { return startsWith(name, prefix); });
  });
  return files;
}

std::vector<std::string> Diagnostics::systemReports(TimePoint cutoff) {
  // recentReports() works on names and dates, so the map leads from a picked name back to its
  // path.
  std::vector<quire::ProblemReports::File> listed;
  std::map<std::string, std::string> locations;
  for (const auto& folder : diagnosticReportFolders()) {
    for (const auto& file : filesWithDates(folder)) {
      const std::string name = fileName(file.path);
      listed.push_back({name, file.modified});
      locations.emplace(name, file.path);  // the first folder wins
    }
  }
  std::vector<std::string> picked;
  for (const auto& file : quire::ProblemReports::recentReports(listed, cutoff)) picked.push_back(locations[file.name]);
  return picked;
}

std::vector<std::string> Diagnostics::reportsSince(TimePoint date) {
  auto reports = systemReports(date);
  for (const auto& file : problemPayloadFiles()) {
    // A payload modified exactly at the date is left out, and so is a starved hang, though
    // problemPayloadFiles() lists it and the archive includes it.
    if (file.modified > date && !startsWith(fileName(file.path), notProblemPrefix)) reports.push_back(file.path);
  }
  return reports;
}

quire::Result<std::string, Diagnostics::ReportError> Diagnostics::makeReport(
    const std::string& summary, const std::optional<std::string>& configPath) {
  const std::string name = reportNamePrefix + fileStamp(clock_.now());
  // The random folder name keeps two reports made in the same second apart, as their stamp and so
  // their name would be equal.
  const std::string workFolder = pathIn(files_.temporaryFolder(), quire::Uuid::random().string());
  const std::string reportFolder = pathIn(workFolder, name);
  if (const FileStatus made = files_.createFolders(reportFolder); !made) {
    (void)files_.removeTree(workFolder);
    return quire::fail(reportError(made.error()));
  }
  // The lambda gives success and failure a single way out, so the work folder is removed in both
  // cases. By then a finished zip has left it, and result holds its path on the Desktop.
  auto result = [&]() -> quire::Result<std::string, ReportError> {
    if (auto failed = fillReportFolder(reportFolder, summary, configPath)) return quire::fail(*failed);
    return archive(workFolder, reportFolder, name);
  }();
  (void)files_.removeTree(workFolder);
  return result;
}

// Returns nothing on success and the first error otherwise. contents grows with the parts that go
// in, which is why summary.txt, which lists them, is written after the copying.
std::optional<Diagnostics::ReportError> Diagnostics::fillReportFolder(const std::string& folder,
                                                                      const std::string& summary,
                                                                      const std::optional<std::string>& configPath) {
  std::vector<std::string> contents = {"summary.txt: app, Linux, computer and display details",
                                       "log.txt: this session's log"};

  // The window of 2,592,000 seconds is 30 days (30 × 86,400); the sentence about the last 30 days
  // further down has to change with it.
  const auto reports = systemReports(clock_.now() - reportWindow);
  if (!reports.empty()) {
    const std::string sub = pathIn(folder, "crash-reports");
    if (const FileStatus made = files_.createFolders(sub); !made) return reportError(made.error());
    for (const auto& report : reports) (void)files_.copyFile(report, pathIn(sub, fileName(report)));
    contents.push_back("crash-reports: " + plural(reports.size(), "report") + " from Linux");
  }

  // Payloads go in whatever their age; pruning in saveProblemPayload() is what bounds their
  // number. That method may remove one between this listing and the copy, so a failed copy is
  // passed over and doesn't cost the user the archive.
  const auto payloads = problemPayloadFiles();
  if (!payloads.empty()) {
    const std::string sub = pathIn(folder, payloadArchiveFolder);
    if (const FileStatus made = files_.createFolders(sub); !made) return reportError(made.error());
    for (const auto& payload : payloads) (void)files_.copyFile(payload.path, pathIn(sub, fileName(payload.path)));
    contents.push_back(std::string(payloadArchiveFolder) + ": " + plural(payloads.size(), "crash or hang diagnostic"));
  }
  if (reports.empty() && payloads.empty()) contents.emplace_back("No crash, hang or resource reports from the last 30 days.");

  // No path, or no file at it, just leaves the configuration out; a file that exists but can't be
  // copied fails the whole report.
  if (configPath && files_.isRegularFile(*configPath)) {
    if (const FileStatus copied = files_.copyFile(*configPath, pathIn(folder, "config.json")); !copied) {
      return reportError(copied.error());
    }
    contents.emplace_back("config.json: layouts, rules and settings");
  }

  const auto now = clock_.now();
  std::string text = "Tilewick diagnostics, " + DiagnosticsFormats::longDate(now) + ", " +
                     DiagnosticsFormats::standardTime(now) + "\n\nContents:\n";
  for (size_t i = 0; i < contents.size(); ++i) text += (i > 0 ? "\n  " : "  ") + contents[i];
  text += "\n\n" + summary;
  if (const FileStatus written = files_.writeAtomically(pathIn(folder, "summary.txt"), text); !written) {
    return reportError(written.error());
  }
  if (const FileStatus written = files_.writeAtomically(pathIn(folder, "log.txt"), sessionLog()); !written) {
    return reportError(written.error());
  }
  return std::nullopt;
}

// The zip is made beside the report folder and only then moved to the Desktop,
// under a name that is still free there: nothing of the user's is replaced.
quire::Result<std::string, Diagnostics::ReportError> Diagnostics::archive(const std::string& workFolder,
                                                                          const std::string& reportFolder,
                                                                          const std::string& name) {
  const std::string zip = pathIn(workFolder, name + ".zip");
  if (const FileStatus zipped = files_.makeZip(reportFolder, zip); !zipped) {
    return quire::fail(reportError("Couldn't make the zip (" + zipped.error() + ")."));
  }
  const std::string desktop = files_.desktopFolder();
  std::string target = pathIn(desktop, name + ".zip");
  // The plain name is tried first, then " 2" up to " 999". The answer can be out of date by the
  // time of the move, so the move has its own error path.
  for (int n = 2; files_.exists(target); ++n) {
    if (n > 999) return quire::fail(reportError("Couldn't find a free name for the zip on the Desktop."));
    target = pathIn(desktop, name + " " + std::to_string(n) + ".zip");
  }
  if (const FileStatus moved = files_.moveWithoutReplacing(zip, target); !moved) {
    return quire::fail(reportError(moved.error()));
  }
  return target;
}

std::string Diagnostics::systemSummary() {
  const auto running = std::chrono::duration_cast<std::chrono::seconds>(clock_.now() - launchDate());
  const std::string model = facts_.hardwareModel();
  // With no callback set, the answer counts as no and the summary says OFF; the first test also
  // keeps an empty function from being called, which would throw.
  const bool trusted = windowAccessTrusted_ && windowAccessTrusted_();
  const std::vector<std::string> lines = {
      "App: Tilewick " + appVersionString(),
      std::string("Bundle: ") + logSubsystem + " at " + orQuestionMark(facts_.executablePath()),
      "Running for: " + DiagnosticsFormats::durationText(running),
      "Peak memory: " + DiagnosticsFormats::byteCountText(facts_.peakResidentBytes()),
      "Linux: " + facts_.systemVersion(),
      "Computer: " + model + " · " + std::to_string(facts_.processorCount()) + " cores · " +
          DiagnosticsFormats::byteCountText(facts_.physicalMemoryBytes()),
      std::string("Window access: ") + (trusted ? "on" : "OFF"),
  };
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) text += (i > 0 ? "\n" : "") + lines[i];
  return text;
}

std::string Diagnostics::sessionLog() const { return sessionLogText(logRing_.contents()); }

std::string sessionLogText(const LogRing::Contents& contents, size_t keep) {
  std::vector<std::string> lines;
  for (const auto& entry : contents.entries) {
    std::string label;
    // The program's own entries go in at any level under their category. Entries of other
    // subsystems go in just as errors or faults, with the subsystem before the category to show
    // the source; the rest is dropped without being counted in leftOut.
    if (entry.subsystem == logSubsystem) {
      label = entry.category;
    } else if (entry.level == LogLevel::error || entry.level == LogLevel::fault) {
      label = entry.subsystem + ":" + entry.category;
    } else {
      continue;
    }
    lines.push_back(DiagnosticsFormats::internetTime(entry.time) + " " + std::string(levelWord(entry.level)) + " [" +
                    label + "] " + entry.message);
  }
  // Lines that already fell out of the ring count as left out too.
  uint64_t leftOut = contents.total - contents.entries.size();
  size_t first = 0;
  // Cuts from the front, so the newest lines stay. Take 7000 entries in total, 6000 of them still
  // in the ring and turned into lines, and a limit of 5000: leftOut starts at 1000, first becomes
  // 1000, and the note says 2000.
  if (lines.size() > keep) {
    first = lines.size() - keep;
    leftOut += first;
  }
  std::string text;
  if (leftOut > 0) text = "(" + std::to_string(leftOut) + " older lines left out)\n";
  for (size_t i = first; i < lines.size(); ++i) text += lines[i] + "\n";
  // True when no line was written, as for an empty ring or a limit of 0; the added break makes the
  // text end with one in that case too.
  if (first == lines.size()) text += "\n";
  return text;
}

}  // namespace tilewick
