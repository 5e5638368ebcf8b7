#pragma once
// Picks this program's own crash and hang reports out of a listing of the
// system's report folders.
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace quire::ProblemReports {

struct File {
  std::string name;  // the file's last path component
  std::chrono::system_clock::time_point modified;
  friend bool operator==(const File&, const File&) = default;
};

// Tried in this order, so "QuireSpike_1" qualifies through "QuireSpike".
const std::vector<std::string>& reportPrefixes();

// A prefix, then "-" or "_", then a numeric character.
bool matchesReportName(std::string_view name);

// The files named like our reports and modified strictly after the cut-off,
// newest first; equal dates keep their input order.
std::vector<File> recentReports(const std::vector<File>& files, std::chrono::system_clock::time_point cutoff);

}  // namespace quire::ProblemReports
