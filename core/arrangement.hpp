#pragma once
// Dated snapshots of where the windows were on one set of displays, and the
// newest one per display set (the display memory kept in state.json).
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/json_support.hpp"
#include "core/workspace.hpp"

namespace quire {

struct ArrangementEntry {
  Workspace::Entry entry;
  std::optional<std::uint32_t> windowID;  // the window's number when captured

  // What `Arrangement::hasSameWindows` compares: number, app, display and the
  // rectangle in thousandths (cut toward zero); not the name or the title.
  std::string signature() const;

  static ArrangementEntry decode(const json::Node& node);
  json::Json encode() const;
  friend bool operator==(const ArrangementEntry&, const ArrangementEntry&) = default;
};

struct Arrangement {
  // Seconds since 1 January 2001 00:00:00 UTC, as stored in state.json.
  double date = 0;
  std::string displaySet;  // the display-set key
  std::string label;
  std::vector<ArrangementEntry> entries;  // in capture order

  // The same display set and the same windows in the same places, in any order.
  bool hasSameWindows(const Arrangement& other) const;

  // `date` for a time, and the time of a `date`.
  static double dateOf(std::chrono::system_clock::time_point time);
  static std::chrono::system_clock::time_point timeOf(double date);

  static Arrangement decode(const json::Node& node);
  json::Json encode() const;
  friend bool operator==(const Arrangement&, const Arrangement&) = default;
};

struct DisplayMemory {
  std::map<std::string, Arrangement> arrangements;  // by display-set key

  static DisplayMemory decode(const json::Node& node);
  json::Json encode() const;
  friend bool operator==(const DisplayMemory&, const DisplayMemory&) = default;
};

namespace DisplaySet {
// The display keys sorted by code point and joined with "+"; duplicates stay.
std::string key(std::vector<std::string> displayKeys);
}  // namespace DisplaySet

}  // namespace quire
