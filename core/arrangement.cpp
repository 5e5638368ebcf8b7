/*
 * Compares and stores snapshots of where windows sit on a set of displays. Each entry is reduced
 * to a text signature with coarse coordinates, and hasSameWindows compares the sorted signatures,
 * so entry order and tiny shifts within a thousandth do not count. The decode and encode pairs
 * carry entries, arrangements and the per-key memory to and from JSON, with dates held as seconds
 * since 2001. DisplaySet::key names a set of displays independently of their order.
 */
#include "core/arrangement.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace quire {

namespace {

// A fraction in thousandths, cut toward zero, in decimal. Values that are not
// finite never come out of a capture; they get a word so they stay distinct.
std::string thousandths(double fraction) {
  const double t = std::trunc(fraction * 1000);
  if (std::isnan(t)) return "nan";
  if (std::isinf(t)) return t > 0 ? "inf" : "-inf";
  // The largest double has 309 digits before the point, so sign, digits and terminator fit.
  char buffer[400];
  // The test also catches negative zero, which would print as "-0": -0.0004 is cut to -0 and must
  // read the same as 0.
  std::snprintf(buffer, sizeof buffer, "%.0f", t == 0 ? 0.0 : t);
  return buffer;
}

}  // namespace

// Joins window, application, display and rectangle into one comparable string. A missing window id
// counts as 0. A width of 0.50004 and one of 0.5 both give 500, so they match.
std::string ArrangementEntry::signature() const {
  const Rect& r = entry.rect;
  return std::to_string(windowID.value_or(0)) + "|" + entry.appId + "|" + entry.displayKey + "|" +
         thousandths(r.minX()) + "," + thousandths(r.minY()) + "," + thousandths(r.width()) + "," +
         thousandths(r.height());
}

ArrangementEntry ArrangementEntry::decode(const json::Node& node) {
  ArrangementEntry e;
  e.entry = Workspace::Entry::decode(node.at("entry"));
  if (auto n = node.optional("windowID")) e.windowID = n->integer<std::uint32_t>();
  return e;
}

json::Json ArrangementEntry::encode() const {
  json::Json j = {{"entry", entry.encode()}};
  // The key is written only when there is an id, matching the optional read in decode.
  if (windowID) j["windowID"] = *windowID;
  return j;
}

// Date and label are ignored. The cheap checks on display set and entry count come first, before
// any strings are built.
bool Arrangement::hasSameWindows(const Arrangement& other) const {
  if (displaySet != other.displaySet || entries.size() != other.entries.size()) return false;
  auto signatures = [](const Arrangement& a) {
    std::vector<std::string> out;
    for (const ArrangementEntry& e : a.entries) out.push_back(e.signature());
    // Sorting removes the order of entries but keeps duplicates, so two equal entries match only
    // two equal entries.
    std::sort(out.begin(), out.end());
    return out;
  };
  return signatures(*this) == signatures(other);
}

namespace {
// 1 January 2001 00:00:00 UTC is 978307200 s after the Unix epoch.
constexpr double kDateOffsetSeconds = 978307200.0;
}  // namespace

double Arrangement::dateOf(std::chrono::system_clock::time_point time) {
  // Times before 2001 come out negative; one minute after the start of 2001 gives 60.
  return std::chrono::duration<double>(time.time_since_epoch()).count() - kDateOffsetSeconds;
}

std::chrono::system_clock::time_point Arrangement::timeOf(double date) {
  // The inverse of dateOf. The cast drops whatever is finer than the clock's tick, so a round trip
  // may differ by a tiny fraction.
  return std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
      std::chrono::duration<double>(date + kDateOffsetSeconds)));
}

Arrangement Arrangement::decode(const json::Node& node) {
  Arrangement a;
  a.date = node.at("date").number();
  a.displaySet = node.at("displaySet").string();
  a.label = node.at("label").string();
  a.entries = node.at("entries").arrayOf<ArrangementEntry>(ArrangementEntry::decode);
  return a;
}

json::Json Arrangement::encode() const {
  json::Json list = json::Json::array();
  for (const ArrangementEntry& e : entries) list.push_back(e.encode());
  return {{"date", date}, {"displaySet", displaySet}, {"label", label}, {"entries", std::move(list)}};
}

DisplayMemory DisplayMemory::decode(const json::Node& node) {
  DisplayMemory m;
  for (const auto& [key, value] : node.at("arrangements").members()) m.arrangements.emplace(key, Arrangement::decode(value));
  return m;
}

json::Json DisplayMemory::encode() const {
  json::Json map = json::Json::object();
  for (const auto& [key, arrangement] : arrangements) map[key] = arrangement.encode();
  return {{"arrangements", std::move(map)}};
}

// Takes the list by value, so sorting leaves the caller's copy alone. Keys "b" and "a" give "a+b"
// in either order, and an empty list gives an empty key.
std::string DisplaySet::key(std::vector<std::string> displayKeys) {
  // Byte order of UTF-8 is code-point order.
  std::sort(displayKeys.begin(), displayKeys.end());
  std::string out;
  for (std::size_t i = 0; i < displayKeys.size(); ++i) {
    if (i > 0) out += '+';
    out += displayKeys[i];
  }
  return out;
}

}  // namespace quire
