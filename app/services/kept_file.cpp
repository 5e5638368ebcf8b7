/*
 * Builds a dated file name that is still free and has the caller move a file to it. The file
 * system is reached only through the two callbacks, so the caller decides which folder the names
 * belong to.
 */
#include "app/services/kept_file.hpp"

#include <array>
#include <cstdio>

namespace tilewick {

namespace {

// ISO 8601 in UTC to the second, with "-" for ":" so that it can be part of a file name.
std::string fileTimeStamp(std::chrono::system_clock::time_point now) {
  using namespace std::chrono;
  const auto secs = floor<seconds>(now);
  const auto day = floor<days>(secs);
  const year_month_day date{day};
  // The time since midnight UTC: 50589 seconds become 14, 3 and 9, printed as "14-03-09".
  const hh_mm_ss time{secs - day};
  std::array<char, 32> text{};
  std::snprintf(text.data(), text.size(), "%04d-%02u-%02uT%02ld-%02ld-%02ldZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<long>(time.hours().count()), static_cast<long>(time.minutes().count()),
                static_cast<long>(time.seconds().count()));
  return text.data();
}

}  // namespace

quire::Result<std::string, FileError> keepAside(
    const std::string& stem, std::chrono::system_clock::time_point now,
    const std::function<bool(const std::string& name)>& taken,
    const std::function<std::optional<FileError>(const std::string& name)>& moveTo) {
  const std::string stamp = fileTimeStamp(now);
  for (int n = 1; n <= 9; ++n) {
    const std::string name = stem + ".broken-" + stamp + (n == 1 ? "" : "-" + std::to_string(n)) + ".json";
    // Only a taken name leads to the next number; a failed move ends the search at once with its
    // error.
    if (taken(name)) continue;
    if (auto error = moveTo(name)) return quire::fail(*error);
    return name;
  }
  return quire::fail(FileError{"too many kept " + stem + " files with the same time"});
}

}  // namespace tilewick
