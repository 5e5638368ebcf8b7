#pragma once
// How the diagnostics write dates, times, durations and sizes. Dates and times
// follow the default locale (the user's unless a test sets another) and local
// time; the machine-read forms do not.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace tilewick::DiagnosticsFormats {

using TimePoint = std::chrono::system_clock::time_point;

// "Jan 5, 2024" in the locale's order and words.
std::string abbreviatedDate(TimePoint time);
// "January 5, 2024".
std::string longDate(TimePoint time);
// Hours, minutes and seconds, without a date or a time zone.
std::string standardTime(TimePoint time);

// Days, hours and minutes with short unit names, zero units left out ("2h 5m";
// "0m" under a minute).
std::string durationText(std::chrono::seconds duration);
// A memory size in binary units ("512 KB", "12.3 MB", "15.54 GB").
std::string byteCountText(uint64_t bytes);

// Local time as "yyyy-MM-dd HH.mm.ss", the stamp in the names of the files.
std::string fileStamp(TimePoint time);
// ISO 8601 in UTC with milliseconds ("2024-01-05T10:00:00.123Z").
std::string internetTime(TimePoint time);
// Reads what internetTime wrote (also without the fraction); none otherwise.
std::optional<TimePoint> parseInternetTime(const std::string& text);

}  // namespace tilewick::DiagnosticsFormats
