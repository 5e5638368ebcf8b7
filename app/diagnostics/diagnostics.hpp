#pragma once
// The file work of the diagnostics: the crash and hang payloads kept in the
// Diagnostics folder, the picking of the program's own reports, and the report
// archive. Safe on any thread: it touches only the file system, the logger and
// the values handed in.
#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/window/log_ring.hpp"
#include "core/result.hpp"
#include "platform/diagnostics_files.hpp"
#include "platform/execution.hpp"
#include "platform/logger.hpp"
#include "platform/problem_payloads.hpp"
#include "platform/system_facts.hpp"

namespace tilewick {

class Diagnostics {
 public:
  using TimePoint = std::chrono::system_clock::time_point;

  struct ReportError {
    std::optional<std::string> errorDescription;
  };

  // Payload files kept after each save.
  static constexpr size_t keptPayloads = 20;
  // Reports older than this are left out of the report archive.
  static constexpr std::chrono::seconds reportWindow{2'592'000};
  // Lines of the log the report keeps, the newest.
  static constexpr size_t keptLogLines = 5000;

  // `windowAccessTrusted` answers whether the program may move windows.
  Diagnostics(DiagnosticsFiles& files, SystemFacts& facts, const Clock& clock, Logger& logger,
              const LogRing& logRing, std::function<bool()> windowAccessTrusted);

  // "yyyy-MM-dd HH.mm.ss", local time.
  static std::string fileStamp(TimePoint time);
  static std::string appVersionString();
  // Where users send their reports; a setting of the build.
  static std::string supportAddress();

  std::string diagnosticsFolder();
  // Where the program's own problem reports lie.
  std::vector<std::string> diagnosticReportFolders();
  std::vector<ListedFile> filesWithDates(const std::string& folder);

  // Writes one payload file named by its kind and the current time ("crash-…",
  // "hang-…", "starved-hang-…") and keeps the newest 20.
  void saveProblemPayload(ProblemKind kind, const std::string& bytes);
  // The payload files, in listing order; "metrickit-…" files of earlier builds count too.
  std::vector<ListedFile> problemPayloadFiles();
  // The program's own reports modified after the cut-off, newest first.
  std::vector<std::string> systemReports(TimePoint cutoff);
  // The reports and the payloads modified after the date that are problems
  // (a starved hang is not).
  std::vector<std::string> reportsSince(TimePoint date);

  // Builds the report folder and its zip and puts the zip on the Desktop;
  // returns the zip's path. Blocks.
  quire::Result<std::string, ReportError> makeReport(const std::string& summary,
                                                     const std::optional<std::string>& configPath);
  // The computer and process part of summary.txt, no final line break.
  std::string systemSummary();
  // This session's log as log.txt holds it.
  std::string sessionLog() const;

  TimePoint launchDate() const { return launchDate_.load(); }
  void setLaunchDate(TimePoint date) { launchDate_.store(date); }

 private:
  std::optional<ReportError> fillReportFolder(const std::string& folder, const std::string& summary,
                                              const std::optional<std::string>& configPath);
  quire::Result<std::string, ReportError> archive(const std::string& workFolder, const std::string& reportFolder,
                                                  const std::string& name);

  DiagnosticsFiles& files_;
  SystemFacts& facts_;
  const Clock& clock_;
  Logger& logger_;
  const LogRing& logRing_;
  std::function<bool()> windowAccessTrusted_;
  std::atomic<TimePoint> launchDate_;
};

// The log text of a ring's contents: the program's own lines and the errors of
// others, at most the newest `keep`, with a note of how many older lines were
// left out; ends with a line break.
std::string sessionLogText(const LogRing::Contents& contents, size_t keep = Diagnostics::keptLogLines);

// Joins a folder and a name.
std::string pathIn(const std::string& folder, const std::string& name);
// The last path component.
std::string fileName(const std::string& path);

}  // namespace tilewick
